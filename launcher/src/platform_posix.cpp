// POSIX platform: a faithful stand-in for the Windows facilities (zenity message boxes,
// a file lock for the single instance, Chromium's SingletonLock for the profile lock).
#include <curl/curl.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform_common.hpp"
#include "util.hpp"

// Implements the platform on POSIX: child processes, HTTP through libcurl, hashing and signatures
// through OpenSSL, locks and dialogs. Child starts go through spawn, whose pid is handed to a
// PosixProcess that sees to the reaping; runHidden adds two pipes to collect the output, and the
// zenity dialogs are built on it. For HTTP, httpGet passes a Transfer to onBody and onHeader,
// which fill the reply while curl runs. makeSystemPlatform ignores SIGPIPE for the whole process,
// and spawn restores the default for the child.
extern char** environ;

namespace vq {

namespace {

std::string errnoText(int e) { return std::strerror(e); }

// Owns a child's pid until it is reaped, either by wait or by the thread the destructor starts. An
// unreaped child would stay behind as a zombie.
class PosixProcess final : public Process {
public:
    explicit PosixProcess(pid_t pid) : pid_(pid) {}
    ~PosixProcess() override {
        // Not waited for: reap it in the background once it ends.
        if (pid_ > 0) std::thread([pid = pid_] { int st; waitpid(pid, &st, 0); }).detach();
    }
    // Call it at most once: the pid is set to -1 afterwards, which also tells the destructor that
    // nothing is left to reap. A child that exits with 3 gives 3; one killed by SIGKILL (9) gives
    // 128 + 9 = 137.
    int wait() override {
        int st = 0;
        while (waitpid(pid_, &st, 0) < 0 && errno == EINTR) {}
        pid_ = -1;
        return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    }

private:
    pid_t pid_;
};

// Starts cmd with stdin from /dev/null and stdout/stderr to the given descriptors
// (-1: inherited, -2: /dev/null). Returns the process id, or -1 with err set.
pid_t spawn(const Command& cmd, int outFd, int errFd, std::string& err) {
    posix_spawn_file_actions_t fa;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&fa);
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    // File actions run in the child in the order they were added. The copies onto 1 and 2 must
    // therefore come before the action that closes everything from 3 up, or the pipe ends would be
    // gone before they were copied.
    for (auto [fd, target] : {std::pair{outFd, 1}, std::pair{errFd, 2}}) {
        if (fd >= 0) posix_spawn_file_actions_adddup2(&fa, fd, target);
        else if (fd == -2) posix_spawn_file_actions_addopen(&fa, target, "/dev/null", O_WRONLY, 0);
    }
    // Nothing of ours (the listening socket above all) may live on in the child.
    posix_spawn_file_actions_addclosefrom_np(&fa, 3);
    // An empty workDir keeps the parent's directory. The change happens before the program is
    // executed, so a relative program path with a slash is resolved from the new directory.
    if (!cmd.workDir.empty()) posix_spawn_file_actions_addchdir_np(&fa, cmd.workDir.c_str());
    // Ignored signals and the signal mask survive an exec. Since makeSystemPlatform ignores
    // SIGPIPE, the child would inherit that and no longer end when its reader goes away; here it
    // gets the default action and an empty mask.
    sigset_t none, def;
    sigemptyset(&none);
    sigemptyset(&def);
    sigaddset(&def, SIGPIPE);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &def);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    // A new session takes the child away from our controlling terminal, so a Ctrl+C or hangup
    // there is not sent to it.
    if (cmd.detach) flags |= POSIX_SPAWN_SETSID;
    posix_spawnattr_setflags(&attr, flags);

    // argv only points into these strings, so store is filled completely first and must live until
    // the spawn call returns. Adding to it later could move the strings and leave the pointers
    // dangling.
    std::vector<std::string> store = {cmd.program};
    store.insert(store.end(), cmd.args.begin(), cmd.args.end());
    std::vector<char*> argv;
    for (auto& s : store) argv.push_back(s.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    // A bare name such as "zenity" is searched for on PATH, while "/usr/bin/zenity" or "./tool" is
    // used as given. Both calls return the error number instead of setting errno, which is why rc
    // goes to errnoText.
    int rc = cmd.program.find('/') == std::string::npos
                 ? posix_spawnp(&pid, cmd.program.c_str(), &fa, &attr, argv.data(), environ)
                 : posix_spawn(&pid, cmd.program.c_str(), &fa, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        err = "exec: " + logQuote(cmd.program) + ": " + errnoText(rc);
        return -1;
    }
    return pid;
}

// Takes ownership of the descriptor and closes it when the sink is destroyed.
class FdSink final : public LogSink {
public:
    explicit FdSink(int fd) : fd_(fd) {}
    ~FdSink() override { close(fd_); }
    void write(std::string_view line) override {
        // One write on an O_APPEND descriptor: the line lands whole.
        while (::write(fd_, line.data(), line.size()) < 0 && errno == EINTR) {}
    }

private:
    int fd_;
};

// Exists for its constructor: the static instance in httpGet runs curl's global setup once, before
// the first handle is made.
struct CurlGlobal {
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

// State shared by httpGet and its two callbacks. The reply is borrowed and must outlive the
// transfer; limitHit tells a deliberate stop from a real write error, and headersDone tells
// whether the latest header block was complete.
struct Transfer {
    HttpReply* reply;
    std::size_t limit;
    bool limitHit = false, headersDone = false;
};

// Keeps the body at or below limit. With a limit of 10 and 8 bytes stored, a chunk of 5 leaves
// room for 2: those are added and 0 is returned, which makes curl end with CURLE_WRITE_ERROR. A
// chunk that fits exactly is accepted without setting limitHit.
std::size_t onBody(char* data, std::size_t size, std::size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    std::size_t len = size * n, room = t->limit - t->reply->body.size();
    if (len > room) {
        t->reply->body.append(data, room);
        t->limitHit = true;
        return 0;  // enough read: stop the transfer
    }
    t->reply->body.append(data, len);
    return len;
}

// curl calls this once per header line. A new status line begins another answer, for instance
// after a redirect, so the headers collected so far are dropped and only those of the last answer
// remain. The empty line closes the block. Names are stored in lower case, so "Content-Type:
// text/html" becomes "content-type" and "text/html".
std::size_t onHeader(char* data, std::size_t size, std::size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    std::string line = trim(std::string_view(data, size * n));
    if (startsWith(line, "HTTP/")) {
        t->reply->headers.clear();
        t->headersDone = false;
    } else if (line.empty()) {
        t->headersDone = true;
    } else if (auto colon = line.find(':'); colon != std::string::npos) {
        t->reply->headers.emplace_back(lower(trim(line.substr(0, colon))), trim(line.substr(colon + 1)));
    }
    // Any other count would make curl abort the transfer, so lines that are not stored also report
    // their full size.
    return size * n;
}

class PosixPlatform final : public StdPlatform {
public:
    OsKind kind() const override { return OsKind::Posix; }

    // An unset variable and an empty one both give "", because a std::string cannot be built from
    // a null pointer.
    std::string env(const std::string& name) override {
        const char* v = std::getenv(name.c_str());
        return v ? v : "";
    }

    std::string executable() override {
        char buf[PATH_MAX];
        // readlink adds no terminating zero, so the string is built from the returned length.
        ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
        return n > 0 ? std::string(buf, std::size_t(n)) : "";
    }

    std::string resolveLinks(const std::string& path) override {
        // With a null buffer realpath allocates the result itself, hence the free. It fails if a
        // part of the path does not exist, and the answer is then "".
        char* r = realpath(path.c_str(), nullptr);
        if (!r) return "";
        std::string out = r;
        std::free(r);
        return out;
    }

    bool isRoot() override { return geteuid() == 0; }

    std::tm localNow() override {
        std::time_t now = std::time(nullptr);
        std::tm t{};
        localtime_r(&now, &t);
        return t;
    }

    // Takes the style bits and returns the button numbers of MessageBoxW, to which the Windows
    // platform passes style unchanged. Style 0x134 splits into buttons 4, icon 0x30 and the
    // second-default bit 0x100: a Yes/No question with a warning icon and No preselected. The
    // results are 6 for Yes, 7 for No, 2 for Cancel and 1 for a plain message.
    int messageBox(const std::string& text, const std::string& caption, unsigned style) override {
        const unsigned buttons = style & 0xf, icon = style & 0xf0;
        const bool secondDefault = style & 0x100;
        const std::string zenity = findOnPath("zenity");
        // Without zenity or a display nobody can answer, so the text goes to stderr and the
        // default button counts as pressed: No if the second button is the default, otherwise Yes.
        if (zenity.empty() || (env("DISPLAY").empty() && env("WAYLAND_DISPLAY").empty())) {
            writeErr(caption + ": " + text + "\n");
            if (buttons == 4) return secondDefault ? 7 : 6;
            if (buttons == 3) return secondDefault ? 7 : 6;
            return 1;
        }
        // Markup is turned off so that characters such as < and & in the text appear as they are.
        std::vector<std::string> args = {"--no-markup", "--title=" + caption, "--text=" + text};
        if (buttons == 0) {
            args.insert(args.begin(), icon == 0x10 ? "--error" : icon == 0x30 ? "--warning" : "--info");
            runZenity(zenity, args);
            return 1;
        }
        args.insert(args.begin(), "--question");
        if (icon == 0x30) args.push_back("--icon-name=dialog-warning");
        if (secondDefault) args.push_back("--default-cancel");
        if (buttons == 3) {
            // The --switch option removes zenity's own buttons, and an extra button prints its
            // label on stdout. The answer is therefore read from the output; closing the window
            // prints nothing and counts as Cancel.
            for (const char* b : {"--switch", "--extra-button=Yes", "--extra-button=No", "--extra-button=Cancel"})
                args.push_back(b);
            std::string out = trim(runZenity(zenity, args).out);
            return out == "Yes" ? 6 : out == "No" ? 7 : 2;
        }
        args.push_back("--ok-label=Yes");
        args.push_back("--cancel-label=No");
        return runZenity(zenity, args).exitCode == 0 ? 6 : 7;
    }

    bool singleInstance(const std::string& dataDir) override {
        std::string path = joinPath(OsKind::Posix, dataDir, "launcher.lock");
        int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) return false;
        // The lock belongs to the open file, not to its presence on disk, so a launcher.lock left
        // by an ended process blocks nobody. LOCK_NB makes a second instance fail at once instead
        // of waiting. O_CLOEXEC above matters too: a child that kept the descriptor would keep the
        // lock alive after we end.
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            close(fd);
            return false;
        }
        return true;  // held until the process ends
    }

    // Returns true when no lock is left: the link was absent, or it was stale and has been
    // removed. A link naming a running process on this host is kept and gives false.
    bool releaseProfileLock(const std::string& profileDir) override {
        const std::string link = joinPath(OsKind::Posix, profileDir, "SingletonLock");
        char buf[PATH_MAX];
        ssize_t n = readlink(link.c_str(), buf, sizeof buf - 1);
        if (n < 0 && errno == ENOENT) return true;
        if (n > 0) {
            // "host-pid": in use while that process lives on this host.
            std::string target(buf, std::size_t(n));
            // The last dash is the separator, since host names may contain dashes: "my-host-1234"
            // gives host "my-host" and pid 1234.
            auto dash = target.rfind('-');
            char host[256] = {};
            gethostname(host, sizeof host - 1);
            if (dash != std::string::npos && target.substr(0, dash) == host) {
                long pid = std::strtol(target.c_str() + dash + 1, nullptr, 10);
                // Signal 0 delivers nothing and only checks that the process exists. EPERM also
                // means it exists, but under another user.
                if (pid > 0 && (kill(pid_t(pid), 0) == 0 || errno == EPERM)) return false;
            }
        }
        return unlink(link.c_str()) == 0 || errno == ENOENT;
    }

    std::unique_ptr<LogSink> openLog(const std::string& path) override {
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd < 0) return nullptr;
        return std::make_unique<FdSink>(fd);
    }

    // Runs cmd to its end and returns its output and exit code; if it could not be started,
    // startError is set and nothing is waited for.
    ProcResult runHidden(const Command& cmd) override {
        ProcResult r;
        int out[2], err[2];
        if (pipe2(out, O_CLOEXEC) != 0) return r.startError = errnoText(errno), r;
        if (pipe2(err, O_CLOEXEC) != 0) {
            close(out[0]), close(out[1]);
            return r.startError = errnoText(errno), r;
        }
        pid_t pid = spawn(cmd, out[1], err[1], r.startError);
        // The parent must drop its copies of the write ends before reading. While they are open,
        // the pipes never report end of file and the loop below would not finish.
        close(out[1]);
        close(err[1]);
        if (pid > 0) {
            // Both pipes are watched together, because a child that fills one pipe blocks until it
            // is read; reading stdout to its end first could leave both sides waiting for each
            // other.
            pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
            std::string* dst[2] = {&r.out, &r.err};
            int open = 2;
            while (open > 0) {
                if (poll(fds, 2, -1) < 0) {
                    if (errno == EINTR) continue;
                    break;
                }
                for (int i = 0; i < 2; ++i) {
                    if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                    char buf[8192];
                    ssize_t n = read(fds[i].fd, buf, sizeof buf);
                    // Data still in the pipe after a hangup is read first, and only a read of 0 or
                    // a real error retires the pipe. poll skips entries whose descriptor is -1,
                    // while the original number stays in out and err for the close calls below.
                    if (n > 0) dst[i]->append(buf, std::size_t(n));
                    else if (n == 0 || errno != EINTR) fds[i].fd = -1, --open;
                }
            }
            r.exitCode = PosixProcess(pid).wait();
        }
        close(out[0]);
        close(err[0]);
        return r;
    }

    std::string startHidden(const Command& cmd) override {
        std::string err;
        pid_t pid = spawn(cmd, -2, -2, err);
        if (pid > 0) PosixProcess{pid};  // reaped in the background
        return err;
    }

    // The child shares our stdout and stderr, but its stdin is /dev/null. The caller owns the
    // returned object; null means that err holds the reason.
    std::unique_ptr<Process> start(const Command& cmd, std::string& err) override {
        pid_t pid = spawn(cmd, -1, -1, err);
        if (pid < 0) return nullptr;
        return std::make_unique<PosixProcess>(pid);
    }

    // Sets error when no usable answer came and bodyError when the answer began but its body broke
    // off. Reaching maxBody is a success with a shortened body.
    HttpReply httpGet(const std::string& url, long long timeoutMs, std::size_t maxBody) override {
        static CurlGlobal global;
        HttpReply reply;
        Transfer t{&reply, maxBody};
        CURL* h = curl_easy_init();
        if (!h) return reply.error = "could not start a request", reply;
        char errbuf[CURL_ERROR_SIZE] = {};
        curl_easy_setopt(h, CURLOPT_URL, url.c_str());
        // Keeps curl from using signals for its timeouts, which does not mix with the other
        // threads of the process.
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, timeoutMs);
        curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
        // Redirects get their own scheme list, worked out from the starting URL, instead of the
        // wider list above.
        curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, redirectSchemes(url));
        curl_easy_setopt(h, CURLOPT_USERAGENT, "Velquora-Launcher");
        curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
        curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeader);
        curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
        CURLcode rc = curl_easy_perform(h);
        long status = 0;
        // The status has to be read before the cleanup, which destroys the handle.
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
        curl_easy_cleanup(h);
        reply.status = int(status);
        if (rc == CURLE_OK || (rc == CURLE_WRITE_ERROR && t.limitHit)) return reply;
        std::string msg = errbuf[0] ? errbuf : curl_easy_strerror(rc);
        // A timeout in the middle of a 200 body keeps status, headers and the bytes so far and
        // sets bodyError. A failure before the headers are complete, or one while following a 302,
        // says nothing about the wanted resource, so the reply is emptied and only error is set.
        if (t.headersDone && status >= 200 && !(status >= 300 && status < 400)) reply.bodyError = msg;
        else {
            reply = HttpReply{};
            reply.error = msg;
        }
        return reply;
    }

    std::string sha256Hex(std::string_view bytes) override {
        unsigned char md[EVP_MAX_MD_SIZE];
        unsigned len = 0;
        EVP_Digest(bytes.data(), bytes.size(), md, &len, EVP_sha256(), nullptr);
        static const char* hex = "0123456789abcdef";
        std::string out;
        // The high four bits come first: the byte 0x4f becomes "4f". A SHA-256 digest of 32 bytes
        // gives 64 characters.
        for (unsigned i = 0; i < len; ++i) out += {hex[md[i] >> 4], hex[md[i] & 15]};
        return out;
    }

    bool verifyP256(std::string_view publicKey, std::string_view message, std::string_view der) override {
        std::string raw;
        // The fixed header below suits only a 65-byte point, so other lengths are refused here.
        // ecdsaDerToRaw serves purely as a format check; raw is not used further, because OpenSSL
        // takes the DER form itself.
        if (publicKey.size() != 65 || !ecdsaDerToRaw(der, raw)) return false;
        // SubjectPublicKeyInfo of a P-256 key: this fixed header, then the point.
        static const unsigned char kHeader[] = {0x30, 0x59, 0x30, 0x13, 0x06, 0x07, 0x2a, 0x86, 0x48,
                                                0xce, 0x3d, 0x02, 0x01, 0x06, 0x08, 0x2a, 0x86, 0x48,
                                                0xce, 0x3d, 0x03, 0x01, 0x07, 0x03, 0x42, 0x00};
        std::string spki(reinterpret_cast<const char*>(kHeader), sizeof kHeader);
        spki.append(publicKey);
        // d2i_PUBKEY moves the pointer it is given, so it gets a separate variable. It returns
        // null for a key it cannot decode, which the check below turns into false.
        const auto* at = reinterpret_cast<const unsigned char*>(spki.data());
        std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(d2i_PUBKEY(nullptr, &at, long(spki.size())),
                                                                 EVP_PKEY_free);
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> md(EVP_MD_CTX_new(), EVP_MD_CTX_free);
        if (!key || !md || EVP_DigestVerifyInit(md.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1) return false;
        // OpenSSL hashes the message itself here. It answers 1 for a match, 0 for a mismatch and
        // may give a negative value on error, so only an exact 1 counts.
        return EVP_DigestVerify(md.get(), reinterpret_cast<const unsigned char*>(der.data()), der.size(),
                                reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
    }

private:
    // Returns the first executable match in PATH order, or "". Empty entries, which a shell would
    // read as the current directory, are skipped.
    std::string findOnPath(const std::string& name) {
        for (const auto& d : split(env("PATH"), ':')) {
            if (d.empty()) continue;
            std::string cand = joinPath(OsKind::Posix, d, name);
            if (access(cand.c_str(), X_OK) == 0) return cand;
        }
        return "";
    }

    ProcResult runZenity(const std::string& zenity, const std::vector<std::string>& args) {
        return runHidden({zenity, args, "", ""});
    }
};

}  // namespace

// Call it before any socket is written to, since the signal setting is process-wide and takes
// effect here.
std::unique_ptr<Platform> makeSystemPlatform() {
    // A peer closing its connection must not end the process.
    signal(SIGPIPE, SIG_IGN);
    return std::make_unique<PosixPlatform>();
}

// Drops the program name in argv[0], so argc must be at least 1.
std::vector<std::string> commandLineArgs(int argc, char** argv) { return {argv + 1, argv + argc}; }

}  // namespace vq
