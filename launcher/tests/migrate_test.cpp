/*
 * Runs copyDir and migrate on a fake Windows machine whose files are held in memory, plus one run
 * of copyDir on the real disk. The migrate tests start from the files oldProfile places under the
 * download folder, and the table cases then alter that machine before the call. What was written,
 * asked and logged is read back from the fake's file map, event list, message boxes and log lines.
 * The last test goes through installDecision instead, to show that the copy comes before the
 * installed program is started.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "install.hpp"
#include "win_machine.hpp"

using namespace vq;
using namespace vq::test;

namespace {

// migrate is given the parent of this folder, so it has to append ChromeProfile to the download
// folder itself.
const std::string kOld = "C:\\Users\\Ann\\Downloads\\ChromeProfile";
const std::string kNew = "C:\\Users\\Ann\\AppData\\Local\\Velquora\\ChromeProfile";

// Three of these files must be copied: Local State, Preferences and the IndexedDB file. The other
// six must be left behind. The lock file appears in upper and lower case and at two depths, so the
// name has to match whatever its case or level.
void oldProfile(FakePlatform& p) {
    p.file(kOld + "\\Local State", "{}");
    p.file(kOld + "\\Default\\Preferences", "prefs");
    p.file(kOld + "\\Default\\IndexedDB\\db", "library");
    p.file(kOld + "\\Default\\Cache\\c1", "cache");
    p.file(kOld + "\\Default\\Code Cache\\js\\c2", "cache");
    p.file(kOld + "\\GPUCache\\c3", "cache");
    p.file(kOld + "\\Crashpad\\report", "crash");
    p.file(kOld + "\\LOCKFILE", "");
    p.file(kOld + "\\Default\\lockfile", "");
}

}  // namespace

TEST(CopyDir, SkipsCachesLocksLinksAndUnreadableFiles) {
    FakePlatform p;
    oldProfile(p);
    p.file(kOld + "\\Default\\locked.ldb", "busy");
    // An unreadable source file is skipped and copyDir still returns an empty string. A failed
    // write is different: it ends the copy with an error, as the "copy fails" case of migrate
    // shows.
    p.files[kOld + "\\Default\\locked.ldb"].unreadable = true;
    p.file(kOld + "\\link");
    p.files[kOld + "\\link"].link = true;
    ASSERT_EQ(copyDir(p, kOld, kNew), "");
    std::vector<std::string> copied;
    // This list has the order of the file map, not the order of the writes; the next test takes
    // that from the events.
    for (const auto& [path, node] : p.files)
        if (startsWith(path, kNew + "\\") && !node.dir) copied.push_back(path.substr(kNew.size() + 1));
    EXPECT_EQ(copied, (std::vector<std::string>{"Default\\IndexedDB\\db", "Default\\Preferences", "Local State"}));
    EXPECT_EQ(p.content(kNew + "\\Default\\IndexedDB\\db"), "library");
    EXPECT_TRUE(p.has(kOld + "\\LOCKFILE"));  // the source is only read
}

TEST(CopyDir, WalksInLexicalOrder) {
    FakePlatform p;
    // Upper case sorts before lower case, so A and C come before a and b. Folder a is walked in
    // its own place, between C and b, with y before z.
    for (const char* n : {"b", "A", "a\\z", "a\\y", "C"}) p.file(kOld + "\\" + n, n);
    ASSERT_EQ(copyDir(p, kOld, kNew), "");
    std::vector<std::string> writes;
    // Cuts "write " (6 letters), the target folder and one backslash, so that a write to the
    // target's a\y leaves just a\y.
    for (const auto& e : p.events)
        if (startsWith(e, "write ")) writes.push_back(e.substr(6 + kNew.size() + 1));
    EXPECT_EQ(writes, (std::vector<std::string>{"A", "C", "a\\y", "a\\z", "b"}));
}

TEST(CopyDir, RealFilesOnDisk) {
    auto sys = makeSystemPlatform();
    namespace fs = std::filesystem;
    fs::path root = fs::temp_directory_path() / "vq-copydir-test";
    // A failed ASSERT leaves the test before the cleanup at its end, so files of an earlier run
    // may still be here.
    fs::remove_all(root);
    fs::create_directories(root / "src" / "Default" / "cache");
    fs::create_directories(root / "src" / "Default" / "Local Storage");
    std::ofstream(root / "src" / "Local State") << "{}";
    std::ofstream(root / "src" / "Default" / "cache" / "x") << "c";
    std::ofstream(root / "src" / "Default" / "Local Storage" / "leveldb") << "data";
    std::ofstream(root / "src" / "Default" / "LockFile") << "";
    ASSERT_EQ(copyDir(*sys, (root / "src").string(), (root / "dst").string()), "");
    EXPECT_TRUE(fs::exists(root / "dst" / "Local State"));
    EXPECT_TRUE(fs::exists(root / "dst" / "Default" / "Local Storage" / "leveldb"));
    EXPECT_FALSE(fs::exists(root / "dst" / "Default" / "cache"));
    EXPECT_FALSE(fs::exists(root / "dst" / "Default" / "LockFile"));
    fs::remove_all(root);
}

TEST(Migrate, QuestionsAndOutcomes) {
    const std::string question =
        "Found your library from the old launcher in:\n" + kOld +
        "\n\nCopy it into the installed app now? The old folder is left untouched.\n\n(Close the old Tarnvesh window first.)";
    struct Case {
        const char* name;
        // Runs after oldProfile, so it can remove seeded files as well as add new ones.
        std::function<void(WinMachine&)> setup;
        std::deque<int> answers;
        std::vector<std::string> boxes;
        bool copied;
    } cases[] = {
        {"copied", [](WinMachine&) {}, {kIdYes}, {question}, true},
        {"declined", [](WinMachine&) {}, {kIdNo}, {question}, false},
        {"profile already there", [](WinMachine& m) { m.p.file(kNew + "\\x"); }, {kIdYes}, {}, false},
        {"no Local State", [](WinMachine& m) { m.p.files.erase(kOld + "\\Local State"); }, {kIdYes}, {}, false},
        {"older launcher running",
         [](WinMachine& m) { m.p.onGet = [](const std::string&, std::size_t) { return reply(200, "QVX-OK"); }; },
         {kIdYes},
         {question, "The old launcher is still running. Close its window, then open the app again to copy your library."},
         false},
        {"current launcher running",
         [](WinMachine& m) {
             // The version header alone separates this case from the one before. Without it the
             // QVX-OK answer counts as an older launcher and stops the copy; with it the copy goes
             // on.
             m.p.onGet = [](const std::string&, std::size_t) { return reply(200, "QVX-OK", {{"x-qvx-launcher", "0.95.2"}}); };
         },
         {kIdYes}, {question}, true},
        {"copy fails",
         [](WinMachine& m) { m.p.failCopyTo[kNew + "\\Default\\Preferences"] = "open Preferences: disk full"; },
         {kIdYes},
         {question, "Your library could not be copied: open Preferences: disk full\n\nNothing was changed. You can try "
                    "again by opening the downloaded file again."},
         false},
    };
    for (const auto& c : cases) {
        WinMachine m;
        oldProfile(m.p);
        c.setup(m);
        m.p.answers = c.answers;
        Ctx& ctx = m.ctx();
        migrate(ctx, "C:\\Users\\Ann\\Downloads");
        EXPECT_EQ(m.messages(), c.boxes) << c.name;
        EXPECT_EQ(m.p.content(kNew + "\\Default\\IndexedDB\\db") == "library", c.copied) << c.name;
        if (c.copied) {
            EXPECT_EQ(m.p.logLines.back(), "2024/01/05 09:03:07 profile copied from " + kOld) << c.name;
        }
        if (std::string(c.name) == "copy fails") {
            // IndexedDB sorts before Preferences, so one file has already been written when the
            // copy fails. This shows that it is taken away again.
            EXPECT_FALSE(m.p.has(kNew)) << "the partial profile is removed";
            EXPECT_EQ(m.p.boxes.back().style & 0xffff, 16u);
        }
    }
    WinMachine none;
    migrate(none.ctx(), "");
    EXPECT_TRUE(none.p.boxes.empty());
}

TEST(Migrate, RunsBeforeHandingOverToAnExistingInstall) {
    WinMachine m;
    m.installed("0.95.2", "program bytes");
    oldProfile(m.p);
    m.p.answers = {kIdYes};
    installDecision(m.ctx());
    EXPECT_EQ(m.p.content(kNew + "\\Default\\IndexedDB\\db"), "library");
    auto copied = std::find(m.p.events.begin(), m.p.events.end(), "write " + kNew + "\\Local State");
    auto started = std::find(m.p.events.begin(), m.p.events.end(), std::string("start ") + WinMachine::kInstalledExe);
    // If the write never happened, copied is end(), which is not less than started, so the check
    // fails then too.
    EXPECT_LT(copied, started);
}
