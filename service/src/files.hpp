// Content served from folders: language packs and launcher releases. Both are read
// again when their files change, and checked before anything is offered.
#pragma once
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vq::svc {

struct LangPack {
    std::string code, name, dir;
    double version = 0;
    std::string body;  // the pack as JSON text
};

// Why a pack is not valid, or empty when it is. `code` is the one its file name gives.
std::string checkLangPack(const std::string& text, const std::string& code, LangPack& out);

class LangPacks {
public:
    explicit LangPacks(std::string dir) : dir_(std::move(dir)) {}
    std::vector<LangPack> list();  // valid packs in code order
    std::optional<LangPack> get(const std::string& code);

private:
    struct Entry {
        std::int64_t mtime = -1, size = -1;
        std::optional<LangPack> pack;
    };
    void refresh();
    std::string dir_;
    std::map<std::string, Entry> files_;  // by code
    std::mutex mu_;
};

struct Release {
    std::string version, notes, file, path, sha256;
    std::int64_t size = 0;
    std::string record;  // release.json as signed, served unchanged
};

bool parseVersion(const std::string& v, int out[3]);
// Why the file is not a program to release for the platform's folder ("windows",
// "linux"), or empty when it is; then its size and SHA-256 are filled in.
std::string checkReleaseFile(const std::string& path, const std::string& platform, std::int64_t& size,
                             std::string& sha256);
// A release file name: letters, digits, ".", "_", "-"; no path.
bool plainFileName(const std::string& name);
// Why a program file is not one for the platform, or empty when it is.
std::string checkProgram(const std::string& head, std::int64_t size, const std::string& platform);

class Releases {
public:
    // With a public address, a record must name this feed's own download address.
    explicit Releases(std::string dir, std::string publicUrl = "");
    // The release of that platform's folder, when it is signed and passes every check.
    std::optional<Release> latest(const std::string& platform);

    static constexpr std::int64_t kMinSize = 65536, kMaxSize = 104857600;
    // Launchers read at most this much of the record.
    static constexpr std::size_t kMaxRecord = 65536;

private:
    struct Entry {
        std::string signature;
        std::optional<Release> release;
    };
    std::string dir_, publicUrl_;
    std::map<std::string, Entry> cache_;
    std::mutex mu_;
};

}  // namespace vq::svc
