/*
 * Implements the parts of the platform layer that Windows and POSIX can share: standard streams,
 * files, folders and a connection test. Paths arrive as UTF-8 and are converted at the point of
 * use, to UTF-16 on Windows and unchanged elsewhere. File operations throw away no error silently
 * at the open, read or write step: they return it as text naming the operation and path, with an
 * empty string for success.
 */
#include "platform_common.hpp"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "util.hpp"

namespace vq {

namespace fs = std::filesystem;

fs::path fsPath(const std::string& utf8) {
#ifdef _WIN32
    // wchar_t is 16 bits wide on Windows, so the UTF-16 units can be copied one for one.
    std::u16string w = toUtf16(utf8);
    return fs::path(std::wstring(w.begin(), w.end()));
#else
    return fs::path(utf8);
#endif
}

std::string pathText(const fs::path& p) {
#ifdef _WIN32
    std::wstring w = p.wstring();
    return fromUtf16(std::u16string(w.begin(), w.end()));
#else
    return p.string();
#endif
}

// Gives text such as "open /a/b: " followed by the system's message. It is not empty even for a
// blank message, so callers can test for failure with empty().
std::string fileError(const char* op, const std::string& path, const std::error_code& ec) {
    return std::string(op) + " " + path + ": " + ec.message();
}

namespace {

std::FILE* openFile(const std::string& path, const char* mode) {
#ifdef _WIN32
    std::u16string w = toUtf16(path), m = toUtf16(mode);
    return _wfopen(reinterpret_cast<const wchar_t*>(w.c_str()), reinterpret_cast<const wchar_t*>(m.c_str()));
#else
    return std::fopen(path.c_str(), mode);
#endif
}

// An errno of 0 becomes EIO, so a failure is not described as success. Callers set errno to 0
// beforehand to keep an older, unrelated error out of the text.
std::error_code lastErrno() { return {errno ? errno : EIO, std::generic_category()}; }

}  // namespace

void StdPlatform::writeOut(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void StdPlatform::writeErr(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

void StdPlatform::exitProcess(int status) {
    // _Exit need not flush the C streams, so they are flushed by hand first.
    std::fflush(stdout);
    std::fflush(stderr);
    // Without running destructors: server and update threads may still be working.
    std::_Exit(status);
}

void StdPlatform::sleepMs(long long ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

FileStat StdPlatform::stat(const std::string& path) {
    FileStat st;
    std::error_code ec;
    const fs::path p = fsPath(path);
    // symlink_status looks at the name itself, while status below follows links. A dangling link
    // therefore comes back with isLink true and exists false, and a link to a folder has both
    // isLink and isDir set.
    st.isLink = fs::symlink_status(p, ec).type() == fs::file_type::symlink;
    fs::file_status s = fs::status(p, ec);
    if (ec || s.type() == fs::file_type::not_found) return st;
    st.exists = true;
    st.isDir = s.type() == fs::file_type::directory;
    st.isFile = s.type() == fs::file_type::regular;
#ifdef _WIN32
    st.executable = st.isFile;
#else
    using P = fs::perms;
    // One execute bit for owner, group or others is enough; this does not test whether the current
    // user may run the file.
    st.executable = st.isFile && (s.permissions() & (P::owner_exec | P::group_exec | P::others_exec)) != P::none;
#endif
    if (st.isFile) st.size = fs::file_size(p, ec);
    return st;
}

std::string StdPlatform::readFile(const std::string& path, std::string& out) {
    out.clear();
    errno = 0;
    std::FILE* f = openFile(path, "rb");
    if (!f) return fileError("open", path, lastErrno());
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    // fread returns 0 both at the end of the file and on an error, and ferror tells them apart.
    // The error code is saved before fclose, which may change errno.
    const bool bad = std::ferror(f);
    auto ec = lastErrno();
    std::fclose(f);
    if (bad) {
        // A partly read file is dropped, so the caller gets either the whole content or none.
        out.clear();
        return fileError("read", path, ec);
    }
    return "";
}

std::string StdPlatform::writeFile(const std::string& path, std::string_view bytes, unsigned mode) {
    errno = 0;
    std::FILE* f = openFile(path, "wb");
    if (!f) return fileError("open", path, lastErrno());
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    auto ec = lastErrno();
    // Buffered bytes may reach the disk only in fclose, so a full disk can show up first here. If
    // fwrite had already failed, its saved code is reported instead.
    if (std::fclose(f) != 0 || !ok) return fileError("write", path, ok ? lastErrno() : ec);
#ifndef _WIN32
    std::error_code pec;
    // Set after writing and with replace, so the final bits are those of mode and not what the
    // umask left at creation. The outcome goes to pec and does not affect the result.
    fs::permissions(fsPath(path), static_cast<fs::perms>(mode), fs::perm_options::replace, pec);
#else
    (void)mode;
#endif
    return "";
}

std::string StdPlatform::makeDirs(const std::string& path) {
    std::error_code ec;
    // A folder that already exists is not an error, so calling this again does no harm.
    fs::create_directories(fsPath(path), ec);
    return ec ? fileError("mkdir", path, ec) : "";
}

std::string StdPlatform::rename(const std::string& from, const std::string& to) {
    std::error_code ec;
    fs::rename(fsPath(from), fsPath(to), ec);
    return ec ? "rename " + from + " " + to + ": " + ec.message() : "";
}

std::string StdPlatform::removeFile(const std::string& path, bool* notFound) {
    std::error_code ec;
    bool removed = fs::remove(fsPath(path), ec);
    // fs::remove returns false without an error when the name does not exist. A missing file thus
    // counts as success, and notFound lets a caller tell the two cases apart.
    if (notFound) *notFound = !ec && !removed;
    return ec ? fileError("remove", path, ec) : "";
}

std::string StdPlatform::removeAll(const std::string& path) {
    std::error_code ec;
    // A missing path counts as success here too, and a link inside the tree is removed without
    // following it.
    fs::remove_all(fsPath(path), ec);
    return ec ? fileError("remove", path, ec) : "";
}

std::string StdPlatform::listDir(const std::string& path, std::vector<std::string>& names) {
    names.clear();
    std::error_code ec;
    // increment(ec) is used because ++ would throw on an error. If listing breaks off, names may
    // already hold some entries beside the returned error.
    for (fs::directory_iterator it(fsPath(path), ec), end; !ec && it != end; it.increment(ec))
        names.push_back(pathText(it->path().filename()));
    return ec ? fileError("open", path, ec) : "";
}

std::string StdPlatform::copyFile(const std::string& from, const std::string& to, bool& sourceUnreadable) {
    sourceUnreadable = false;
    errno = 0;
    std::FILE* in = openFile(from, "rb");
    if (!in) {
        // Set for this one failure only, which lets copyTree skip a file it cannot open yet stop
        // when the target cannot be written.
        sourceUnreadable = true;
        return fileError("open", from, lastErrno());
    }
    std::FILE* out = openFile(to, "wb");
    if (!out) {
        auto ec = lastErrno();
        std::fclose(in);
        return fileError("open", to, ec);
    }
    std::string err;
    char buf[65536];
    std::size_t n;
    // The loop ends at the first failed write, at the end of the source or on a read error, which
    // the ferror test then picks out.
    while (err.empty() && (n = std::fread(buf, 1, sizeof buf, in)) > 0)
        if (std::fwrite(buf, 1, n, out) != n) err = fileError("write", to, lastErrno());
    if (err.empty() && std::ferror(in)) err = fileError("read", from, lastErrno());
    std::fclose(in);
    // The target is closed in either case, but a close error is reported only if nothing failed
    // earlier. After an error the partial target stays on disk; migrate removes the whole folder.
    if (std::fclose(out) != 0 && err.empty()) err = fileError("write", to, lastErrno());
    return err;
}

std::unique_ptr<http::Listener> StdPlatform::listen(const std::string& host, std::uint16_t port, std::string& err) {
    return http::listen(host, port, err);
}

bool StdPlatform::tcpConnect(const std::string& host, std::uint16_t port, long long timeoutMs) {
    // A plain non-blocking connect and a wait for writability, the same on both systems.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    // Accepts a dotted IPv4 address only; no name lookup is done, so "localhost" gives false.
    if (inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1) return false;
#ifdef _WIN32
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) return false;
    u_long on = 1;
    ioctlsocket(s, FIONBIO, &on);
    bool ok = connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    if (!ok && WSAGetLastError() == WSAEWOULDBLOCK) {
        fd_set w, e;
        FD_ZERO(&w);
        FD_ZERO(&e);
        FD_SET(s, &w);
        // Windows reports a failed connect through the exception set, so watching it ends the wait
        // early instead of running to the time-out.
        FD_SET(s, &e);
        // Splits milliseconds into seconds and microseconds: 1500 becomes 1 and 500000.
        timeval tv{long(timeoutMs / 1000), long(timeoutMs % 1000 * 1000)};
        ok = select(0, nullptr, &w, &e, &tv) > 0 && FD_ISSET(s, &w);
    }
    closesocket(s);
    return ok;
#else
    int s = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (s < 0) return false;
    bool ok = connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    if (!ok && errno == EINPROGRESS) {
        pollfd pfd{s, POLLOUT, 0};
        int err = 0;
        socklen_t len = sizeof err;
        // poll also wakes when the connect has failed, so SO_ERROR must be 0 as well. A time-out
        // makes poll return 0, which gives false.
        ok = poll(&pfd, 1, int(timeoutMs)) == 1 && getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
    }
    close(s);
    return ok;
#endif
}

}  // namespace vq
