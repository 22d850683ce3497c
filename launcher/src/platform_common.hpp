// What the Windows and POSIX platforms share: files through std::filesystem, the
// loopback listener, TCP probing, sleeping and ending the process.
#pragma once
#include <filesystem>

#include "platform.hpp"

namespace vq {

// Declares StdPlatform, the common base of the POSIX and Windows platform classes, with path and
// error-text helpers beside it. A platform inherits the output, file, socket and sleep calls from
// here and adds its own processes, HTTP, locks and signature checks. Callers get the finished
// object from makeSystemPlatform, which each platform source defines for its own system.
std::filesystem::path fsPath(const std::string& utf8);
std::string pathText(const std::filesystem::path& p);

// Still abstract: the derived class supplies calls such as kind and env. WinPlatform also replaces
// rename and removeFile, so a change to those two here reaches only PosixPlatform.
class StdPlatform : public Platform {
public:
    void writeOut(std::string_view text) override;
    void writeErr(std::string_view text) override;
    [[noreturn]] void exitProcess(int status) override;
    void sleepMs(long long ms) override;

    FileStat stat(const std::string& path) override;
    std::string readFile(const std::string& path, std::string& out) override;
    std::string writeFile(const std::string& path, std::string_view bytes, unsigned mode) override;
    std::string makeDirs(const std::string& path) override;
    std::string rename(const std::string& from, const std::string& to) override;
    std::string removeFile(const std::string& path, bool* notFound) override;
    std::string removeAll(const std::string& path) override;
    std::string listDir(const std::string& path, std::vector<std::string>& names) override;
    std::string copyFile(const std::string& from, const std::string& to, bool& sourceUnreadable) override;

    std::unique_ptr<http::Listener> listen(const std::string& host, std::uint16_t port, std::string& err) override;
    bool tcpConnect(const std::string& host, std::uint16_t port, long long timeoutMs) override;
};

// "open PATH: reason"
std::string fileError(const char* op, const std::string& path, const std::error_code& ec);

}  // namespace vq
