// A scripted platform for tests: an in-memory file tree, recorded processes, message
// boxes and requests, and answers given by the test.
#pragma once
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "launcher.hpp"
#include "platform.hpp"
#include "util.hpp"

namespace vq::test {

// Replaces the system with plain containers that a test fills beforehand and inspects afterwards.
// Asking to exit throws the status as an exception, so control returns to the test instead of
// ending it. Files live in one flat map from full path to entry, while prompts, processes and
// requests are recorded, many of them also in a shared event list that shows their order. Hashing,
// signature checks without a preset answer, and listening use real implementations. The harness at
// the end builds arguments, values, data folder, log and context in that order on top of it.
struct FakeExit {
    int status;
};

struct Box {
    std::string text, caption;
    unsigned style;
};

class FakePlatform : public Platform {
public:
    explicit FakePlatform(OsKind k = OsKind::Windows) : kind_(k), real_(makeSystemPlatform()) {}

    OsKind kind_;
    std::map<std::string, std::string> envs;
    std::string exe;
    bool root = false;

    // One entry of the tree, either a folder or a file with its bytes.
    struct Node {
        bool dir = false;
        std::string data;
        // Only reported by stat(); reading does not follow anything.
        bool link = false;
        bool unreadable = false;  // opening fails (locked file)
    };
    // Lookups use the path exactly as given, so it must be spelled in the same clean form with the
    // separators of kind_.
    std::map<std::string, Node> files;
    // Maps a path to the error text to return. Renames are looked up by their source, copies by
    // their target.
    std::map<std::string, std::string> failWrite, failRename, failMkdir, failCopyTo;

    std::deque<int> answers;  // message box answers, in order; No (or OK) when none left
    std::vector<Box> boxes;
    bool lockFree = true;
    std::deque<bool> profileLockGone;  // releaseProfileLock answers; true when none left
    int profileLockTries = 0;
    // Requested pauses in milliseconds; no real time passes.
    std::vector<long long> sleeps;
    std::string out, err;

    std::vector<std::string> logLines;
    bool logOpenFails = false;

    // One list for each way to launch: runHidden, startHidden and start.
    std::vector<Command> ran, startedHidden, started;
    // Programs succeed by default with exit code 0 and no output.
    std::function<ProcResult(const Command&)> onRun = [](const Command&) {
        ProcResult r;
        r.exitCode = 0;
        return r;
    };
    // Non-empty text makes start() fail with it.
    std::string startError;
    int waited = 0;

    bool listenFails = false;
    std::vector<std::string> urls;
    // Requests fail by default, so a test that sets no answer never reaches a network.
    std::function<HttpReply(const std::string& url, std::size_t maxBody)> onGet = [](const std::string&, std::size_t) {
        HttpReply r;
        r.error = "connection refused";
        return r;
    };
    bool tcpAnswers = false;
    std::vector<std::string> events;  // order of notable calls

    // Helpers for tests.
    void file(const std::string& path, std::string data = "") {
        // Creates the parents first, because writeFile and listDir expect folders to be entries of
        // their own.
        mkdirs(parentDir(kind_, path));
        files[path] = Node{false, std::move(data)};
    }
    void dir(const std::string& path) { mkdirs(path); }
    bool has(const std::string& path) const { return files.count(path) > 0; }
    std::string content(const std::string& path) const {
        auto it = files.find(path);
        // The marker tells a missing file from an empty one.
        return it == files.end() ? "<missing>" : it->second.data;
    }

    OsKind kind() const override { return kind_; }
    // An unset variable and an empty one look the same to the caller.
    std::string env(const std::string& name) override {
        auto it = envs.find(name);
        return it == envs.end() ? "" : it->second;
    }
    std::string executable() override { return exe; }
    std::string resolveLinks(const std::string& path) override { return path; }
    bool isRoot() override { return root; }
    // The clock stands still, so text that contains the time is the same on each run. tm_year
    // counts from 1900 and tm_mon from 0.
    std::tm localNow() override {
        std::tm t{};
        t.tm_year = 124, t.tm_mon = 0, t.tm_mday = 5, t.tm_hour = 9, t.tm_min = 3, t.tm_sec = 7;
        return t;
    }
    void writeOut(std::string_view t) override { out += t; }
    void writeErr(std::string_view t) override { err += t; }
    // Must not return, as callers are compiled on that promise; the exception also unwinds the
    // code that asked to exit.
    [[noreturn]] void exitProcess(int status) override { throw FakeExit{status}; }
    void sleepMs(long long ms) override { sleeps.push_back(ms); }

    int messageBox(const std::string& text, const std::string& caption, unsigned style) override {
        boxes.push_back({text, caption, style});
        events.push_back("box");
        if (!answers.empty()) {
            int a = answers.front();
            answers.pop_front();
            return a;
        }
        // The low four bits of the style choose the buttons: 0 is OK alone and answers 1 (OK),
        // anything else answers 7 (No). Style 0x24 gives 4, so No.
        return (style & 0xf) == 0 ? 1 : 7;
    }
    bool singleInstance(const std::string&) override {
        events.push_back("lock");
        return lockFree;
    }
    // Uses up one scripted answer per call: false, then true makes the second try succeed.
    bool releaseProfileLock(const std::string&) override {
        ++profileLockTries;
        if (profileLockGone.empty()) return true;
        bool v = profileLockGone.front();
        profileLockGone.pop_front();
        return v;
    }

    FileStat stat(const std::string& path) override {
        FileStat st;
        auto it = files.find(path);
        // A missing path returns the default FileStat, untouched.
        if (it == files.end()) return st;
        st.isLink = it->second.link;
        st.exists = true;
        st.isDir = it->second.dir;
        st.isFile = !it->second.dir;
        // Every file counts as executable, as the tree stores no mode bits.
        st.executable = st.isFile;
        st.size = it->second.data.size();
        return st;
    }
    // On failure the output string is left as it was.
    std::string readFile(const std::string& path, std::string& o) override {
        auto it = files.find(path);
        if (it == files.end() || it->second.dir || it->second.unreadable) return "open " + path + ": not readable";
        o = it->second.data;
        return "";
    }
    std::string writeFile(const std::string& path, std::string_view bytes, unsigned) override {
        // Scripted failures come first, so a failed write changes no file and records no event.
        if (auto f = failWrite.find(path); f != failWrite.end()) return f->second;
        // The parent folder must already exist, so code that forgets to create it fails here too.
        auto parent = files.find(parentDir(kind_, path));
        if (parent == files.end() || !parent->second.dir) return "open " + path + ": no such folder";
        // Replaces the whole entry, which also clears its link and unreadable marks.
        files[path] = Node{false, std::string(bytes)};
        events.push_back("write " + path);
        return "";
    }
    std::string makeDirs(const std::string& path) override {
        if (auto f = failMkdir.find(path); f != failMkdir.end()) return f->second;
        auto it = files.find(path);
        // A file already at this path blocks the folder; an existing folder is fine.
        if (it != files.end() && !it->second.dir) return "mkdir " + path + ": not a folder";
        mkdirs(path);
        return "";
    }
    std::string rename(const std::string& from, const std::string& to) override {
        if (auto f = failRename.find(from); f != failRename.end()) return f->second;
        auto it = files.find(from);
        if (it == files.end()) return "rename " + from + ": missing";
        // An existing target is overwritten. Only this one map entry moves.
        files[to] = it->second;
        files.erase(from);
        events.push_back("rename " + from + " " + to);
        return "";
    }
    std::string removeFile(const std::string& path, bool* notFound) override {
        // Looked up before the erase, which would make every path look missing. Removing a missing
        // file still succeeds.
        if (notFound) *notFound = !files.count(path);
        files.erase(path);
        return "";
    }
    std::string removeAll(const std::string& path) override {
        // The trailing separator limits the match to real children: removing "C:\app" must leave
        // "C:\apple" alone.
        const std::string prefix = path + pathSep(kind_);
        for (auto it = files.begin(); it != files.end();)
            it = it->first == path || startsWith(it->first, prefix) ? files.erase(it) : std::next(it);
        events.push_back("removeAll " + path);
        return "";
    }
    std::string listDir(const std::string& path, std::vector<std::string>& names) override {
        names.clear();
        // Lists direct children only: a name with another separator after the prefix lies deeper.
        // For "/a" this gives "b" from "/a/b" but skips "/a/b/c".
        const std::string prefix = path + pathSep(kind_);
        for (const auto& [p, n] : files)
            if (startsWith(p, prefix) && p.find(pathSep(kind_), prefix.size()) == std::string::npos)
                names.push_back(p.substr(prefix.size()));
        // Unsorted on purpose: the walk must sort.
        std::reverse(names.begin(), names.end());
        return "";
    }
    // `unreadable` tells a source that cannot be read from a target that cannot be written, so a
    // caller can treat the two differently.
    std::string copyFile(const std::string& from, const std::string& to, bool& unreadable) override {
        unreadable = false;
        std::string data;
        if (auto e = readFile(from, data); !e.empty()) {
            unreadable = true;
            return e;
        }
        if (auto f = failCopyTo.find(to); f != failCopyTo.end()) return f->second;
        // Goes through writeFile, so its scripted failures, parent check and event apply to copies
        // as well.
        return writeFile(to, data, 0644);
    }
    std::unique_ptr<LogSink> openLog(const std::string&) override {
        if (logOpenFails) return nullptr;
        // Holds a plain pointer to the platform, so the sink must not outlive it. The last
        // character of each line, its line break, is dropped before storing.
        struct Sink : LogSink {
            FakePlatform* p;
            void write(std::string_view line) override { p->logLines.emplace_back(line.substr(0, line.size() - 1)); }
        };
        auto s = std::make_unique<Sink>();
        s->p = this;
        return s;
    }

    ProcResult runHidden(const Command& c) override {
        ran.push_back(c);
        // Only the first argument goes into the event text; the full command is kept in `ran`.
        events.push_back("run " + c.program + (c.args.empty() ? "" : " " + c.args[0]));
        return onRun(c);
    }
    std::string startHidden(const Command& c) override {
        startedHidden.push_back(c);
        events.push_back("startHidden " + c.program);
        return "";
    }
    std::unique_ptr<Process> start(const Command& c, std::string& e) override {
        // Recorded before the failure check, so a failed attempt is still visible to the test.
        started.push_back(c);
        events.push_back("start " + c.program);
        if (!startError.empty()) {
            e = startError;
            return nullptr;
        }
        struct P : Process {
            FakePlatform* p;
            // Returns at once with 0 and only leaves a count and an event behind.
            int wait() override {
                ++p->waited;
                p->events.push_back("wait");
                return 0;
            }
        };
        auto pr = std::make_unique<P>();
        pr->p = this;
        return pr;
    }

    std::unique_ptr<http::Listener> listen(const std::string& host, std::uint16_t, std::string& e) override {
        events.push_back("listen");
        if (listenFails) {
            e = "bind: address already in use";
            return nullptr;
        }
        // Port 0 lets the system choose a free port, so tests do not clash with each other or with
        // a running launcher. The requested port is ignored.
        return http::listen(host, 0, e);
    }
    HttpReply httpGet(const std::string& url, long long, std::size_t maxBody) override {
        urls.push_back(url);
        events.push_back("get " + url);
        HttpReply r = onGet(url, maxBody);
        // Applies the size limit even when onGet ignores it: a 10-byte body with a limit of 4
        // arrives as 4 bytes.
        if (r.body.size() > maxBody) r.body.resize(maxBody);
        return r;
    }
    bool tcpConnect(const std::string&, std::uint16_t, long long) override { return tcpAnswers; }
    std::string sha256Hex(std::string_view bytes) override { return real_->sha256Hex(bytes); }
    // Signatures are checked by the real platform unless a test sets the answer.
    std::optional<bool> verifyAnswer;
    std::vector<std::string> verified;  // the messages asked about
    bool verifyP256(std::string_view key, std::string_view message, std::string_view sig) override {
        // Recorded before the answer is chosen, so messages are listed whether or not the
        // signature holds.
        verified.emplace_back(message);
        return verifyAnswer ? *verifyAnswer : real_->verifyP256(key, message, sig);
    }

private:
    void mkdirs(const std::string& path) {
        std::string p = cleanPath(kind_, path);
        // Adds folders from the deepest upwards and stops at the first one that exists. "C:\a\b"
        // adds itself, "C:\a" and "C:\".
        while (!p.empty() && p != "." && !files.count(p)) {
            files[p] = Node{true, "", false, false};
            std::string up = parentDir(kind_, p);
            // A root is its own parent, which ends the walk.
            if (up == p) break;
            p = up;
        }
    }
    std::unique_ptr<Platform> real_;
};

// Header names must be given in lower case, because HttpReply::header compares them exactly.
inline HttpReply reply(int status, std::string body, std::vector<std::pair<std::string, std::string>> headers = {}) {
    HttpReply r;
    r.status = status;
    r.body = std::move(body);
    r.headers = std::move(headers);
    return r;
}

// A launcher context over a fake platform, for a downloaded, installed or portable copy.
struct Harness {
    explicit Harness(OsKind k = OsKind::Windows) : p(k), log(p) {
        if (k == OsKind::Windows) {
            p.envs["LOCALAPPDATA"] = "C:\\Users\\Ann\\AppData\\Local";
            p.envs["USERPROFILE"] = "C:\\Users\\Ann";
            p.exe = "C:\\Users\\Ann\\Downloads\\Velquora.exe";
        } else {
            p.envs["HOME"] = "/home/ann";
            p.envs["PATH"] = "/usr/bin:/bin";
            p.exe = "/home/ann/Downloads/velquora";
        }
        // Puts the program into the tree, with its folders, so that code can stat or copy it.
        p.file(p.exe, "program bytes");
    }
    // The data folder must exist before the log is opened in it. Calling this again replaces the
    // context, so a reference returned earlier is no longer valid.
    Ctx& ctx(std::vector<std::string> args = {}) {
        opt = parseArgs(args);
        v = startValues(p, opt.htmlPath);
        p.makeDirs(v.dataDir);
        log.open(joinPath(p.kind(), v.dataDir, "launcher.log"));
        c = std::make_unique<Ctx>(Ctx{p, log, upd, v, opt, "https://feed.example/update", nullptr});
        return *c;
    }
    // Declared before the log because members are built in this order and the log is constructed
    // from the platform.
    FakePlatform p;
    Log log;
    UpdState upd;
    Options opt;
    Values v;
    // Declared last so that it is destroyed first, before the objects it was built from.
    std::unique_ptr<Ctx> c;
};

}  // namespace vq::test
