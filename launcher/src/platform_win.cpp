// Windows platform: message boxes, the named mutex, hidden console tools, WinHTTP and
// BCrypt, all with UTF-16 at the system boundary.
#include <winsock2.h>
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <bcrypt.h>
#include <shellapi.h>
#include <winhttp.h>

#include <array>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "platform_common.hpp"
#include "util.hpp"

namespace vq {

namespace {

// Implements the platform on Windows: processes, pipes, WinHTTP requests, BCrypt checks, locks and
// message boxes. Text is UTF-8 inside the program; W and U convert it on the way into and out of
// the wide-character calls, and systemError turns error codes into text. Child starts go through
// startProcess, whose Started result passes a process handle to the caller; runHidden adds pipes
// and a reader thread. In httpGet one deadline governs the whole request. makeSystemPlatform
// prepares Winsock and the output streams once before it creates the object.
std::wstring W(const std::string& s) {
    std::u16string u = toUtf16(s);
    return std::wstring(u.begin(), u.end());
}

// Takes an explicit length because many Windows calls return a count and not every buffer ends
// with a zero. wchar_t is 16 bits wide here, so its units copy one to one into UTF-16.
std::string U(const wchar_t* s, std::size_t n) { return fromUtf16(std::u16string(s, s + n)); }

// Looks the code up in the system table, or in the module given by from. The text is trimmed
// because system messages end with a line break; if there is none, code 5 would give "error 5".
std::string systemError(DWORD code, HMODULE from = nullptr) {
    wchar_t* buf = nullptr;
    DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS |
                  (from ? FORMAT_MESSAGE_FROM_HMODULE : FORMAT_MESSAGE_FROM_SYSTEM);
    // With ALLOCATE_BUFFER the call expects the address of a pointer in place of a buffer, hence
    // the cast, and the memory it returns must go back through LocalFree.
    DWORD n = FormatMessageW(flags, from, code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
    std::string text = n ? trim(U(buf, n)) : "error " + std::to_string(code);
    if (buf) LocalFree(buf);
    return text;
}

// Console tools by name come from the system folder, never from the program's or the
// working folder, where a downloaded file could sit beside them.
std::string toolPath(const std::string& program) {
    // Anything with a separator or a drive colon is already a path and stays as given.
    if (program.find_first_of("\\/:") != std::string::npos) return program;
    wchar_t sys[MAX_PATH];
    UINT n = GetSystemDirectoryW(sys, MAX_PATH);
    // When the buffer is too small the call returns the size it needs, so a value of MAX_PATH or
    // more means that sys was not filled.
    if (n == 0 || n >= MAX_PATH) return program;
    std::string dir = U(sys, n);
    const std::string name = lower(program);
    // The comparison ignores case: "Reg" becomes reg.exe in the system folder. Names not listed
    // here come back unchanged and are left to the normal search of CreateProcessW.
    if (name == "reg" || name == "cmd") return dir + "\\" + name + ".exe";
    if (name == "powershell") return dir + "\\WindowsPowerShell\\v1.0\\powershell.exe";
    return program;
}

// Owns the process handle. Closing it does not end the process, and Windows needs no reaping, so
// dropping the object without wait is fine.
class WinProcess final : public Process {
public:
    explicit WinProcess(HANDLE h) : h_(h) {}
    ~WinProcess() override { CloseHandle(h_); }
    int wait() override {
        WaitForSingleObject(h_, INFINITE);
        DWORD code = 0;
        GetExitCodeProcess(h_, &code);
        return int(code);
    }

private:
    HANDLE h_;
};

// Holds either a process handle, which the caller must close, or an error text.
struct Started {
    HANDLE process = nullptr;
    std::string error;
};

// Starts cmd; hidden tools get no window. With outW/errW the child gets exactly those
// handles (and a NUL input) and inherits nothing else.
Started startProcess(const Command& cmd, bool hidden, HANDLE outW = nullptr, HANDLE errW = nullptr) {
    Command c = cmd;
    if (hidden) c.program = toolPath(c.program);
    // Must stay a modifiable string, because CreateProcessW may write into the command line it is
    // given.
    std::wstring line = W(winCommandLine(c));
    std::wstring dir = W(c.workDir);
    STARTUPINFOEXW si{};
    si.StartupInfo.cb = sizeof si;
    DWORD flags = 0;
    BOOL inherit = FALSE;
    HANDLE nul = INVALID_HANDLE_VALUE;
    // The attribute list stores a pointer to the handle array, not a copy. Both therefore live at
    // function level, so that they still exist when CreateProcessW reads them.
    std::vector<char> attrBuf;
    HANDLE list[3];
    if (hidden) {
        si.StartupInfo.dwFlags = STARTF_USESHOWWINDOW;
        si.StartupInfo.wShowWindow = SW_HIDE;
        flags |= CREATE_NO_WINDOW;
    }
    // In a group of its own the child does not receive a Ctrl+C meant for us.
    if (cmd.detach) flags |= CREATE_NEW_PROCESS_GROUP;
    if (outW && errW) {
        // The NUL handle must be inheritable, since every handle in the list has to be.
        SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
        nul = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr);
        si.StartupInfo.dwFlags |= STARTF_USESTDHANDLES;
        si.StartupInfo.hStdInput = nul;
        si.StartupInfo.hStdOutput = outW;
        si.StartupInfo.hStdError = errW;
        list[0] = nul, list[1] = outW, list[2] = errW;
        SIZE_T size = 0;
        // This first call is expected to fail; it only reports how many bytes the list needs.
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        attrBuf.resize(size);
        si.lpAttributeList = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attrBuf.data());
        if (InitializeProcThreadAttributeList(si.lpAttributeList, 1, 0, &size) &&
            UpdateProcThreadAttribute(si.lpAttributeList, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, list, sizeof list,
                                      nullptr, nullptr)) {
            flags |= EXTENDED_STARTUPINFO_PRESENT;
        } else {
            si.lpAttributeList = nullptr;
        }
        // Standard handles reach the child only if inheritance is on; the handle list then narrows
        // it to the three entries.
        inherit = TRUE;
    }
    PROCESS_INFORMATION pi{};
    Started s;
    // The size has to agree with the flag: the extended structure when the attribute list is used,
    // the plain one otherwise.
    si.StartupInfo.cb = (flags & EXTENDED_STARTUPINFO_PRESENT) ? sizeof si : sizeof si.StartupInfo;
    if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, inherit, flags, nullptr,
                       dir.empty() ? nullptr : dir.c_str(), &si.StartupInfo, &pi)) {
        // Only the process handle is needed, and the thread handle would leak if it were kept.
        CloseHandle(pi.hThread);
        s.process = pi.hProcess;
    } else {
        // The error is read before the cleanup below, whose calls could overwrite it.
        s.error = "exec: " + logQuote(c.program) + ": " + systemError(GetLastError());
    }
    if (si.lpAttributeList) DeleteProcThreadAttributeList(si.lpAttributeList);
    if (nul != INVALID_HANDLE_VALUE) CloseHandle(nul);
    return s;
}

// Owns the log handle and closes it when destroyed.
class FileSink final : public LogSink {
public:
    explicit FileSink(HANDLE h) : h_(h) {}
    ~FileSink() override { CloseHandle(h_); }
    void write(std::string_view line) override {
        DWORD n = 0;
        WriteFile(h_, line.data(), DWORD(line.size()), &n, nullptr);  // append-only handle: one whole line
    }

private:
    HANDLE h_;
};

// Closes a WinHTTP handle on every way out of httpGet. Its three objects are declared as session,
// connection and request, so they are destroyed in the reverse order, children first.
struct Internet {
    HINTERNET h = nullptr;
    ~Internet() {
        if (h) WinHttpCloseHandle(h);
    }
};

class WinPlatform final : public StdPlatform {
public:
    OsKind kind() const override { return OsKind::Windows; }

    std::string env(const std::string& name) override {
        std::wstring n = W(name);
        // The first call returns the size with the terminating zero and the second the length
        // without it: for "abc" these are 4 and 3. An unset variable gives 0 and so "".
        DWORD size = GetEnvironmentVariableW(n.c_str(), nullptr, 0);
        if (size == 0) return "";
        std::wstring buf(size, L'\0');
        DWORD got = GetEnvironmentVariableW(n.c_str(), buf.data(), size);
        return U(buf.data(), got);
    }

    std::string executable() override {
        std::wstring buf(MAX_PATH, L'\0');
        for (;;) {
            DWORD n = GetModuleFileNameW(nullptr, buf.data(), DWORD(buf.size()));
            if (n == 0) return "";
            // A path that does not fit is cut off and the call returns the full buffer size, so
            // only a smaller value proves that the path is complete. Otherwise the buffer doubles,
            // from 260 to 520 and so on.
            if (n < buf.size()) return U(buf.data(), n);
            buf.resize(buf.size() * 2);
        }
    }

    std::string resolveLinks(const std::string& path) override {
        // Access 0 is enough to ask for the name, and FILE_FLAG_BACKUP_SEMANTICS is required for
        // opening a directory. A path that does not exist gives "".
        HANDLE h = CreateFileW(W(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (h == INVALID_HANDLE_VALUE) return "";
        wchar_t buf[32768];
        DWORD n = GetFinalPathNameByHandleW(h, buf, 32768, FILE_NAME_NORMALIZED);
        CloseHandle(h);
        if (n == 0 || n >= 32768) return "";
        std::string r = U(buf, n);
        // The longer prefix has to be tested first, because it also begins with the shorter one.
        // "\\?\UNC\srv\share" loses 8 characters and becomes "\\srv\share"; "\\?\C:\App" loses 4
        // and becomes "C:\App".
        if (startsWith(r, "\\\\?\\UNC\\")) return "\\\\" + r.substr(8);
        if (startsWith(r, "\\\\?\\")) return r.substr(4);
        return r;
    }

    bool isRoot() override { return false; }

    std::tm localNow() override {
        std::time_t now = std::time(nullptr);
        std::tm t{};
        // The Microsoft form takes the result first and the time second, the reverse of
        // localtime_r.
        localtime_s(&t, &now);
        return t;
    }

    int messageBox(const std::string& text, const std::string& caption, unsigned style) override {
        return MessageBoxW(nullptr, W(text).c_str(), W(caption).c_str(), style);
    }

    bool singleInstance(const std::string&) override {
        // The existence of the name is the lock, so nobody needs to own the mutex. The call also
        // succeeds when the name is already taken, and only the last error tells the two cases
        // apart; it must be read before any other system call. The Local prefix limits the name to
        // one logon session.
        HANDLE h = CreateMutexW(nullptr, FALSE, L"Local\\TarnveshLauncher");
        // Never closed: the name is ours until the process ends.
        return h != nullptr && GetLastError() != ERROR_ALREADY_EXISTS;
    }

    bool releaseProfileLock(const std::string& profileDir) override {
        // The deletion fails while another process holds the file open without sharing deletion,
        // and the result is then false. A file or folder that is not there counts as released.
        if (DeleteFileW(W(profileDir + "\\lockfile").c_str())) return true;
        DWORD e = GetLastError();
        return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND;
    }

    std::string rename(const std::string& from, const std::string& to) override {
        // An existing target is replaced. A move to another volume is refused, because copying
        // would need a further flag.
        if (MoveFileExW(W(from).c_str(), W(to).c_str(), MOVEFILE_REPLACE_EXISTING)) return "";
        return "rename " + from + " " + to + ": " + systemError(GetLastError());
    }

    std::string removeFile(const std::string& path, bool* notFound) override {
        // The flag is cleared first, so that it is valid on every return. A missing file counts as
        // success, and a caller that passes null cannot tell it from a deletion.
        if (notFound) *notFound = false;
        if (DeleteFileW(W(path).c_str())) return "";
        DWORD e = GetLastError();
        if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) {
            if (notFound) *notFound = true;
            return "";
        }
        return "remove " + path + ": " + systemError(e);
    }

    std::unique_ptr<LogSink> openLog(const std::string& path) override {
        // With FILE_APPEND_DATA as the only write right, every write goes to the current end of
        // the file. The share flags let others read, write, rename or delete the log while it is
        // open.
        HANDLE h = CreateFileW(W(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) return nullptr;
        return std::make_unique<FileSink>(h);
    }

    ProcResult runHidden(const Command& cmd) override {
        ProcResult r;
        SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
        HANDLE outR, outW, errR, errW;
        if (!CreatePipe(&outR, &outW, &sa, 0)) return r.startError = systemError(GetLastError()), r;
        if (!CreatePipe(&errR, &errW, &sa, 0)) {
            CloseHandle(outR), CloseHandle(outW);
            return r.startError = systemError(GetLastError()), r;
        }
        // The pipes were created with both ends inheritable, but the read ends belong to us alone.
        // A child holding one would not notice when we stop reading.
        SetHandleInformation(outR, HANDLE_FLAG_INHERIT, 0);
        SetHandleInformation(errR, HANDLE_FLAG_INHERIT, 0);
        Started s = startProcess(cmd, true, outW, errW);
        // Our copies of the write ends must be closed before draining. ReadFile reports the end
        // only when the last writer is gone, so the loops would otherwise wait forever.
        CloseHandle(outW);
        CloseHandle(errW);
        auto drain = [](HANDLE h, std::string& into) {
            char buf[8192];
            DWORD n = 0;
            while (ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0) into.append(buf, n);
        };
        if (s.process) {
            // stderr gets its own thread so that both pipes empty at the same time; a child
            // blocked on a full stderr pipe would never finish its stdout. The join must come
            // before r.err is used.
            std::thread errReader(drain, errR, std::ref(r.err));
            drain(outR, r.out);
            errReader.join();
            r.exitCode = WinProcess(s.process).wait();
        } else {
            r.startError = s.error;
        }
        CloseHandle(outR);
        CloseHandle(errR);
        return r;
    }

    std::string startHidden(const Command& cmd) override {
        Started s = startProcess(cmd, true);
        // Closing the handle leaves the child running; nobody waits for it.
        if (s.process) CloseHandle(s.process);
        return s.error;
    }

    std::unique_ptr<Process> start(const Command& cmd, std::string& err) override {
        // Not hidden, so the program name does not pass through toolPath and the child may show
        // its windows.
        Started s = startProcess(cmd, false);
        if (!s.process) {
            err = s.error;
            return nullptr;
        }
        return std::make_unique<WinProcess>(s.process);
    }

    // Failures before the headers arrive go into error, later ones into bodyError, where status,
    // headers and the bytes already read are kept.
    HttpReply httpGet(const std::string& url, long long timeoutMs, std::size_t maxBody) override {
        using Clock = std::chrono::steady_clock;
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        HttpReply reply;
        HMODULE mod = GetModuleHandleW(L"winhttp.dll");
        // Reads the last error first, so call it directly after the failed step. WinHTTP's
        // messages live in its own module, not in the system table. The text is stored into reply
        // before reply is copied out.
        auto fail = [&](std::string* into) {
            DWORD e = GetLastError();
            *into = e == ERROR_WINHTTP_TIMEOUT ? "timeout" : systemError(e, mod);
            return reply;
        };
        // Every step may use only what is left of the whole-request time limit.
        auto limit = [&](HINTERNET h) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            // WinHttpSetTimeouts takes 0 as no limit, so the value never drops below 1. With a
            // limit of 30000 ms and 29900 gone, each step gets 100 ms; once the time is up it gets
            // 1 ms and the function returns false.
            int ms = int(std::max<long long>(1, left));
            WinHttpSetTimeouts(h, ms, ms, ms, ms);
            DWORD wait = DWORD(ms);  // the wait for the answer's headers has its own limit
            WinHttpSetOption(h, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &wait, sizeof wait);
            return left > 0;
        };
        std::wstring wurl = W(url);
        URL_COMPONENTS uc{};
        uc.dwStructSize = sizeof uc;
        // A length of -1 asks for pointers into wurl instead of copies. These parts are not
        // zero-terminated, so they are copied with their lengths while wurl is alive.
        uc.dwHostNameLength = uc.dwUrlPathLength = uc.dwExtraInfoLength = DWORD(-1);
        if (!WinHttpCrackUrl(wurl.c_str(), 0, 0, &uc)) return fail(&reply.error);
        std::wstring host(uc.lpszHostName, uc.dwHostNameLength);
        std::wstring path(uc.lpszUrlPath, uc.dwUrlPathLength);
        // The query is reported apart from the path and has to be joined again: "/a" and "?x=1"
        // become "/a?x=1".
        path += std::wstring(uc.lpszExtraInfo, uc.dwExtraInfoLength);
        if (path.empty()) path = L"/";
        Internet session, conn, req;
        session.h = WinHttpOpen(L"Velquora-Launcher", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                WINHTTP_NO_PROXY_BYPASS, 0);
        if (!session.h) return fail(&reply.error);
        // Sets the limits that the handles made from this session start with; whether time has run
        // out is checked before sending.
        limit(session.h);
        conn.h = WinHttpConnect(session.h, host.c_str(), uc.nPort, 0);
        if (!conn.h) return fail(&reply.error);
        req.h = WinHttpOpenRequest(conn.h, L"GET", path.c_str(), nullptr, WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                   uc.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0);
        if (!req.h) return fail(&reply.error);
        // One request, one connection: nothing stays pooled for a later request.
        DWORD noKeepAlive = WINHTTP_DISABLE_KEEP_ALIVE;
        WinHttpSetOption(req.h, WINHTTP_OPTION_DISABLE_FEATURE, &noKeepAlive, sizeof noKeepAlive);
        if (!limit(req.h)) return reply.error = "timeout", reply;
        if (!WinHttpSendRequest(req.h, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
            !WinHttpReceiveResponse(req.h, nullptr))
            return fail(&reply.error);
        DWORD status = 0, size = sizeof status;
        WinHttpQueryHeaders(req.h, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                            &status, &size, WINHTTP_NO_HEADER_INDEX);
        reply.status = int(status);
        size = 0;
        // Called without a buffer, this fails on purpose and leaves the needed size in bytes, not
        // characters, hence the division below.
        WinHttpQueryHeaders(req.h, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX, nullptr, &size,
                            WINHTTP_NO_HEADER_INDEX);
        std::wstring raw(size / sizeof(wchar_t) + 1, L'\0');
        if (WinHttpQueryHeaders(req.h, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX, raw.data(), &size,
                                WINHTTP_NO_HEADER_INDEX)) {
            for (const auto& line : split(U(raw.data(), size / sizeof(wchar_t)), '\n')) {
                auto colon = line.find(':');
                // Status lines are skipped explicitly because their text could contain a colon.
                // The trim below also removes the carriage return left by splitting at line feeds.
                if (colon == std::string::npos || startsWith(line, "HTTP/")) continue;
                reply.headers.emplace_back(lower(trim(line.substr(0, colon))), trim(line.substr(colon + 1)));
            }
        }
        char buf[65536];
        while (reply.body.size() < maxBody) {
            // The remaining time is set anew before each read, so a server that sends a few bytes
            // at a time cannot stretch the whole request past the deadline.
            if (!limit(req.h)) return reply.bodyError = "timeout", reply;
            // Never asks for more than fits under maxBody: with 100000 allowed and 65536 read, the
            // next request is for 34464. At the limit the loop ends without an error and the rest
            // stays unread.
            DWORD want = DWORD(std::min<std::size_t>(sizeof buf, maxBody - reply.body.size())), got = 0;
            if (!WinHttpReadData(req.h, buf, want, &got)) return fail(&reply.bodyError);
            if (got == 0) {
                // The connection ended: short of a promised length is a broken body.
                std::string promised = reply.header("content-length");
                // With 500 bytes promised and 300 received, bodyError is set while the 300 stay in
                // the body. Without a content-length header the end of the data is taken as the
                // end of the body.
                if (!promised.empty() && reply.body.size() < std::strtoull(promised.c_str(), nullptr, 10))
                    reply.bodyError = "the connection closed before the whole answer came";
                break;
            }
            reply.body.append(buf, got);
        }
        return reply;
    }

    std::string sha256Hex(std::string_view bytes) override {
        static const char* hex = "0123456789abcdef";
        std::string out;
        for (unsigned char b : sha256(bytes)) out += {hex[b >> 4], hex[b & 15]};
        return out;
    }

    bool verifyP256(std::string_view publicKey, std::string_view message, std::string_view der) override {
        std::string raw;
        // Only the 65-byte form with the leading 0x04 is accepted. That byte is dropped below,
        // leaving 64 bytes, 32 for each coordinate as the blob header states.
        if (publicKey.size() != 65 || publicKey[0] != 0x04 || !ecdsaDerToRaw(der, raw)) return false;
        // BCrypt takes the point as X || Y after a small header, and the signature as r || s.
        std::string blob(sizeof(BCRYPT_ECCKEY_BLOB), '\0');
        BCRYPT_ECCKEY_BLOB head{BCRYPT_ECDSA_PUBLIC_P256_MAGIC, 32};
        std::memcpy(blob.data(), &head, sizeof head);
        blob.append(publicKey.substr(1));
        // BCryptVerifySignature works on a digest, so the message is hashed here first, unlike in
        // the OpenSSL version.
        std::array<unsigned char, 32> digest = sha256(message);
        BCRYPT_ALG_HANDLE alg = nullptr;
        BCRYPT_KEY_HANDLE key = nullptr;
        bool ok = false;
        if (BCryptOpenAlgorithmProvider(&alg, BCRYPT_ECDSA_P256_ALGORITHM, nullptr, 0) == 0) {
            if (BCryptImportKeyPair(alg, nullptr, BCRYPT_ECCPUBLIC_BLOB, &key, reinterpret_cast<PUCHAR>(blob.data()),
                                    ULONG(blob.size()), 0) == 0) {
                // Only status 0 means a valid signature. A mismatch, a refused key or a missing
                // provider all leave ok false.
                ok = BCryptVerifySignature(key, nullptr, digest.data(), ULONG(digest.size()),
                                           reinterpret_cast<PUCHAR>(raw.data()), ULONG(raw.size()), 0) == 0;
                BCryptDestroyKey(key);
            }
            BCryptCloseAlgorithmProvider(alg, 0);
        }
        return ok;
    }

private:
    static std::array<unsigned char, 32> sha256(std::string_view bytes) {
        std::array<unsigned char, 32> md{};
        BCRYPT_ALG_HANDLE alg = nullptr;
        BCRYPT_HASH_HANDLE hash = nullptr;
        if (BCryptOpenAlgorithmProvider(&alg, BCRYPT_SHA256_ALGORITHM, nullptr, 0) == 0) {
            if (BCryptCreateHash(alg, &hash, nullptr, 0, nullptr, 0, 0) == 0) {
                // The cast is needed because the parameter is not const; the input is only read.
                BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())), ULONG(bytes.size()), 0);
                // The output size must equal the digest length, which the 32-byte array
                // guarantees.
                BCryptFinishHash(hash, md.data(), ULONG(md.size()), 0);
                BCryptDestroyHash(hash);
            }
            BCryptCloseAlgorithmProvider(alg, 0);
        }
        return md;
    }
};

}  // namespace

std::unique_ptr<Platform> makeSystemPlatform() {
    // A static initializer runs once, however often the function is called. Winsock has to be
    // started before the first socket call of the process.
    static const bool ready = [] {
        WSADATA wsa;
        WSAStartup(MAKEWORD(2, 2), &wsa);
        // Lines written are exactly the bytes given: "\n" stays a single line feed.
        _setmode(_fileno(stdout), _O_BINARY);
        _setmode(_fileno(stderr), _O_BINARY);
        return true;
    }();
    (void)ready;
    return std::make_unique<WinPlatform>();
}

// Ignores the parameters, since the narrow argv uses the system code page and may lose characters;
// the wide command line keeps them all.
std::vector<std::string> commandLineArgs(int, char**) {
    int n = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &n);
    std::vector<std::string> out;
    // Starts at 1 to leave out the program name. If the split fails, argv is null and the list
    // stays empty.
    for (int i = 1; argv && i < n; ++i) out.push_back(U(argv[i], wcslen(argv[i])));
    // The array and its strings are one block, so a single LocalFree releases them.
    if (argv) LocalFree(argv);
    return out;
}

}  // namespace vq
