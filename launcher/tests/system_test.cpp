// The real platform and the real program, over loopback. Port 8080 is used, so these
// run inside a private network namespace (scripts/in-netns.sh) or on a quiet machine.
#include <gtest/gtest.h>

#include <boost/asio.hpp>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "child.hpp"
#include "launcher.hpp"
#include "run.hpp"
#include "server.hpp"

using namespace vq;
using namespace vq::test;
namespace fs = std::filesystem;
namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

// Both macros come from the build and are joined into the full path of the program under test.
std::string program() { return (fs::path(VQ_PROGRAM_DIR) / VQ_PROGRAM).string(); }

// The name is fixed, so whatever an earlier run left is deleted first. Two tests that pass the
// same name would wipe each other's folder.
fs::path tempDir(const std::string& name) {
    fs::path d = fs::temp_directory_path() / ("vq-system-" + name);
    fs::remove_all(d);
    fs::create_directories(d);
    return d;
}

// Changes the environment of the test process itself. Children started later inherit it and the
// in-process platform reads it, so it must be called before either is used, and the value stays
// set for later tests.
void setEnv(const char* name, const std::string& value) {
#ifdef _WIN32
    _putenv_s(name, value.c_str());
#else
    setenv(name, value.c_str(), 1);
#endif
}

// Sends raw request text and returns everything the server answers until it closes.
std::string raw(const std::string& request, std::uint16_t port = 8080) {
    asio::io_context io;
    tcp::socket s(io);
    boost::system::error_code ec;
    // A failed connection comes back as text, so the caller's comparison fails with a readable
    // reason instead of an exception.
    s.connect({asio::ip::make_address("127.0.0.1"), port}, ec);
    if (ec) return "connect: " + ec.message();
    // A write error is not acted on, because the server may answer and close before it has taken a
    // whole oversized request; the reply is still worth reading.
    asio::write(s, asio::buffer(request), ec);
    std::string out;
    char buf[65536];
    for (;;) {
        // On an error the count is zero or covers the last bytes, so appending before the check
        // loses nothing. The loop ends only when the connection closes or breaks, which is why the
        // well-formed requests ask for Connection: close.
        std::size_t n = s.read_some(asio::buffer(buf), ec);
        out.append(buf, n);
        if (ec) break;
    }
    return out;
}

// The extra text must be whole header lines, each with its own line break, since the break added
// after it ends the header block.
std::string get(const std::string& path, const std::string& extra = "") {
    return raw("GET " + path + " HTTP/1.1\r\nHost: localhost:8080\r\nConnection: close\r\n" + extra + "\r\n");
}

}  // namespace

TEST(Program, VersionWritesNothingElse) {
    fs::path home = tempDir("version");
    // Only the parent folder exists at this point, so finding "local" afterwards would prove that
    // the program created it.
    setEnv("LOCALAPPDATA", (home / "local").string());
    Child c(program(), {"--html", "x", "--version", "--serve-only"});
    ASSERT_TRUE(c.started());
    EXPECT_EQ(c.allOut(), "0.95.2\n");
    EXPECT_EQ(c.wait(), 0);
    EXPECT_FALSE(fs::exists(home / "local"));
}

TEST(Program, ServeOnlyOverLoopbackAndASecondOneFails) {
    fs::path home = tempDir("serve");
    setEnv("LOCALAPPDATA", (home / "local").string());
    fs::path page = home / "page.html";
    std::ofstream(page) << "<title>from file</title>";
    Child server(program(), {"--serve-only", "--html", page.string()});
    ASSERT_TRUE(server.started());
    // Waiting for this line keeps the first request from racing the program's start.
    EXPECT_EQ(server.outLine(), "serving on http://localhost:8080");

    std::string r = get("/");
    EXPECT_EQ(r.substr(0, 17), "HTTP/1.1 200 OK\r\n");
    // The line breaks on both sides make the search match a whole header line and not a part of
    // another one.
    EXPECT_NE(r.find("\r\nCache-Control: no-cache\r\n"), std::string::npos);
    EXPECT_TRUE(endsWith(r, "<title>from file</title>"));
    // The page is rewritten while the server runs. Getting the new text shows that the file is
    // read for each request and not kept from the start, and that the second path serves the same
    // page.
    std::ofstream(page) << "<title>edited</title>";
    EXPECT_TRUE(endsWith(get("/TarnveshTest.html"), "<title>edited</title>"));

    r = get("/__qvx-ping");
    EXPECT_NE(r.find("\r\nX-QVX-Launcher: 0.95.2\r\n"), std::string::npos);
    EXPECT_TRUE(endsWith(r, "\r\n\r\nQVX-OK"));
    // The whole JSON text is compared, so key order, spacing and the final newline all count.
    EXPECT_TRUE(endsWith(get("/__qvx-launcher", "X-QVX: 1\r\nOrigin: http://localhost:8080\r\n"),
                         "{\"installed\":false,\"portable\":false,\"update\":{\"error\":\"\",\"state\":\"idle\",\"version\":"
                         "\"\"},\"version\":\"0.95.2\"}\n"));
    // The connection is local but the Host header names another site, and that alone gets it
    // refused. The first 12 characters are the protocol, a space and the three-digit status.
    EXPECT_EQ(raw("GET / HTTP/1.1\r\nHost: evil.example\r\nConnection: close\r\n\r\n").substr(0, 12), "HTTP/1.1 403");
    EXPECT_EQ(raw("GET /x.txt HTTP/1.1\r\nHost: localhost:8080\r\nConnection: close\r\n\r\n").substr(0, 12), "HTTP/1.1 404");
    // A HEAD reply carries the headers a GET would have and stops at the blank line, so nothing
    // may follow it.
    std::string head = raw("HEAD /language-list.css HTTP/1.1\r\nHost: localhost:8080\r\nConnection: close\r\n\r\n");
    EXPECT_NE(head.find("Content-Type: text/css; charset=utf-8"), std::string::npos);
    EXPECT_TRUE(endsWith(head, "\r\n\r\n"));

    // Garbage and an oversized header get an HTTP error; the server keeps serving.
    EXPECT_EQ(raw("NOT HTTP AT ALL\r\n\r\n").substr(0, 12), "HTTP/1.1 400");
    EXPECT_EQ(raw("GET / HTTP/1.1\r\nHost: localhost:8080\r\nX: " + std::string(100000, 'a') + "\r\n\r\n").substr(0, 12),
              "HTTP/1.1 431");
    auto sys = makeSystemPlatform();
    // Asked after the bad requests, so it also shows that the server outlived them.
    PingResult pr = ping(*sys);
    EXPECT_TRUE(pr.up && pr.ours && pr.current);

    // The first server still holds port 8080, so this one cannot listen. It must leave standard
    // output empty and put exactly one line on standard error.
    Child second(program(), {"--serve-only"});
    EXPECT_EQ(second.wait(), 1);
    EXPECT_EQ(second.allOut(), "");
    std::string err = second.allErr();
    EXPECT_FALSE(err.empty());
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;

    std::ifstream log(home / "local" / "Velquora" / "launcher.log");
    std::string first;
    // The log is appended to, so the first server's start line stays on top even after the second
    // program has run.
    std::getline(log, first);
    EXPECT_NE(first.find(" start Velquora v0.95.2 portable=false exe="), std::string::npos) << first;
    // Serving does not end by itself, and later tests need port 8080 free.
    server.kill();
}

TEST(Ping, RealOutcomesOnTheFixedPort) {
    auto sys = makeSystemPlatform();
    // Nothing listens on the port here, so the connection fails and every flag has to stay false.
    PingResult none = ping(*sys);
    EXPECT_FALSE(none.up || none.ours || none.current);

    {  // A listener that accepts but never answers: up after the HTTP time limit.
        asio::io_context io;
        // The system completes connections from the listen queue although accept is never called.
        // So ping connects and then waits in vain, which counts as up but not ours. The scope
        // closes the acceptor, which frees the port for the cases below.
        tcp::acceptor acc(io, {asio::ip::make_address("127.0.0.1"), 8080});
        PingResult r = ping(*sys);
        EXPECT_TRUE(r.up);
        EXPECT_FALSE(r.ours);
    }
    struct Case {
        // The body alone decides "ours", and "current" needs the matching version header as well.
        // The right header with a foreign body counts for nothing.
        std::string body;
        bool header, ours, current;
    } cases[] = {{"QVX-OK", false, true, false}, {"It works!", true, false, false}, {"QVX-OK", true, true, true}};
    for (const auto& c : cases) {
        std::string err;
        auto l = http::listen("127.0.0.1", 8080, err);
        // This must come before the thread starts: returning from the test with a running thread
        // would end the whole program.
        ASSERT_TRUE(l) << err;
        std::thread t([&] {
            l->serve([c](const http::Request&) {
                http::Response r;
                r.body = c.body;
                if (c.header) r.set("X-QVX-Launcher", "0.95.2");
                return r;
            });
        });
        PingResult r = ping(*sys);
        EXPECT_TRUE(r.up);
        EXPECT_EQ(r.ours, c.ours) << c.body;
        EXPECT_EQ(r.current, c.current) << c.body;
        // Stopping makes serve return, and only then can the join finish. The listener goes away
        // at the end of the pass, so the next case can bind the same port.
        l->stop();
        t.join();
    }
}

TEST(HttpClient, StatusHeadersLimitsAndBrokenBodies) {
    auto sys = makeSystemPlatform();
    std::string err;
    // Port 0 lets the system choose a free port, which is read back below to build the address.
    auto l = http::listen("127.0.0.1", 0, err);
    ASSERT_TRUE(l);
    std::thread t([&] {
        l->serve([](const http::Request& q) {
            http::Response r;
            if (q.target == "/missing") r.status = 404;
            r.set("X-Thing", "Value");
            r.body = std::string(1000, 'b');
            // The 1500 ms delay is far beyond the 300 ms limit that the client gets for this path.
            if (q.target == "/slow") std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            return r;
        });
    });
    const std::string base = "http://127.0.0.1:" + std::to_string(l->port());
    HttpReply r = sys->httpGet(base + "/x", 5000, 2000);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.header("x-thing"), "Value");
    EXPECT_EQ(r.body.size(), 1000u);
    // The last argument caps the body. 64 of 1000 bytes are kept, and cutting there on purpose is
    // not reported as a body error.
    r = sys->httpGet(base + "/x", 5000, 64);
    EXPECT_EQ(r.body, std::string(64, 'b'));
    EXPECT_EQ(r.bodyError, "");
    // An HTTP error status is still a complete reply, so it shows in status and not in error.
    EXPECT_EQ(sys->httpGet(base + "/missing", 5000, 10).status, 404);
    EXPECT_NE(sys->httpGet(base + "/slow", 300, 10).error, "");
    l->stop();
    t.join();
    EXPECT_NE(sys->httpGet(base + "/x", 2000, 10).error, "");

    // Headers promise more than comes before the connection closes.
    asio::io_context io;
    tcp::acceptor acc(io, {asio::ip::make_address("127.0.0.1"), 0});
    std::thread s([&] {
        tcp::socket sock(io);
        acc.accept(sock);
        char buf[4096];
        // The request is read first, because closing a socket with unread data can reset the
        // connection and lose the reply.
        sock.read_some(asio::buffer(buf));
        asio::write(sock, asio::buffer(std::string("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly ten..")));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    });
    // The header promises 100 bytes and 10 arrive. The cap of 101 lies above the promise, so the
    // body ends because of the closed connection and not because of the cap.
    r = sys->httpGet("http://127.0.0.1:" + std::to_string(acc.local_endpoint().port()) + "/", 5000, 101);
    s.join();
    // Failures are split: the headers came through, so error is empty and status is usable, while
    // the missing 90 bytes appear in bodyError.
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.status, 200);
    EXPECT_NE(r.bodyError, "");
}

TEST(Processes, HiddenRunCapturesBothStreamsAndStatus) {
    auto sys = makeSystemPlatform();
#ifdef _WIN32
    // The command goes in as one raw string here, not as a list of arguments, because cmd has its
    // own quoting rules. Its echo adds a carriage return and keeps the space before the
    // redirection, hence the trim.
    ProcResult r = sys->runHidden({"cmd", {}, "/c echo out& echo err 1>&2& exit 3", ""});
    EXPECT_EQ(trim(r.out), "out");
    EXPECT_EQ(trim(r.err), "err");
#else
    ProcResult r = sys->runHidden({"sh", {"-c", "echo out; echo err >&2; exit 3"}, "", ""});
    EXPECT_EQ(r.out, "out\n");
    EXPECT_EQ(r.err, "err\n");
#endif
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.error(), "exit status 3");
    // A program that cannot be started is reported in startError, apart from the exit status of
    // one that did run.
    EXPECT_FALSE(sys->runHidden({"no-such-program-vq", {}, "", ""}).startError.empty());
}

TEST(Hashing, Sha256) {
    auto sys = makeSystemPlatform();
    // Empty input is valid and has a digest of its own. The result is 64 lower-case hex digits.
    EXPECT_EQ(sys->sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sys->sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

#ifndef _WIN32
TEST(PosixPlatform, ChildrenDoNotInheritTheListener) {
    auto sys = makeSystemPlatform();
    std::string err;
    auto l = sys->listen("127.0.0.1", 0, err);
    ASSERT_TRUE(l);
    // The child lists its own open handles while the listener is open in this process. An
    // inherited listener would add a number to the list, and such a child could keep the port
    // taken after the launcher ends.
    ProcResult r = sys->runHidden({"sh", {"-c", "ls /proc/self/fd"}, "", ""});
    EXPECT_EQ(r.out, "0\n1\n2\n3\n");  // 3 is ls's own folder handle
}

TEST(PosixPlatform, SingleInstanceLock) {
    auto sys = makeSystemPlatform();
    fs::path d = tempDir("lock");
    EXPECT_TRUE(sys->singleInstance(d.string()));
    // The lock from the first call is still held although only a bool came back, and a second try
    // is refused even within the same process.
    EXPECT_FALSE(sys->singleInstance(d.string()));
    EXPECT_TRUE(fs::exists(d / "launcher.lock"));
}

TEST(PosixPlatform, SingletonLockHeldOnlyWhileItsProcessLives) {
    auto sys = makeSystemPlatform();
    fs::path d = tempDir("profile");
    char host[256] = {};
    // One byte less than the buffer is offered, so the zero at the end survives even if a long
    // name is cut without one.
    gethostname(host, sizeof host - 1);
    EXPECT_TRUE(sys->releaseProfileLock(d.string()));
    // The link's target is plain text, host name and process id joined by a dash, and no such file
    // exists. Checks must look at the link itself, since following it finds nothing. With our own
    // living process named, the lock must stay.
    fs::create_symlink(std::string(host) + "-" + std::to_string(getpid()), d / "SingletonLock");
    EXPECT_FALSE(sys->releaseProfileLock(d.string()));
    EXPECT_TRUE(fs::is_symlink(d / "SingletonLock"));
    fs::remove(d / "SingletonLock");
    pid_t dead = 0;
    {
        // The shell prints its own process id and has ended when runHidden returns, which gives an
        // id that was real but is no longer running. The number conversion ignores the newline
        // after it.
        ProcResult r = sys->runHidden({"sh", {"-c", "echo $$"}, "", ""});
        dead = std::stoi(r.out);
    }
    fs::create_symlink(std::string(host) + "-" + std::to_string(dead), d / "SingletonLock");
    // The owner is gone, so the stale link is deleted and the profile counts as free.
    EXPECT_TRUE(sys->releaseProfileLock(d.string()));
    EXPECT_FALSE(fs::is_symlink(d / "SingletonLock"));
}
#endif

#ifdef _WIN32
#include <shellapi.h>

#include "install.hpp"
#include "registry.hpp"

namespace {

// A launcher context over the real platform with its folders under a temporary base.
struct RealCtx {
    // Members are built in this order and destroyed in reverse. The log refers to the platform, so
    // the platform has to stay first.
    std::unique_ptr<Platform> p = makeSystemPlatform();
    Log log{*p};
    UpdState upd;
    Options opt;
    std::unique_ptr<Ctx> c;
    explicit RealCtx(const fs::path& base) {
        // Must come before startValues, which derives the folders from this variable; otherwise
        // the tests would work in the user's real folders.
        setEnv("LOCALAPPDATA", base.string());
        Values v = startValues(*p, "");
        p->makeDirs(v.dataDir);
        c = std::make_unique<Ctx>(Ctx{*p, log, upd, v, opt, "", nullptr});
    }
};

}  // namespace

TEST(WindowsRegistry, UninstallEntryThroughRegAndReadBack) {
    fs::path base = tempDir("registry");
    RealCtx r(base);
    Ctx& c = *r.c;
    // Clears an entry left by an earlier run. The result is ignored, because the key may well not
    // exist.
    reg(c, {"delete", kUninstallKey, "/f"});
    fs::create_directories(fs::path(installDir(*r.p)));
    // The program file has to be present, so that the registry entry is the only thing reported
    // missing.
    std::ofstream(fs::path(installedExe(*r.p))) << "x";
    EXPECT_EQ(installProblems(c), "missing Settings > Apps entry");
    for (const auto& args : registryCommands(c, 4096 * 1024)) {
        ProcResult res = reg(c, args);
        ASSERT_TRUE(res.ok()) << res.error() << res.out << res.err;
    }
    EXPECT_EQ(installProblems(c), "");  // the shortcut folders are not known without PowerShell
    ProcResult q = reg(c, {"query", kUninstallKey, "/v", "UninstallString"});
    // The quote after the path stays because it stands inside the value. A value quoted at both
    // ends, like the one read below, comes back without its quotes.
    EXPECT_EQ(parseRegSz(q.out), installedExe(*r.p) + "\" --uninstall");
    q = reg(c, {"query", kUninstallKey, "/v", "EstimatedSize"});
    // The size is passed in bytes and stored in units of 1024: 4096 * 1024 becomes 4096, which reg
    // prints as 0x1000.
    EXPECT_NE(q.out.find("0x1000"), std::string::npos) << q.out;

    const std::string key = "HKCU\\Software\\VelquoraTest\\App Paths\\chrome.exe";
    ASSERT_TRUE(reg(c, {"add", key, "/ve", "/d", "\"C:\\Program Files\\Chrome\\chrome.exe\"", "/f"}).ok());
    EXPECT_EQ(regDefault(c, key), "C:\\Program Files\\Chrome\\chrome.exe");
    EXPECT_EQ(regDefault(c, key + "-missing"), "");
    reg(c, {"delete", "HKCU\\Software\\VelquoraTest", "/f"});
    reg(c, {"delete", kUninstallKey, "/f"});
}

TEST(WindowsProcesses, DelayedFolderRemovalRunsAsWritten) {
    fs::path base = tempDir("cleanup & old");  // cmd must keep "&" inside the quotes
    RealCtx r(base);
    fs::path old = base / "Programs" / "Tarnvesh";
    fs::create_directories(old / "sub");
    std::ofstream(old / "Tarnvesh.exe") << "x";
    cleanupOldInstall(*r.c);
    EXPECT_TRUE(fs::exists(old)) << "removed at once, not after the delay";
    bool gone = false;
    // Polls for up to 150 times 100 ms, about 15 seconds, and stops as soon as the folder is gone.
    for (int i = 0; i < 150 && !gone; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        gone = !fs::exists(old);
    }
    EXPECT_TRUE(gone);
    // Only the old program's folder may go, not the parent that other programs share.
    EXPECT_TRUE(fs::exists(base / "Programs"));
}

TEST(WindowsProgram, SwapInOverARunningCopy) {
    fs::path dir = tempDir("swap");
    const fs::path target = dir / "Velquora.exe";
    // Works on a copy, so the built program that other tests start is left alone.
    fs::copy_file(program(), target);
    Child running(target.string(), {"--serve-only"});
    ASSERT_EQ(running.outLine(), "serving on http://localhost:8080");
    auto sys = makeSystemPlatform();
    // Windows does not let a running program's file be overwritten but does let it be renamed. So
    // the running file ends up as .old, and the new content, first held in .new, takes its name.
    // An empty string means success.
    EXPECT_EQ(swapIn(*sys, target.string(), "new program"), "");
    std::string now;
    sys->readFile(target.string(), now);
    EXPECT_EQ(now, "new program");
    EXPECT_TRUE(fs::exists(dir / "Velquora.exe.old"));
    EXPECT_FALSE(fs::exists(dir / "Velquora.exe.new"));
    PingResult pr = ping(*sys);  // the running copy keeps serving from its moved file
    EXPECT_TRUE(pr.ours);
}

TEST(WindowsProgram, ResourcesVersionIconsManifest) {
    std::u16string path = toUtf16(program());
    auto wpath = reinterpret_cast<const wchar_t*>(path.c_str());
    DWORD size = GetFileVersionInfoSizeW(wpath, nullptr);
    ASSERT_GT(size, 0u);
    std::vector<char> info(size);
    ASSERT_TRUE(GetFileVersionInfoW(wpath, 0, size, info.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT len = 0;
    // The pointer returned leads into the info buffer, which therefore has to outlive every use of
    // it.
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &len));
    // Each half packs two 16-bit numbers with the higher part first: 0 and 95 here, 2 and 0 in the
    // next, together 0.95.2.0.
    EXPECT_EQ(fixed->dwFileVersionMS, (0u << 16) | 95u);
    EXPECT_EQ(fixed->dwFileVersionLS, (2u << 16) | 0u);
    EXPECT_EQ(fixed->dwProductVersionMS, (0u << 16) | 95u);
    EXPECT_EQ(fixed->dwFileType, DWORD(VFT_APP));
    const std::pair<const wchar_t*, const char*> strings[] = {
        {L"FileVersion", "0.95.2"},   {L"ProductVersion", "0.95.2"},      {L"ProductName", "Velquora"},
        {L"FileDescription", "Velquora"}, {L"InternalName", "Velquora"}, {L"OriginalFilename", "Velquora.exe"},
        {L"CompanyName", "Ostrevin"},
    };
    for (const auto& [name, want] : strings) {
        // The strings sit in a block named after a language and code page, so a resource built
        // under another block name would not be found.
        std::wstring q = std::wstring(L"\\StringFileInfo\\040904b0\\") + name;
        wchar_t* value = nullptr;
        ASSERT_TRUE(VerQueryValueW(info.data(), q.c_str(), reinterpret_cast<void**>(&value), &len)) << want;
        EXPECT_EQ(fromUtf16(std::u16string(reinterpret_cast<char16_t*>(value))), want);
    }
    // Loaded as data only: the resources can be read and none of the program's code runs.
    HMODULE m = LoadLibraryExW(wpath, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_TRUE(m);
    HRSRC group = FindResourceW(m, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(14));  // RT_GROUP_ICON
    ASSERT_TRUE(group);
    const auto* dir = static_cast<const unsigned char*>(LockResource(LoadResource(m, group)));
    ASSERT_EQ(dir[4], 7);
    std::vector<int> sizes;
    // A 6-byte header holds the image count at offset 4, and entries of 14 bytes follow, each
    // starting with its width. The second width is thus at offset 20. A width has only one byte,
    // so 256 is stored as 0.
    for (int i = 0; i < 7; ++i) sizes.push_back(dir[6 + 14 * i] ? dir[6 + 14 * i] : 256);
    EXPECT_EQ(sizes, (std::vector<int>{16, 24, 32, 48, 64, 128, 256}));
    HRSRC man = FindResourceW(m, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));  // RT_MANIFEST
    ASSERT_TRUE(man);
    // Resource data has no ending zero, so the length must be given.
    std::string text(static_cast<const char*>(LockResource(LoadResource(m, man))), SizeofResource(m, man));
    for (const char* part : {"level=\"asInvoker\"", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}", "PerMonitorV2",
                             "Microsoft.Windows.Common-Controls", "version=\"2.0.0.0\" processorArchitecture=\"amd64\""})
        EXPECT_NE(text.find(part), std::string::npos) << part;
    FreeLibrary(m);
}

TEST(WindowsProcesses, QuotedArgumentsParseBackWhole) {
    // These are the hard cases for quoting: inner quotes, a backslash right before a closing
    // quote, an empty argument that must not vanish, and trailing backslashes with and without a
    // space in the word. Windows' own parser must give each one back unchanged.
    const std::vector<std::string> args = {"--user-data-dir=C:\\Users\\A \"B\"\\Profile\\", "plain", "",
                                           "tail\\\\", "x y\\"};
    std::u16string line = toUtf16(winCommandLine({"C:\\Program Files\\Google\\chrome.exe", args, "", ""}));
    int n = 0;
    wchar_t** argv = CommandLineToArgvW(reinterpret_cast<const wchar_t*>(line.c_str()), &n);
    // The program and five arguments. A lost empty argument or a split one would change the count,
    // and the comparison below would then read the wrong entries.
    ASSERT_EQ(n, 6);
    EXPECT_EQ(fromUtf16(reinterpret_cast<char16_t*>(argv[0])), "C:\\Program Files\\Google\\chrome.exe");
    for (int i = 1; i < n; ++i) EXPECT_EQ(fromUtf16(reinterpret_cast<char16_t*>(argv[i])), args[i - 1]);
    // The array and its strings are one block, so a single call frees them all.
    LocalFree(argv);
}
#endif
