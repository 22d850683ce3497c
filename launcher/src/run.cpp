/*
 * Takes the launcher from its arguments to its exit. launcherMain builds the settings, the log and
 * the shared Ctx, then either serves in the foreground or calls run. That settles uninstall and
 * install, picks a browser, and pings the port to learn whether something already answers there.
 * If not, it starts the server thread, then the app window, then for installed copies the update
 * thread, and blocks until the browser lets go of its profile. Runtime owns the listener and
 * threads, and its mutex-guarded stop flag cuts the updater's waits short.
 */
#include "run.hpp"

#include "install.hpp"
#include "registry.hpp"
#include "server.hpp"
#include "updater.hpp"
#include "util.hpp"
#include "version.hpp"

namespace vq {

PingResult ping(Platform& p) {
    PingResult r;
    HttpReply h = p.httpGet("http://localhost:" + std::to_string(kPort) + "/__qvx-ping", 1500, 64);
    // A program that speaks no HTTP may still hold the port, so a bare TCP connect decides up;
    // ours and current stay false.
    if (!h.error.empty()) {
        r.up = p.tcpConnect("127.0.0.1", kPort, 500);
        return r;
    }
    r.up = true;
    r.ours = h.body.substr(0, 64) == "QVX-OK";
    // A launcher that answers QVX-OK without this header is an older one, and run asks the user to
    // close it instead of sharing its server.
    r.current = r.ours && !h.header("x-qvx-launcher").empty();
    return r;
}

namespace {

const char* kAppPaths = "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";

Browser findBrowserWindows(Ctx& c) {
    Platform& p = c.p;
    const OsKind k = OsKind::Windows;
    // Order is preference: the user's registration, the machine's, then the usual folders. The
    // first candidate that exists on disk wins, since a registered path can outlive the program.
    std::vector<std::string> chrome = {
        regDefault(c, std::string("HKCU") + kAppPaths + "chrome.exe"),
        regDefault(c, std::string("HKLM") + kAppPaths + "chrome.exe"),
    };
    // A folder variable that is not set names no candidate (it is not the working folder).
    auto under = [&](const char* var, const char* rest) {
        std::string base = p.env(var);
        return base.empty() ? std::string() : joinPath(k, base, rest);
    };
    chrome.push_back(under("ProgramFiles", "Google\\Chrome\\Application\\chrome.exe"));
    chrome.push_back(under("ProgramFiles(x86)", "Google\\Chrome\\Application\\chrome.exe"));
    chrome.push_back(under("LOCALAPPDATA", "Google\\Chrome\\Application\\chrome.exe"));
    for (const auto& cand : chrome)
        if (!cand.empty() && p.stat(cand).exists) return {cand, false};
    // Reached only when no Chrome candidate exists; the true flag lets run log the fallback.
    std::vector<std::string> edge = {
        regDefault(c, std::string("HKLM") + kAppPaths + "msedge.exe"),
        under("ProgramFiles(x86)", "Microsoft\\Edge\\Application\\msedge.exe"),
        under("ProgramFiles", "Microsoft\\Edge\\Application\\msedge.exe"),
    };
    for (const auto& cand : edge)
        if (!cand.empty() && p.stat(cand).exists) return {cand, true};
    return {};
}

}  // namespace

Browser findBrowserPosix(Platform& p) {
    const OsKind k = OsKind::Posix;
    struct Family {
        std::vector<const char*> names, paths;
        bool edge;
    };
    static const Family families[] = {
        {{"google-chrome", "google-chrome-stable"}, {"/opt/google/chrome/chrome"}, false},
        {{"chromium", "chromium-browser"}, {"/usr/bin/chromium", "/usr/lib/chromium/chromium", "/snap/bin/chromium"}, false},
        {{"microsoft-edge", "microsoft-edge-stable"}, {"/opt/microsoft/msedge/msedge"}, true},
    };
    const auto dirs = split(p.env("PATH"), ':');
    for (const auto& f : families) {
        // The name outranks the folder: google-chrome in the last PATH folder beats
        // google-chrome-stable in the first. A family's fixed paths are tried after its names, and
        // before the next family.
        for (const char* name : f.names)
            for (const auto& d : dirs) {
                // An empty PATH entry conventionally means the working folder, which is not
                // searched here.
                if (d.empty()) continue;
                std::string cand = joinPath(k, d, name);
                FileStat st = p.stat(cand);
                if (st.isFile && st.executable) return {cand, f.edge};
            }
        for (const char* cand : f.paths) {
            FileStat st = p.stat(cand);
            if (st.isFile && st.executable) return {cand, f.edge};
        }
    }
    return {};
}

Browser findBrowser(Ctx& c) {
    return c.kind() == OsKind::Windows ? findBrowserWindows(c) : findBrowserPosix(c.p);
}

std::string appAddress() { return "http://localhost:" + std::to_string(kPort) + "/" + kPageName; }

std::vector<std::string> windowArgs(Ctx& c) {
    // A profile folder of its own keeps the window out of a browser the user already has open, so
    // waiting on the process and the profile follows this window only.
    std::vector<std::string> a = {"--app=" + appAddress(), "--window-size=1400,900", "--user-data-dir=" + c.v.profileDir,
                                  "--no-first-run", "--no-default-browser-check"};
    if (c.kind() == OsKind::Posix) {
        // Chromium refuses to run as root without this; the rest keep the app's own
        // profile from calling out to browser services it never uses.
        if (c.p.isRoot()) a.push_back("--no-sandbox");
        for (const char* f : {"--disable-background-networking", "--disable-component-update", "--disable-sync",
                              "--disable-quic"})
            a.push_back(f);
    }
    return a;
}

std::unique_ptr<Process> openWindow(Ctx& c, const std::string& browser, std::string& err) {
    return c.p.start({browser, windowArgs(c), "", ""}, err);
}

void waitForProfile(Ctx& c) {
    // The pause comes before the first try too, so at least two seconds pass after the started
    // process ends.
    do c.p.sleepMs(2000);
    while (!c.p.releaseProfileLock(c.v.profileDir));
}

void Runtime::stop() {
    {
        // Setting the flag under the lock means a thread in wait() cannot miss the wake-up between
        // testing the flag and going to sleep.
        std::lock_guard<std::mutex> g(m_);
        stopping_ = true;
    }
    cv_.notify_all();
    // The listener stops before the join, because the server thread ends only when serve returns.
    // The joinable tests skip threads that never started or were joined by an earlier stop().
    if (listener) listener->stop();
    if (server.joinable()) server.join();
    if (updater.joinable()) updater.join();
}

bool Runtime::wait(long long ms) {
    std::unique_lock<std::mutex> l(m_);
    // wait_for gives the predicate's value, so the negation is true when the time ran out and
    // false at once when stopping_ is already set.
    return !cv_.wait_for(l, std::chrono::milliseconds(ms), [&] { return stopping_; });
}

void run(Ctx& c, Runtime& rt) {
    Platform& p = c.p;
    if (c.opt.uninstall) {
        uninstall(c);
        return;
    }
    p.removeFile(c.v.exePath + ".old");
    if (!c.v.portable && !isInstalledCopy(p)) {
        // Only RunOnce goes on from here; after any other decision this process has nothing left
        // to do.
        if (installDecision(c) != Decision::RunOnce) return;
    }
    const bool installed = !c.v.portable && isInstalledCopy(p);
    // Written at each installed start, so the uninstall entry shows the version now running, also
    // after an update.
    if (installed) reg(c, {"add", kUninstallKey, "/v", "DisplayVersion", "/d", kLauncherVersion, "/f"});

    Browser b = findBrowser(c);
    if (b.path.empty())
        fail(c, "Google Chrome was not found. Please install Chrome (https://www.google.com/chrome/) and try again.");

    const bool first = p.singleInstance(c.v.dataDir);
    const PingResult pr = ping(p);
    if (!first || pr.up) {
        // A current launcher already serves the page, so this process only opens another window on
        // it and leaves. A failure to open is ignored.
        if (pr.ours && pr.current) {
            std::string ignored;
            openWindow(c, b.path, ignored);
            return;
        }
        if (pr.ours)
            fail(c, "The older Tarnvesh launcher is still running.\n\nClose its window (or restart the computer), then "
                    "open the app again.");
        // Another instance exists but the port is silent, as when it is still starting or closing,
        // so this one pauses and ends without a message.
        if (!pr.up) {
            p.sleepMs(2000);
            return;
        }
        fail(c, "Port " + std::to_string(kPort) + " is being used by another program. Close it and try again.");
    }

    std::string err;
    // The port is bound before the window opens, so the page's first request finds a listener.
    rt.listener = p.listen("127.0.0.1", kPort, err);
    // fail must not return here: the server thread uses rt.listener without another check.
    if (!rt.listener) fail(c, "The app could not start its local server: " + err);
    // The thread holds c and rt by reference, so both must outlive it; launcherMain ends the
    // process while they are still in scope.
    rt.server = std::thread([&c, &rt, h = makeHandler(p, c.v, c.upd, c.assets)] { rt.listener->serve(h); });

    if (b.edge) c.log.line("Chrome not found; using Microsoft Edge");
    auto proc = openWindow(c, b.path, err);
    if (!proc) fail(c, "The browser could not be opened: " + err);

    if (installed && !c.opt.noUpdate) {
        rt.updaterStarted = true;
        // The wait is passed in as a callback so that stop() can end the updater's long sleeps;
        // exePath is copied.
        rt.updater = std::thread([&c, &rt, exe = c.v.exePath] {
            updater(c, exe, [&rt](long long ms) { return rt.wait(ms); });
        });
    }
    // The started process can end while the browser still holds the profile, so both are waited
    // for before the server goes away.
    proc->wait();
    waitForProfile(c);
    c.log.line("window closed; launcher exits");
}

int launcherMain(Platform& p, const std::vector<std::string>& args, AssetLookup assets) {
    const Options opt = parseArgs(args);
    if (opt.version) {
        p.writeOut(std::string(kLauncherVersion) + "\n");
        return 0;
    }
    Values v = startValues(p, opt.htmlPath);
    p.makeDirs(v.dataDir);
    Log log(p);
    log.open(joinPath(p.kind(), v.dataDir, "launcher.log"));
    UpdState upd;
    Ctx c{p, log, upd, v, opt, feedBaseSetting(p), std::move(assets)};
    log.line(std::string("start ") + kProductName + " v" + kLauncherVersion +
             " portable=" + (v.portable ? "true" : "false") + " exe=" + v.exePath);
    // Serves on this thread with no install step, browser or update task, until serve returns.
    if (opt.serveOnly) {
        std::string err;
        auto l = p.listen("127.0.0.1", kPort, err);
        if (!l) {
            p.writeErr(err + "\n");
            return 1;
        }
        p.writeOut("serving on http://localhost:" + std::to_string(kPort) + "\n");
        l->serve(makeHandler(p, c.v, c.upd, c.assets));
        return 0;
    }
    Runtime rt;
    run(c, rt);
    p.exitProcess(0);  // ends the server and update tasks wherever they are
    return 0;
}

}  // namespace vq
