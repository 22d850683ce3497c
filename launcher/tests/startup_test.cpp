/*
 * Checks how the launcher starts: argument parsing, choice of folders, the entry function, logging
 * and fatal errors. The tests up to the log-file one run on an in-memory fake platform: they set
 * its environment, program path, files or failure switches, call a launcher function, then compare
 * the result with what the fake recorded as output, log lines and message boxes. The last test
 * takes the real platform instead and lets eight threads write to one log in a temporary folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "fake_platform.hpp"
#include "run.hpp"

using namespace vq;
using namespace vq::test;

// Options match as whole, case-sensitive words at any position, and unknown words are dropped. The
// word after --html becomes its value whatever it is, yet still counts as an option: {"--html",
// "--serve-only"} sets both the path and serveOnly. Only --html with its value and --no-update are
// forwarded, and a --no-update used as the value is forwarded once, not twice.
TEST(CommandLine, OptionsAnywhereExactAndLastHtmlWins) {
    struct Case {
        std::vector<std::string> args;
        bool version, serve, uninstall, noUpdate;
        std::string html;
        std::vector<std::string> forwarded;
    } cases[] = {
        {{}, false, false, false, false, "", {}},
        {{"x", "--serve-only", "y"}, false, true, false, false, "", {}},
        {{"--uninstall", "--version"}, true, false, true, false, "", {}},
        {{"--Version", "-version", "--serve-only=1"}, false, false, false, false, "", {}},
        {{"--html"}, false, false, false, false, "", {"--html"}},
        {{"--html", "a.html", "--no-update", "--html", "b.html"}, false, false, false, true, "b.html",
         {"--html", "a.html", "--no-update", "--html", "b.html"}},
        {{"--html", "--serve-only"}, false, true, false, false, "--serve-only", {"--html", "--serve-only"}},
        {{"--html", "--no-update", "--x"}, false, false, false, true, "--no-update", {"--html", "--no-update"}},
    };
    for (const auto& c : cases) {
        Options o = parseArgs(c.args);
        EXPECT_EQ(o.version, c.version);
        EXPECT_EQ(o.serveOnly, c.serve);
        EXPECT_EQ(o.uninstall, c.uninstall);
        EXPECT_EQ(o.noUpdate, c.noUpdate);
        EXPECT_EQ(o.htmlPath, c.html);
        EXPECT_EQ(o.forwarded, c.forwarded);
    }
}

TEST(Folders, WindowsDataInstallAndOldName) {
    FakePlatform p(OsKind::Windows);
    p.envs = {{"LOCALAPPDATA", "C:\\L"}, {"USERPROFILE", "C:\\Users\\Ann"}};
    EXPECT_EQ(defaultDataDir(p), "C:\\L\\Velquora");
    EXPECT_EQ(installDir(p), "C:\\L\\Programs\\Velquora");
    EXPECT_EQ(installedExe(p), "C:\\L\\Programs\\Velquora\\Velquora.exe");
    // Both names now exist under C:\L, and the old one still wins, so existing data stays in use.
    p.dir("C:\\L\\Velquora");
    p.file("C:\\L\\Tarnvesh");  // a file of the old name counts too
    EXPECT_EQ(defaultDataDir(p), "C:\\L\\Tarnvesh");
    // The install folder does not follow the old name; only the data folder does.
    EXPECT_EQ(installDir(p), "C:\\L\\Programs\\Velquora");
    // Without LOCALAPPDATA the base is built from USERPROFILE. Nothing of the old name exists
    // there, so the result returns to the new name.
    p.envs.erase("LOCALAPPDATA");
    EXPECT_EQ(defaultDataDir(p), "C:\\Users\\Ann\\AppData\\Local\\Velquora");
}

TEST(Folders, PosixStandIn) {
    FakePlatform p(OsKind::Posix);
    // LOCALAPPDATA beats XDG_DATA_HOME, which beats HOME. A relative XDG_DATA_HOME is ignored, so
    // "relative" gives the same folder as no value.
    struct Case {
        std::map<std::string, std::string> env;
        std::string data;
    } cases[] = {
        {{{"HOME", "/home/a"}}, "/home/a/.local/share/Velquora"},
        {{{"HOME", "/home/a"}, {"XDG_DATA_HOME", "/xdg"}}, "/xdg/Velquora"},
        {{{"HOME", "/home/a"}, {"XDG_DATA_HOME", "relative"}}, "/home/a/.local/share/Velquora"},
        {{{"HOME", "/home/a"}, {"XDG_DATA_HOME", "/xdg"}, {"LOCALAPPDATA", "/lad"}}, "/lad/Velquora"},
    };
    for (const auto& c : cases) {
        p.envs = c.env;
        EXPECT_EQ(defaultDataDir(p), c.data);
    }
    // Depends on the environment left by the last case, where LOCALAPPDATA is /lad.
    EXPECT_EQ(installedExe(p), "/lad/Programs/Velquora/velquora");
}

TEST(Folders, InstalledCopyIgnoresCaseAndUncleanPaths) {
    FakePlatform p(OsKind::Windows);
    p.envs = {{"LOCALAPPDATA", "C:\\L"}};
    p.exe = "c:\\l\\programs\\VELQUORA\\.\\velquora.EXE";
    EXPECT_TRUE(isInstalledCopy(p));
    // The installed path is only a prefix of this one, so the whole path has to match.
    p.exe = "C:\\L\\Programs\\Velquora\\Velquora.exe.new";
    EXPECT_FALSE(isInstalledCopy(p));
}

TEST(Folders, PosixInstalledCopyBehindALinkedHome) {
    struct LinkedHome : FakePlatform {
        LinkedHome() : FakePlatform(OsKind::Posix) {}
        // Stands for a /home that is a link into /data. A path already under /data comes back
        // unchanged, so both sides of the comparison meet at /data/home/ann only if the expected
        // install path is resolved too.
        std::string resolveLinks(const std::string& path) override {
            return startsWith(path, "/home/") ? "/data" + path : path;
        }
    } p;
    p.envs = {{"HOME", "/home/ann"}};
    p.exe = "/data/home/ann/.local/share/Programs/Velquora/velquora";  // as the system reports it
    EXPECT_TRUE(isInstalledCopy(p));
    p.exe = "/data/home/ann/Downloads/velquora";
    EXPECT_FALSE(isInstalledCopy(p));
}

TEST(StartValues, PortableKeepsProfileBesideProgramAndServesPageFileThere) {
    Harness h;
    h.p.file("C:\\Users\\Ann\\Downloads\\portable.txt");
    h.p.file("C:\\Users\\Ann\\Downloads\\TarnveshTest.html", "<p>beside</p>");
    Values v = startValues(h.p, "");
    EXPECT_TRUE(v.portable);
    EXPECT_EQ(v.profileDir, "C:\\Users\\Ann\\Downloads\\ChromeProfile");
    // Portable mode moves only the browser profile; the data folder stays under the user's local
    // folder.
    EXPECT_EQ(v.dataDir, "C:\\Users\\Ann\\AppData\\Local\\Velquora");
    EXPECT_EQ(v.htmlPath, "C:\\Users\\Ann\\Downloads\\TarnveshTest.html");
    EXPECT_EQ(startValues(h.p, "D:\\mine.html").htmlPath, "D:\\mine.html");

    // The page file is still there after this, so the empty htmlPath below shows that it is picked
    // up only in portable mode.
    h.p.files.erase("C:\\Users\\Ann\\Downloads\\portable.txt");
    v = startValues(h.p, "");
    EXPECT_FALSE(v.portable);
    EXPECT_EQ(v.profileDir, "C:\\Users\\Ann\\AppData\\Local\\Velquora\\ChromeProfile");
    EXPECT_EQ(v.htmlPath, "");
}

TEST(Entry, VersionPrintsOnlyTheVersionAndTouchesNothing) {
    Harness h;
    auto before = h.p.files;
    // --version wins over --serve-only wherever it stands, and returns before anything is logged
    // or written.
    EXPECT_EQ(launcherMain(h.p, {"--serve-only", "--version", "--html", "x"}, nullptr), 0);
    EXPECT_EQ(h.p.out, "0.95.2\n");
    EXPECT_EQ(h.p.files.size(), before.size());
    EXPECT_TRUE(h.p.logLines.empty());
}

TEST(Entry, ServeOnlyListenErrorGoesToStandardErrorWithStatusOne) {
    Harness h;
    h.p.listenFails = true;
    // --serve-only wins over --uninstall. The data folder and the start line come before the
    // attempt to listen, so both exist although it fails, and the error goes to the console
    // without a message box.
    EXPECT_EQ(launcherMain(h.p, {"--serve-only", "--uninstall"}, nullptr), 1);
    EXPECT_EQ(h.p.err, "bind: address already in use\n");
    EXPECT_EQ(h.p.out, "");
    EXPECT_TRUE(h.p.has("C:\\Users\\Ann\\AppData\\Local\\Velquora"));
    ASSERT_EQ(h.p.logLines.size(), 1u);
    EXPECT_EQ(h.p.logLines[0], "2024/01/05 09:03:07 start Velquora v0.95.2 portable=false exe=C:\\Users\\Ann\\Downloads\\Velquora.exe");
    EXPECT_TRUE(h.p.boxes.empty());
}

TEST(Log, FallsBackToStandardError) {
    Harness h;
    h.p.logOpenFails = true;
    Ctx& c = h.ctx();
    c.log.line("hello");
    EXPECT_EQ(h.p.err, "2024/01/05 09:03:07 hello\n");
}

TEST(Fail, LogsShowsErrorBoxAndExitsOne) {
    Harness h;
    Ctx& c = h.ctx();
    // The fake turns the process exit into a thrown FakeExit, which lets the test go on and read
    // the status. Reaching FAIL() would mean that fail came back to its caller.
    try {
        fail(c, "It broke.");
        FAIL() << "fail returned";
    } catch (const FakeExit& e) {
        EXPECT_EQ(e.status, 1);
    }
    ASSERT_EQ(h.p.boxes.size(), 1u);
    EXPECT_EQ(h.p.boxes[0].text, "It broke.");
    EXPECT_EQ(h.p.boxes[0].caption, "Velquora");
    EXPECT_EQ(h.p.boxes[0].style, 16u | 0x10000u | 0x40000u);
    EXPECT_EQ(h.p.logLines.back(), "2024/01/05 09:03:07 error: It broke.");
}

// The real log file: created 0644, appended, and every line whole while threads write.
TEST(Log, RealFileWholeLinesFromManyThreads) {
    auto sys = makeSystemPlatform();
    // The seed can repeat between runs, so leftovers under this name are cleared before use.
    auto dir = std::filesystem::temp_directory_path() / ("vq-log-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "launcher.log").string();
    {
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the log opens. Binary mode keeps the line end one byte long on Windows too.
        std::ofstream(path, std::ios::binary) << "kept\n";
    }
    const std::string filler(300, 'x');
    {
        Log log(*sys);
        ASSERT_TRUE(log.open(path));
        std::vector<std::thread> ts;
        for (int t = 0; t < 8; ++t)
            ts.emplace_back([&, t] {
                for (int i = 0; i < 200; ++i) log.line("t" + std::to_string(t) + " " + filler);
            });
        // The threads hold the log by reference, so they must end before this scope destroys it.
        for (auto& t : ts) t.join();
    }
    std::ifstream in(path, std::ios::binary);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "kept");
    int n = 0;
    while (std::getline(in, line)) {
        ++n;
        // 19 characters of time, a space, a two-character tag such as "t7", a space and 300 of
        // filler make 323. Two writes mixed together would break this sum.
        ASSERT_EQ(line.size(), 19u + 1 + 2 + 1 + filler.size()) << line.substr(0, 60);
        EXPECT_EQ(line[4], '/');
        EXPECT_EQ(line[13], ':');
    }
    // 8 threads times 200 lines; a lower count means lost lines.
    EXPECT_EQ(n, 1600);
#ifndef _WIN32
    // The mode is applied only when the log creates the file, so the one made by the stream above
    // has to go first.
    std::filesystem::remove(path);
    Log fresh(*sys);
    ASSERT_TRUE(fresh.open(path));
    fresh.line("x");
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all, std::filesystem::perms(0644));
#endif
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}
