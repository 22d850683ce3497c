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
};

bool parseVersion(const std::string& v, int out[3]);
// Why a program file is not one for the platform, or empty when it is.
std::string checkProgram(const std::string& head, std::int64_t size, const std::string& platform);

class Releases {
public:
    explicit Releases(std::string dir) : dir_(std::move(dir)) {}
    // The release of that platform's folder, when it passes every check.
    std::optional<Release> latest(const std::string& platform);

    static constexpr std::int64_t kMinSize = 65536, kMaxSize = 104857600;

private:
    struct Entry {
        std::string signature;
        std::optional<Release> release;
    };
    std::string dir_;
    std::map<std::string, Entry> cache_;
    std::mutex mu_;
};

}  // namespace vq::svc
