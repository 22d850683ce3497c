// The launcher's start-up values, folders, log, message boxes and the shared context
// that every course (serve-only, run, install, uninstall, update) works with.
#pragma once
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform.hpp"
#include "update_state.hpp"

namespace vq {

// Message box styles and answers (the Windows MB_* and ID* values).
enum : unsigned {
    kMbError = 16,
    kMbYesNo = 36,
    kMbYesNoCancel = 35,
    kMbDowngrade = 292,
    kMbDeleteData = 308,
    kMbWarning = 48,
    kMbInfo = 64,
    kMbSetForeground = 0x10000,
    kMbTopmost = 0x40000,
};
enum : int { kIdOk = 1, kIdCancel = 2, kIdYes = 6, kIdNo = 7 };

struct Options {
    bool version = false, serveOnly = false, uninstall = false, noUpdate = false;
    std::string htmlPath;
    std::vector<std::string> forwarded;  // "--no-update" and "--html" pairs, in order
};
Options parseArgs(const std::vector<std::string>& args);

// Set once at start, read-only afterwards.
struct Values {
    std::string exePath, exeDir;
    bool portable = false;
    std::string dataDir, profileDir, htmlPath;
};

// Folders, recomputed from the environment on every call.
std::string baseDir(Platform& p);
std::string defaultDataDir(Platform& p);
std::string installDir(Platform& p);
std::string installedExe(Platform& p);
bool isInstalledCopy(Platform& p);
std::string programFileName(OsKind k);

// Steps 3 to 5 of start-up.
Values startValues(Platform& p, const std::string& htmlArg);

// The launcher log: whole lines, file or standard error.
class Log {
public:
    explicit Log(Platform& p) : p_(p) {}
    // Opens the log file for appending; on failure lines go to standard error.
    bool open(const std::string& path);
    void line(const std::string& msg);
    const std::string& path() const { return path_; }

private:
    Platform& p_;
    std::mutex m_;
    std::unique_ptr<LogSink> sink_;
    std::string path_;
};
// "2024/01/31 09:05:07"
std::string logStamp(const std::tm& t);

// Finds a built-in file by its name (without the "assets/" prefix).
using AssetLookup = std::function<std::optional<std::string_view>(std::string_view name)>;

// The release keys this program was built with (CMake VQ_RELEASE_KEY).
std::vector<std::string> builtInReleaseKeys();

struct Ctx {
    Platform& p;
    Log& log;
    UpdState& upd;
    Values v;
    Options opt;
    std::string feedBase;  // update feed base address
    AssetLookup assets;
    // Public keys (uncompressed P-256 points) that a release must be signed by, any one.
    std::vector<std::string> releaseKeys = builtInReleaseKeys();

    OsKind kind() const { return p.kind(); }
    std::string join(std::string_view a, std::string_view b) const;
    std::string logPath() const;
};

// Message box captioned with the product name, brought to the front.
int msgBox(Ctx& c, const std::string& text, unsigned style);
// Logs "error: " + text, shows it in an error box and ends the process with status 1.
[[noreturn]] void fail(Ctx& c, const std::string& text);


}  // namespace vq
