/*
 * Tests the course from program start to closed window: telling a running launcher from another
 * program on the port, finding a browser, building its arguments, and run as a whole. The fake
 * platform answers registry queries, pings and process starts from what a test has set, and
 * records them for comparison. For the later tests RunHarness sets up a machine with Chrome, the
 * test changes it, and go calls run and turns a fatal exit into a return value. Changes must be
 * made before go, which clears the event list right before run.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "fake_platform.hpp"
#include "registry.hpp"
#include "run.hpp"

using namespace vq;
using namespace vq::test;

namespace {

const char* kChromeHKCU = "HKCU\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\chrome.exe";
const char* kChromeHKLM = "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\chrome.exe";
const char* kEdgeHKLM = "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\msedge.exe";

// reg answers for "query KEY /ve": the map's value as the default, or a failing tool.
void regDefaults(FakePlatform& p, std::map<std::string, std::string> values) {
    // The map is captured by value because the handler is called long after regDefaults has
    // returned.
    p.onRun = [values](const Command& c) {
        ProcResult r;
        // Any command other than a three-argument reg query succeeds with no output, so the "reg
        // add" of an installed copy passes.
        r.exitCode = 0;
        if (c.program == "reg" && c.args.size() == 3 && c.args[0] == "query") {
            auto it = values.find(c.args[1]);
            if (it == values.end()) {
                r.exitCode = 1;
                r.err = "ERROR: The system was unable to find the specified registry key or value.";
            } else {
                // Imitates the output of reg.exe: a blank line, the key, then an indented line
                // with name, type and value four spaces apart. The code under test has to pick the
                // path out of this text.
                r.out = "\r\n" + c.args[1] + "\r\n    (Default)    REG_SZ    " + it->second + "\r\n\r\n";
            }
        }
        return r;
    };
}

// A braced list has no type of its own, so both branches of the conditional must name the header
// type.
HttpReply pingReply(std::string body, bool header) {
    return reply(200, std::move(body), header ? decltype(HttpReply::headers){{"x-qvx-launcher", "0.95.2"}}
                                              : decltype(HttpReply::headers){});
}

}  // namespace

// The three results build on each other. Any answer sets up, a body of exactly QVX-OK sets ours,
// and the version header on top of that sets current. The body must match in full, since one
// newline more makes it foreign. Neither the status nor the version value matters: status 500 with
// version 0.9 still gives all three.
TEST(Ping, Outcomes) {
    struct Case {
        const char* name;
        bool http;  // an HTTP answer came
        HttpReply answer;
        bool tcp;
        bool up, ours, current;
    } cases[] = {
        {"ours and current", true, pingReply("QVX-OK", true), false, true, true, true},
        {"ours without the version header", true, pingReply("QVX-OK", false), false, true, true, false},
        {"ours, any status", true, reply(500, "QVX-OK", {{"x-qvx-launcher", "0.9"}}), false, true, true, true},
        {"a foreign HTTP answer", true, pingReply("<html>hello</html>", true), false, true, false, false},
        {"ping body with more after it", true, pingReply("QVX-OK\n", true), false, true, false, false},
        {"TCP only, no HTTP in time", false, {}, true, true, false, false},
        {"nothing", false, {}, false, false, false, false},
    };
    for (const auto& c : cases) {
        FakePlatform p;
        // Counts when HTTP brought no answer: a port that accepts a connection is up, but belongs
        // to someone else.
        p.tcpAnswers = c.tcp;
        p.onGet = [&](const std::string&, std::size_t) {
            if (c.http) return c.answer;
            HttpReply r;
            r.error = "timeout";
            return r;
        };
        PingResult r = ping(p);
        EXPECT_EQ(r.up, c.up) << c.name;
        EXPECT_EQ(r.ours, c.ours) << c.name;
        EXPECT_EQ(r.current, c.current) << c.name;
        // One request per ping, with no second try after an error.
        EXPECT_EQ(p.urls, std::vector<std::string>{"http://localhost:8080/__qvx-ping"});
    }
}

// Registry entries go before the standard folders, and Edge is looked for only when no Chrome
// exists. In the second case the user's entry names a file that is gone, so the machine's entry is
// taken, with its quotes removed, although Chrome also exists under ProgramFiles. Among the
// folders, ProgramFiles(x86) goes before LOCALAPPDATA for Chrome and before ProgramFiles for Edge.
TEST(Browser, WindowsOrderRegistryFirstEdgeOnlyWithoutChrome) {
    struct Case {
        std::map<std::string, std::string> reg;
        std::vector<std::string> exists;
        std::string path;
        bool edge;
        // Both Chrome keys are queried even when the first one already gives a usable path, hence
        // 2 in the first case. The third query is Edge's and comes only after the Chrome search
        // has failed.
        int regQueries;
    } cases[] = {
        {{{kChromeHKCU, "C:\\U\\chrome.exe"}, {kChromeHKLM, "C:\\M\\chrome.exe"}},
         {"C:\\U\\chrome.exe", "C:\\M\\chrome.exe"}, "C:\\U\\chrome.exe", false, 2},
        {{{kChromeHKCU, "C:\\gone\\chrome.exe"}, {kChromeHKLM, "\"C:\\M\\chrome.exe\""}},
         {"C:\\M\\chrome.exe", "C:\\PF\\Google\\Chrome\\Application\\chrome.exe"}, "C:\\M\\chrome.exe", false, 2},
        {{}, {"C:\\PF86\\Google\\Chrome\\Application\\chrome.exe", "C:\\L\\Google\\Chrome\\Application\\chrome.exe"},
         "C:\\PF86\\Google\\Chrome\\Application\\chrome.exe", false, 2},
        {{}, {"C:\\L\\Google\\Chrome\\Application\\chrome.exe"}, "C:\\L\\Google\\Chrome\\Application\\chrome.exe", false, 2},
        {{{kEdgeHKLM, "C:\\E\\msedge.exe"}}, {"C:\\E\\msedge.exe", "C:\\PF86\\Microsoft\\Edge\\Application\\msedge.exe"},
         "C:\\E\\msedge.exe", true, 3},
        {{}, {"C:\\PF\\Microsoft\\Edge\\Application\\msedge.exe", "C:\\PF86\\Microsoft\\Edge\\Application\\msedge.exe"},
         "C:\\PF86\\Microsoft\\Edge\\Application\\msedge.exe", true, 3},
        {{}, {}, "", false, 3},
    };
    for (const auto& c : cases) {
        Harness h;
        h.p.envs["ProgramFiles"] = "C:\\PF";
        h.p.envs["ProgramFiles(x86)"] = "C:\\PF86";
        h.p.envs["LOCALAPPDATA"] = "C:\\L";
        for (const auto& f : c.exists) h.p.file(f);
        regDefaults(h.p, c.reg);
        Ctx& ctx = h.ctx();
        // Drops commands recorded while the context was built, so that the count covers
        // findBrowser alone.
        h.p.ran.clear();
        Browser b = findBrowser(ctx);
        EXPECT_EQ(b.path, c.path);
        EXPECT_EQ(b.edge, c.edge);
        // Must be an ASSERT, because the lines after it index into the list.
        ASSERT_EQ(int(h.p.ran.size()), c.regQueries);
        EXPECT_EQ(h.p.ran[0].args, (std::vector<std::string>{"query", kChromeHKCU, "/ve"}));
        EXPECT_EQ(h.p.ran[1].args, (std::vector<std::string>{"query", kChromeHKLM, "/ve"}));
        if (c.regQueries == 3) {
            EXPECT_EQ(h.p.ran[2].args[1], kEdgeHKLM);
        }
    }
}

TEST(Browser, UnsetFolderVariablesNameNoCandidate) {
    Harness h;
    h.p.envs.erase("LOCALAPPDATA");
    // Joining an empty LOCALAPPDATA to the rest of the path would give this very name, and the
    // file would be found. An unset variable must therefore drop the candidate.
    h.p.file("Google\\Chrome\\Application\\chrome.exe");  // relative to the working folder
    regDefaults(h.p, {});
    EXPECT_EQ(findBrowser(h.ctx()).path, "");
}

// The kind of browser ranks above the place it is found in. Chrome in the second PATH folder beats
// Chromium in the first, and so does Chrome at its fixed place under /opt/google. Only for the
// same name does PATH order decide, as with the two chromium files. Edge comes last.
TEST(Browser, PosixChromeThenChromiumThenEdge) {
    struct Case {
        std::vector<std::string> exists;
        std::string path;
        bool edge;
    } cases[] = {
        {{"/opt/bin/chromium", "/usr/bin/google-chrome", "/opt/google/chrome/chrome"}, "/usr/bin/google-chrome", false},
        {{"/opt/bin/chromium", "/opt/google/chrome/chrome"}, "/opt/google/chrome/chrome", false},
        {{"/usr/bin/chromium", "/opt/bin/chromium"}, "/opt/bin/chromium", false},
        {{"/usr/lib/chromium/chromium", "/opt/microsoft/msedge/msedge"}, "/usr/lib/chromium/chromium", false},
        {{"/opt/microsoft/msedge/msedge"}, "/opt/microsoft/msedge/msedge", true},
        {{"/opt/bin/microsoft-edge"}, "/opt/bin/microsoft-edge", true},
        {{}, "", false},
    };
    for (const auto& c : cases) {
        FakePlatform p(OsKind::Posix);
        // The empty entry between the two colons makes the search cope with a PATH that has a gap.
        p.envs["PATH"] = "/opt/bin::/usr/bin";
        for (const auto& f : c.exists) p.file(f);
        Browser b = findBrowserPosix(p);
        EXPECT_EQ(b.path, c.path);
        EXPECT_EQ(b.edge, c.edge);
    }
}

TEST(Window, ArgumentsInOrder) {
    Harness w;
    Ctx& c = w.ctx();
    std::string err;
    ASSERT_TRUE(openWindow(c, "C:\\Chrome\\chrome.exe", err));
    const std::vector<std::string> five = {"--app=http://localhost:8080/TarnveshTest.html", "--window-size=1400,900",
                                           "--user-data-dir=C:\\Users\\Ann\\AppData\\Local\\Velquora\\ChromeProfile",
                                           "--no-first-run", "--no-default-browser-check"};
    // Compares the whole list, so an added switch or a changed order fails here. It also shows
    // that this start carries no --no-sandbox.
    EXPECT_EQ(w.p.started.at(0).args, five);
    EXPECT_EQ(w.p.started[0].program, "C:\\Chrome\\chrome.exe");

    Harness x(OsKind::Posix);
    // Chrome refuses to start as root with its sandbox on, so the switch is added for root. The
    // second call, with root off, shows that this is asked anew each time and not remembered.
    x.p.root = true;
    auto args = windowArgs(x.ctx());
    // The five common arguments and at least one more; it also guards the index below.
    ASSERT_GE(args.size(), 6u);
    EXPECT_EQ(args[2], "--user-data-dir=/home/ann/.local/share/Velquora/ChromeProfile");
    EXPECT_NE(std::find(args.begin(), args.end(), "--no-sandbox"), args.end());
    x.p.root = false;
    args = windowArgs(x.ctx());
    EXPECT_EQ(std::find(args.begin(), args.end(), "--no-sandbox"), args.end());
}

TEST(Window, ProfileLockPolledEveryTwoSecondsUntilGone) {
    Harness h;
    // The answers to successive tries: held, held, gone. Three tries go with three sleeps of 2000
    // ms, so the wait takes 6 seconds in all.
    h.p.profileLockGone = {false, false, true};
    waitForProfile(h.ctx());
    EXPECT_EQ(h.p.profileLockTries, 3);
    EXPECT_EQ(h.p.sleeps, (std::vector<long long>{2000, 2000, 2000}));
}

namespace {

// A machine with Chrome, for the run course.
struct RunHarness : Harness {
    // What kind of copy this is follows from the files alone. An installed copy has its program in
    // the Programs folder; a portable one has portable.txt in the download folder.
    explicit RunHarness(bool installed = false) {
        h_installed = installed;
        p.envs["ProgramFiles"] = "C:\\PF";
        p.file("C:\\PF\\Google\\Chrome\\Application\\chrome.exe");
        if (installed) {
            p.exe = "C:\\Users\\Ann\\AppData\\Local\\Programs\\Velquora\\Velquora.exe";
            p.file(p.exe, "program");
        } else {
            p.file("C:\\Users\\Ann\\Downloads\\portable.txt");
        }
        // With no registry values each query fails, so Chrome is found through ProgramFiles.
        regDefaults(p, {});
    }
    // Runs; returns the exit status of a fail, or -1 when run returned.
    int go(std::vector<std::string> args = {}) {
        Ctx& c = ctx(args);
        // Building the context may leave events of its own, so they are dropped after ctx and
        // before run.
        p.events.clear();
        try {
            run(c, rt);
        } catch (const FakeExit& e) {
            // The fake's exit is an exception, so control comes back here. The runtime is stopped
            // on both ways out, before a test looks at the recordings.
            rt.stop();
            return e.status;
        }
        rt.stop();
        return -1;
    }
    std::vector<std::string> messages() const {
        std::vector<std::string> m;
        for (const auto& b : p.boxes) m.push_back(b.text);
        return m;
    }
    bool h_installed;
    // Kept as a member so that a test can still read updaterStarted after go has returned. It is
    // destroyed before the Harness base that holds the platform.
    Runtime rt;
};

}  // namespace

TEST(Run, StepsInOrderForTheInstalledCopy) {
    RunHarness h(true);
    h.p.file(h.p.exe + ".old", "previous");
    EXPECT_EQ(h.go(), -1);
    EXPECT_FALSE(h.p.has(h.p.exe + ".old"));
    // The order matters. The browser is looked for first, so a machine without one fails before
    // the lock is taken. The ping comes before listen, to find a launcher that already serves the
    // port. The browser starts after listen, since its page comes from this server.
    const std::vector<std::string> expected = {
        "run reg add",  // DisplayVersion refresh
        "run reg query", "run reg query",  // Chrome's registry entries
        "lock", "get http://localhost:8080/__qvx-ping", "listen",
        "start C:\\PF\\Google\\Chrome\\Application\\chrome.exe", "wait",
    };
    EXPECT_EQ(h.p.events, expected);
    EXPECT_EQ(h.p.ran[0].args, (std::vector<std::string>{"add", kUninstallKey, "/v", "DisplayVersion", "/d", "0.95.2", "/f"}));
    EXPECT_TRUE(h.rt.updaterStarted);
    EXPECT_EQ(h.p.logLines.back(), "2024/01/05 09:03:07 window closed; launcher exits");
    // The harness starts with a profile lock that is free, so one try is enough.
    EXPECT_EQ(h.p.profileLockTries, 1);
}

TEST(Run, UpdateTaskOnlyInTheInstalledCopyWithoutNoUpdate) {
    {
        RunHarness h(true);
        h.go({"--no-update"});
        EXPECT_FALSE(h.rt.updaterStarted);
    }
    {
        RunHarness h(false);  // portable
        h.go();
        EXPECT_FALSE(h.rt.updaterStarted);
        // A portable copy must not write the uninstall entry, whose version only the installed
        // copy refreshes.
        EXPECT_EQ(std::count(h.p.events.begin(), h.p.events.end(), "run reg add"), 0);
    }
}

// No case here may start a second server. A current launcher on the port gets a new window whether
// or not the lock is free, so the ping decides and not the lock. An older launcher or a foreign
// program ends the run with a message and status 1. If the lock is held but nothing answers, the
// run sleeps once for 2 seconds and returns without a window or a message.
TEST(Run, SecondStartOutcomes) {
    struct Case {
        const char* name;
        bool lockFree;
        int http;  // 0 nothing, 1 ours current, 2 ours old, 3 foreign
        bool tcp;
        int status;  // -1 returned
        std::string message;
        bool window, slept;
    } cases[] = {
        {"current launcher serves", false, 1, false, -1, "", true, false},
        {"current launcher serves, lock free", true, 1, false, -1, "", true, false},
        {"older launcher", false, 2, false, 1,
         "The older Tarnvesh launcher is still running.\n\nClose its window (or restart the computer), then open the app again.",
         false, false},
        {"foreign HTTP server", true, 3, false, 1, "Port 8080 is being used by another program. Close it and try again.",
         false, false},
        {"TCP-only listener", true, 0, true, 1, "Port 8080 is being used by another program. Close it and try again.",
         false, false},
        {"lock held, nothing listening yet", false, 0, false, -1, "", false, true},
    };
    for (const auto& c : cases) {
        RunHarness h;
        h.p.lockFree = c.lockFree;
        h.p.tcpAnswers = c.tcp;
        h.p.onGet = [&](const std::string&, std::size_t) {
            if (c.http == 1) return pingReply("QVX-OK", true);
            if (c.http == 2) return pingReply("QVX-OK", false);
            if (c.http == 3) return pingReply("nginx", false);
            HttpReply r;
            r.error = "refused";
            return r;
        };
        EXPECT_EQ(h.go(), c.status) << c.name;
        EXPECT_EQ(h.messages(), c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message}) << c.name;
        EXPECT_EQ(h.p.started.size(), c.window ? 1u : 0u) << c.name;
        EXPECT_EQ(h.p.sleeps, c.slept ? std::vector<long long>{2000} : std::vector<long long>{}) << c.name;
        EXPECT_EQ(std::count(h.p.events.begin(), h.p.events.end(), "listen"), 0) << c.name;
        // The browser started here is not waited for; this start returns while the other launcher
        // goes on serving.
        EXPECT_EQ(h.p.waited, 0) << c.name;
    }
}

TEST(Run, Failures) {
    {
        RunHarness h;
        h.p.files.erase("C:\\PF\\Google\\Chrome\\Application\\chrome.exe");
        EXPECT_EQ(h.go(), 1);
        // With no box recorded, at(0) throws and fails the test instead of reading past the end.
        EXPECT_EQ(h.messages().at(0),
                  "Google Chrome was not found. Please install Chrome (https://www.google.com/chrome/) and try again.");
    }
    {
        RunHarness h;
        h.p.listenFails = true;
        EXPECT_EQ(h.go(), 1);
        EXPECT_EQ(h.messages().at(0), "The app could not start its local server: bind: address already in use");
    }
    {
        RunHarness h;
        h.p.startError = "file not found";
        EXPECT_EQ(h.go(), 1);
        EXPECT_EQ(h.messages().at(0), "The browser could not be opened: file not found");
        // The log gets the text of the box, with "error: " in front.
        EXPECT_EQ(h.p.logLines.back(), "2024/01/05 09:03:07 error: The browser could not be opened: file not found");
    }
}

TEST(Run, EdgeIsLoggedBeforeTheWindowOpens) {
    RunHarness h;
    h.p.files.erase("C:\\PF\\Google\\Chrome\\Application\\chrome.exe");
    h.p.file("C:\\PF\\Microsoft\\Edge\\Application\\msedge.exe");
    EXPECT_EQ(h.go(), -1);
    // With exactly two lines, size() - 2 is 0, so the note about Edge is the first line logged.
    ASSERT_EQ(h.p.logLines.size(), 2u);
    EXPECT_EQ(h.p.logLines[h.p.logLines.size() - 2], "2024/01/05 09:03:07 Chrome not found; using Microsoft Edge");
    EXPECT_EQ(h.p.started.at(0).program, "C:\\PF\\Microsoft\\Edge\\Application\\msedge.exe");
}
