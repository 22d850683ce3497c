// Everything the launcher asks of the operating system. Core code takes a Platform&;
// Windows and POSIX implement it, tests pass a scripted fake.
#pragma once
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "http_server.hpp"

namespace vq {

enum class OsKind { Windows, Posix };

struct FileStat {
    bool exists = false;  // the status query succeeded (links followed)
    bool isDir = false;
    bool isFile = false;      // regular file
    bool isLink = false;      // the name itself is a symbolic link
    bool executable = false;  // POSIX: an execute bit is set; Windows: same as isFile
    std::uint64_t size = 0;
};

// A program to start. On Windows `rawArgs`, when set, is put after the quoted program
// name exactly as given (cmd parses its own command line); otherwise each argument is
// quoted by the usual Windows rules.
struct Command {
    std::string program;
    std::vector<std::string> args;
    std::string rawArgs;
    std::string workDir;  // empty: inherited
    bool detach = false;  // outlives this process, in a session of its own
};

struct ProcResult {
    std::string startError;  // the program could not be started
    int exitCode = -1;
    std::string out, err;
    bool ok() const { return startError.empty() && exitCode == 0; }
    // The run error as text: empty when ok.
    std::string error() const;
};

class Process {
public:
    virtual ~Process() = default;
    virtual int wait() = 0;
};

struct HttpReply {
    std::string error;      // transport failure before an answer came (no connection, time-out)
    int status = 0;
    std::vector<std::pair<std::string, std::string>> headers;  // names lower-cased
    std::string body;       // at most the requested number of bytes
    std::string bodyError;  // the body could not be read to its end or to the limit
    std::string header(std::string_view lowerName) const;
};

class LogSink {
public:
    virtual ~LogSink() = default;
    // Writes one whole line (already ending in a line break) in a single call.
    virtual void write(std::string_view line) = 0;
};

class Platform {
public:
    virtual ~Platform() = default;
    virtual OsKind kind() const = 0;

    // Environment and the process itself.
    virtual std::string env(const std::string& name) = 0;
    virtual std::string executable() = 0;                          // as reported, links not resolved
    virtual std::string resolveLinks(const std::string& path) = 0;  // empty on error
    virtual bool isRoot() = 0;
    virtual std::tm localNow() = 0;
    virtual void writeOut(std::string_view text) = 0;
    virtual void writeErr(std::string_view text) = 0;
    [[noreturn]] virtual void exitProcess(int status) = 0;
    virtual void sleepMs(long long ms) = 0;

    // Message box; `style` already holds every bit to pass. Returns the button code.
    virtual int messageBox(const std::string& text, const std::string& caption, unsigned style) = 0;
    // Takes the single-instance lock for the life of the process.
    virtual bool singleInstance(const std::string& dataDir) = 0;
    // Tries to clear the browser's run lock of a profile: true when it is gone.
    virtual bool releaseProfileLock(const std::string& profileDir) = 0;

    // Files. Errors come back as text; empty means success.
    virtual FileStat stat(const std::string& path) = 0;
    virtual std::string readFile(const std::string& path, std::string& out) = 0;
    virtual std::string writeFile(const std::string& path, std::string_view bytes, unsigned mode) = 0;
    virtual std::string makeDirs(const std::string& path) = 0;
    virtual std::string rename(const std::string& from, const std::string& to) = 0;
    virtual std::string removeFile(const std::string& path, bool* notFound = nullptr) = 0;
    virtual std::string removeAll(const std::string& path) = 0;
    virtual std::string listDir(const std::string& path, std::vector<std::string>& names) = 0;
    // Copies one regular file; sourceUnreadable is set when the source could not be opened.
    virtual std::string copyFile(const std::string& from, const std::string& to, bool& sourceUnreadable) = 0;
    virtual std::unique_ptr<LogSink> openLog(const std::string& path) = 0;

    // Processes. runHidden waits and captures; startHidden does not wait; start shows
    // the program normally and returns a handle to wait on.
    virtual ProcResult runHidden(const Command& cmd) = 0;
    virtual std::string startHidden(const Command& cmd) = 0;
    virtual std::unique_ptr<Process> start(const Command& cmd, std::string& err) = 0;

    // Network and hashing.
    virtual std::unique_ptr<http::Listener> listen(const std::string& host, std::uint16_t port, std::string& err) = 0;
    virtual HttpReply httpGet(const std::string& url, long long timeoutMs, std::size_t maxBody) = 0;
    virtual bool tcpConnect(const std::string& host, std::uint16_t port, long long timeoutMs) = 0;
    virtual std::string sha256Hex(std::string_view bytes) = 0;
    // True only when `derSignature` is a valid ECDSA P-256 / SHA-256 signature of
    // `message` by `publicKey` (the 65-byte uncompressed point); any failure is false.
    virtual bool verifyP256(std::string_view publicKey, std::string_view message, std::string_view derSignature) = 0;
};

// The implementation for the system this program was built for.
std::unique_ptr<Platform> makeSystemPlatform();
// The arguments after the program name, as UTF-8.
std::vector<std::string> commandLineArgs(int argc, char** argv);

}  // namespace vq
