#include <gtest/gtest.h>

#include <cstring>

#include "install.hpp"
#include "win_machine.hpp"

using namespace vq;
using namespace vq::test;

namespace {

const std::string kInstallQuestion =
    "Install Velquora on this computer?\n\nYes: install it for your Windows user (no administrator needed), with Start "
    "menu and desktop shortcuts and automatic updates.\nNo: just open it this once, without installing.";
const std::string kInstalledNotice =
    "Velquora is installed. Next time, open it from the Start menu or the desktop shortcut.\n\nYou can delete the file "
    "you downloaded.";
// Shown after an update, where there is no downloaded file to speak of as there is after a first
// install.
const std::string kReadyNotice = "Velquora is ready. Next time, open it from the Start menu or the desktop shortcut.";

// Runs the decision; returns the fail status, or -1 with the decision in `d`.
int decide(WinMachine& m, Decision& d, std::vector<std::string> args = {}) {
    Ctx& c = m.ctx(args);
    // In the fake a fatal error throws FakeExit instead of ending the process, so the test can go
    // on and look at what was left behind. -1 means that no such exit happened.
    try {
        d = installDecision(c);
    } catch (const FakeExit& e) {
        return e.status;
    }
    return -1;
}

}  // namespace

TEST(InstallDecision, NothingInstalledAnswers) {
    struct Case {
        int answer;
        // The answer 0 is neither Yes, No nor Cancel and has to count as Cancelled, so that
        // nothing is installed without a clear Yes.
        Decision d;
    } cases[] = {{kIdNo, Decision::RunOnce}, {kIdCancel, Decision::Cancelled}, {0, Decision::Cancelled}};
    for (const auto& c : cases) {
        WinMachine m;
        m.p.answers = {c.answer};
        Decision d{};
        EXPECT_EQ(decide(m, d), -1);
        EXPECT_EQ(d, c.d);
        ASSERT_EQ(m.p.boxes.size(), 1u);
        EXPECT_EQ(m.p.boxes[0].text, kInstallQuestion);
        // The mask compares only the low 16 bits of the style, so flags above them can change
        // without breaking the test.
        EXPECT_EQ(m.p.boxes[0].style & 0xffff, 35u);
        // None of these answers may write the program file or start an installed copy. RunOnce
        // only tells the caller to carry on from the present file.
        EXPECT_FALSE(m.p.has(WinMachine::kInstalledExe));
        EXPECT_TRUE(m.p.started.empty());
    }
}

TEST(InstallDecision, FirstInstallWritesEverythingThenHandsOver) {
    WinMachine m;
    m.p.answers = {kIdYes};
    Decision d{};
    // The second "--html" has no value after it. It has to pass through unchanged, while
    // "--serve-only" must not reach the installed copy.
    ASSERT_EQ(decide(m, d, {"--html", "C:\\my page.html", "--serve-only", "--no-update", "--html"}), -1);
    EXPECT_EQ(d, Decision::HandedOver);
    EXPECT_EQ(m.p.content(WinMachine::kInstalledExe), "program bytes");
    EXPECT_EQ(m.p.content(std::string(WinMachine::kInstallDir) + "\\version.txt"), "0.95.2");

    const std::string exe = WinMachine::kInstalledExe, dir = WinMachine::kInstallDir;
    using V = std::vector<std::string>;
    // The order counts, as the whole list is compared. The program path is quoted only in
    // UninstallString, where arguments follow it. EstimatedSize is in kilobytes, and the fake
    // program of 13 bytes comes to 0.
    const std::vector<V> expected = {
        V{"add", kUninstallKey, "/v", "DisplayName", "/t", "REG_SZ", "/d", "Velquora", "/f"},
        V{"add", kUninstallKey, "/v", "DisplayVersion", "/t", "REG_SZ", "/d", "0.95.2", "/f"},
        V{"add", kUninstallKey, "/v", "Publisher", "/t", "REG_SZ", "/d", "Ostrevin", "/f"},
        V{"add", kUninstallKey, "/v", "DisplayIcon", "/t", "REG_SZ", "/d", exe, "/f"},
        V{"add", kUninstallKey, "/v", "InstallLocation", "/t", "REG_SZ", "/d", dir, "/f"},
        V{"add", kUninstallKey, "/v", "UninstallString", "/t", "REG_SZ", "/d", "\"" + exe + "\" --uninstall", "/f"},
        V{"add", kUninstallKey, "/v", "NoModify", "/t", "REG_DWORD", "/d", "1", "/f"},
        V{"add", kUninstallKey, "/v", "NoRepair", "/t", "REG_DWORD", "/d", "1", "/f"},
        V{"add", kUninstallKey, "/v", "EstimatedSize", "/t", "REG_DWORD", "/d", "0", "/f"},
    };
    EXPECT_EQ(m.regAdds(), expected);
    // Installing may run these two tools and no others.
    for (const auto& c : m.p.ran) EXPECT_TRUE(c.program == "reg" || c.program == "powershell") << c.program;

    ASSERT_EQ(m.p.started.size(), 1u);
    EXPECT_EQ(m.p.started[0].program, exe);
    EXPECT_EQ(m.p.started[0].workDir, dir);
    // Compared with the arguments given above, only "--serve-only" is gone. Order and the repeated
    // option are kept.
    EXPECT_EQ(m.p.started[0].args, (V{"--html", "C:\\my page.html", "--no-update", "--html"}));
    EXPECT_EQ(m.messages(), (V{kInstallQuestion, kInstalledNotice}));
    // The notice comes only after the installed copy was started.
    auto start = std::find(m.p.events.begin(), m.p.events.end(), "start " + exe);
    // The search begins at the start event and must find a box as the very last event. If either
    // event is missing, the search ends at end() and the check fails.
    EXPECT_EQ(std::find(start, m.p.events.end(), "box"), m.p.events.end() - 1);
    EXPECT_EQ(m.p.logLines.back(),
              "2024/01/05 09:03:07 installed v0.95.2 to " + dir + " (shortcuts and Settings > Apps entry checked)");
}

TEST(InstallDecision, ExistingInstallQuestions) {
    // Each case is an installed state and the question it must lead to. Versions compare by
    // number, part by part: 0.95.10 is newer than 0.95.2 although it sorts first as text. "1.0"
    // does not parse as a version, so it is offered an update like an older one. With equal
    // versions the bytes decide, and only when those match too are missing shortcuts asked about.
    struct Case {
        const char* name;
        std::string version, bytes;
        bool shortcuts;
        std::string question;  // empty: no question
        unsigned style;
    } cases[] = {
        {"same version and bytes", "0.95.2", "program bytes", true, "", 0},
        {"version file with white space", " 0.95.2\r\n", "program bytes", true, "", 0},
        {"different build", "0.95.2", "other bytes", true,
         "A different build of Velquora 0.95.2 is installed.\n\nReplace it with this file?\n\nYour library is kept.", 36},
        {"missing shortcut", "0.95.2", "program bytes", false,
         "The installed Velquora is missing its shortcuts or its Settings > Apps entry.\n\nRepair it now?", 36},
        {"empty version file", "", "program bytes", true,
         "Replace the installed Velquora with version 0.95.2 from this file?\n\nYour library is kept.", 36},
        {"older version", "0.90.1", "old", true,
         "Update the installed Velquora from version 0.90.1 to 0.95.2?\n\nYour library is kept.", 36},
        {"unparseable version", "1.0", "old", true,
         "Update the installed Velquora from version 1.0 to 0.95.2?\n\nYour library is kept.", 36},
        {"newer version", "0.95.10", "new", true,
         "A newer Velquora (version 0.95.10) is already installed.\n\nReplace it with the older version 0.95.2 from this "
         "file?\n\nYour library is kept.",
         292},
    };
    for (const auto& c : cases) {
        WinMachine m;
        // No answers are queued in this test, so a question gets the fake's default answer, No.
        m.installed(c.version, c.bytes, c.shortcuts);
        Decision d{};
        ASSERT_EQ(decide(m, d, {"--no-update"}), -1) << c.name;
        EXPECT_EQ(d, Decision::HandedOver) << c.name;
        // When version, bytes and shortcuts all match there is nothing to ask, and the installed
        // copy is started straight away.
        if (c.question.empty()) {
            EXPECT_TRUE(m.p.boxes.empty()) << c.name;
        } else {
            ASSERT_EQ(m.p.boxes.size(), 1u) << c.name;
            EXPECT_EQ(m.p.boxes[0].text, c.question) << c.name;
            // The question about going back to an older version has a style of its own, 292 where
            // the others have 36.
            EXPECT_EQ(m.p.boxes[0].style & 0xffff, c.style) << c.name;
        }
        // Answered No (the default): nothing changes and the installed copy starts.
        EXPECT_EQ(m.p.content(WinMachine::kInstalledExe), c.bytes) << c.name;
        EXPECT_TRUE(m.regAdds().empty()) << c.name;
        ASSERT_EQ(m.p.started.size(), 1u) << c.name;
        EXPECT_EQ(m.p.started[0].args, std::vector<std::string>{"--no-update"}) << c.name;
    }
}

TEST(InstallDecision, MissingVersionFileAsksReplace) {
    WinMachine m;
    m.installed("0.95.2", "program bytes");
    // The installed bytes equal this file's, yet the question still comes: without a version the
    // match of the bytes is not enough. A missing file is treated like an empty one.
    m.p.files.erase(std::string(WinMachine::kInstallDir) + "\\version.txt");
    Decision d{};
    decide(m, d);
    ASSERT_EQ(m.p.boxes.size(), 1u);
    EXPECT_EQ(m.p.boxes[0].text, "Replace the installed Velquora with version 0.95.2 from this file?\n\nYour library is kept.");
}

// Windows does not let a running program file be overwritten but does let it be renamed. So the
// old program moves to ".old", the new one is written as ".new" and then takes the free name,
// which leaves no ".new" behind.
TEST(InstallDecision, YesReplacesTheRunningProgramFileByRenaming) {
    WinMachine m;
    m.installed("0.90.1", "old");
    m.p.answers = {kIdYes};
    Decision d{};
    ASSERT_EQ(decide(m, d), -1);
    const std::string exe = WinMachine::kInstalledExe;
    EXPECT_EQ(m.p.content(exe), "program bytes");
    EXPECT_EQ(m.p.content(exe + ".old"), "old");
    EXPECT_FALSE(m.p.has(exe + ".new"));
    EXPECT_EQ(m.p.content(std::string(WinMachine::kInstallDir) + "\\version.txt"), "0.95.2");
    EXPECT_EQ(m.messages().back(), kReadyNotice);
    EXPECT_EQ(m.p.started.size(), 1u);
}

TEST(InstallDecision, YesWhileTheAppRunsChangesNothing) {
    WinMachine m;
    m.installed("0.90.1", "old");
    m.appRunning = true;
    m.p.answers = {kIdYes};
    Decision d{};
    // Status 1 is the fatal exit caught by decide(), so `d` says nothing here.
    EXPECT_EQ(decide(m, d), 1);
    EXPECT_EQ(m.messages().back(), "Please close Velquora first, then open this file again.");
    EXPECT_EQ(m.p.boxes.back().style & 0xffff, 16u);
    // The old program must be untouched: the check for a running app has to come before any file
    // is changed.
    EXPECT_EQ(m.p.content(WinMachine::kInstalledExe), "old");
    EXPECT_TRUE(m.p.started.empty());
}

// A failed step ends the launcher with one message: what was being done, the cause, and where the
// log is. "The app" becomes "The update" when something was already installed. Exit status and
// error text are joined by a space, which stays when the text is empty, hence "exit status 1 " in
// the shortcut case.
TEST(InstallDecision, InstallErrorsFailWithTheLogPath) {
    const std::string logHint = "\n\nDetails are in C:\\Users\\Ann\\AppData\\Local\\Velquora\\launcher.log";
    struct Case {
        const char* name;
        std::function<void(WinMachine&)> setup;
        bool existing;
        std::string message;
    } cases[] = {
        {"program write fails",
         [](WinMachine& m) { m.p.failWrite[WinMachine::kInstalledExe] = "open Velquora.exe: access denied"; }, false,
         "The app could not be installed: open Velquora.exe: access denied" + logHint},
        {"shortcut script fails", [](WinMachine& m) { m.psFails = true; }, false,
         "The app could not be installed: shortcuts: exit status 1 " + logHint},
        {"uninstall entry fails", [](WinMachine& m) { m.regFails = true; }, false,
         "The app could not be installed: Settings > Apps entry: exit status 1 ERROR: Access is denied." + logHint},
        {"update cannot swap", [](WinMachine& m) { m.p.failRename[WinMachine::kInstalledExe] = "rename: in use"; }, true,
         "The update could not be installed: rename: in use" + logHint},
    };
    for (const auto& c : cases) {
        WinMachine m;
        // The old install is laid down before the failure is switched on, so the failure hits only
        // the launcher's own steps.
        if (c.existing) m.installed("0.90.1", "old");
        c.setup(m);
        m.p.answers = {kIdYes};
        Decision d{};
        EXPECT_EQ(decide(m, d), 1) << c.name;
        EXPECT_EQ(m.messages().back(), c.message) << c.name;
        // After a failed install nothing may be started, not even an older copy that still works.
        EXPECT_TRUE(m.p.started.empty()) << c.name;
    }
}

TEST(InstallProblems, ListedInOrderAndLogged) {
    WinMachine m;
    Ctx& c = m.ctx();
    // With the program file missing this is the only problem named, although the shortcuts and the
    // entry are missing as well.
    EXPECT_EQ(installProblems(c), "the installed program file is missing");
    // The last two arguments leave out the shortcuts and the uninstall entry. The program file is
    // there now, so the list goes on to those.
    m.installed("0.95.2", "x", false, false);
    const std::string expected = std::string("missing Settings > Apps entry; missing shortcut ") + WinMachine::kPrograms +
                                 "\\Velquora.lnk; missing shortcut " + WinMachine::kDesktop + "\\Velquora.lnk";
    EXPECT_EQ(installProblems(c), expected);
    EXPECT_EQ(m.p.logLines.back(), "2024/01/05 09:03:07 install check: " + expected);
    EXPECT_EQ(m.p.ran[0].args, (std::vector<std::string>{"query", kUninstallKey, "/v", "UninstallString"}));
    // The first line appears twice because powershellOut puts it before every script and this
    // script brings its own.
    EXPECT_EQ(m.scripts.at(0),
              "$ProgressPreference='SilentlyContinue'\n$ProgressPreference='SilentlyContinue'\n"
              "Write-Output ('DESKTOP=' + [Environment]::GetFolderPath('Desktop'))\n"
              "Write-Output ('PROGRAMS=' + [Environment]::GetFolderPath('Programs'))");
}

// When the folders cannot be learned, no shortcut may be called missing, or a sound install would
// be offered a repair. The first case has a desktop but no programs folder, and one missing folder
// is enough to skip the check. "<nil>" is printed where the command itself did not fail.
TEST(InstallProblems, UnknownShortcutFoldersAreNotChecked) {
    struct Case {
        bool fails;
        std::string out, logged;
    } cases[] = {
        {false, "DESKTOP=C:\\D\r\n", "could not find the shortcut folders (<nil>); shortcuts not checked"},
        {true, "", "could not find the shortcut folders (exit status 1); shortcuts not checked"},
    };
    for (const auto& c : cases) {
        WinMachine m;
        // The shortcuts really are missing here and the uninstall entry is present, so an empty
        // result proves that the shortcuts were skipped.
        m.installed("0.95.2", "x", false, true);
        m.p.onRun = [&](const Command& cmd) {
            // Registry calls still go to the fake machine's own tool, so the check of the
            // uninstall entry passes and only PowerShell is replaced.
            if (cmd.program == "reg") return m.tool(cmd);
            ProcResult r;
            r.exitCode = c.fails ? 1 : 0;
            r.out = c.out;
            return r;
        };
        EXPECT_EQ(installProblems(m.ctx()), "");
        EXPECT_EQ(m.p.logLines.back(), "2024/01/05 09:03:07 install check: " + c.logged);
    }
}

TEST(PowerShell, EncodedLoggedAndTrimmed) {
    Harness h;
    Ctx& c = h.ctx();
    h.p.onRun = [](const Command&) {
        ProcResult r;
        r.exitCode = 3;
        r.out = "  partial\n";
        // 700 characters, more than the log line keeps. The line breaks around them are trimmed
        // first, so the log ends up with exactly 600 of them.
        r.err = "\n" + std::string(700, 'e') + "\n";
        return r;
    };
    PsResult r = powershellOut(c, "Write-Output 'é'");
    // The trimmed output is returned even though the command failed. Callers must look at `error`
    // to tell the two apart.
    EXPECT_EQ(r.out, "partial");
    EXPECT_EQ(r.error, "exit status 3");
    const Command& cmd = h.p.ran.at(0);
    EXPECT_EQ(cmd.program, "powershell");
    ASSERT_EQ(cmd.args.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(cmd.args.begin(), cmd.args.end() - 1),
              (std::vector<std::string>{"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-EncodedCommand"}));
    // -EncodedCommand takes base64 of UTF-16LE text. That spares the script any command line
    // quoting and keeps letters such as é intact.
    EXPECT_EQ(cmd.args[5], base64(utf16le("$ProgressPreference='SilentlyContinue'\nWrite-Output 'é'")));
    EXPECT_EQ(h.p.logLines.back(),
              "2024/01/05 09:03:07 powershell: exit status 3 stdout=\"partial\" stderr=\"" + std::string(600, 'e') + "\"");
}

// Inside a single-quoted PowerShell string a quote is written twice, so O'Neil must come out as
// O''Neil in each path. The script first removes shortcuts under the other name, where a missing
// one is no error. 'Stop' makes a failure to create the new ones fail the whole script.
TEST(PowerShell, ShortcutScriptQuotesPaths) {
    EXPECT_EQ(
        shortcutScript("C:\\Users\\O'Neil\\Programs\\Velquora\\Velquora.exe", "C:\\Users\\O'Neil\\Programs\\Velquora"),
        "$ProgressPreference='SilentlyContinue'; $ErrorActionPreference='Stop'\n"
        "foreach ($p in @((Join-Path ([Environment]::GetFolderPath('Programs')) 'Tarnvesh.lnk'), (Join-Path "
        "([Environment]::GetFolderPath('Desktop')) 'Tarnvesh.lnk'))) { Remove-Item -LiteralPath $p -Force -ErrorAction "
        "SilentlyContinue }\n"
        "$w = New-Object -ComObject WScript.Shell\n"
        "foreach ($p in @((Join-Path ([Environment]::GetFolderPath('Programs')) 'Velquora.lnk'), (Join-Path "
        "([Environment]::GetFolderPath('Desktop')) 'Velquora.lnk'))) {\n"
        "  $s = $w.CreateShortcut($p); $s.TargetPath = 'C:\\Users\\O''Neil\\Programs\\Velquora\\Velquora.exe'; "
        "$s.WorkingDirectory = 'C:\\Users\\O''Neil\\Programs\\Velquora'; $s.IconLocation = "
        "'C:\\Users\\O''Neil\\Programs\\Velquora\\Velquora.exe,0'; $s.Description = 'Velquora'; $s.Save()\n"
        "  Write-Output ('LNK=' + $p)\n"
        "}");
}

// Lines may come in any order with other output between them. Blanks around the line and the value
// are trimmed, names must be in capitals, and the last of several lines for one folder wins: D1
// and then D2 gives D2.
TEST(PowerShell, ParseFolders) {
    struct Case {
        std::string text, desktop, programs;
    } cases[] = {
        {"DESKTOP=C:\\D\r\nPROGRAMS=C:\\P\r\n", "C:\\D", "C:\\P"},
        {"  PROGRAMS= C:\\P \nnoise\nDESKTOP=C:\\D1\nDESKTOP=C:\\D2", "C:\\D2", "C:\\P"},
        {"desktop=C:\\D\n", "", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        ShortcutFolders f = parseFolders(c.text);
        EXPECT_EQ(f.desktop, c.desktop);
        EXPECT_EQ(f.programs, c.programs);
    }
}

// The steps are: write ".new", move the target to ".old", move ".new" to the target. Whichever one
// fails, the target must still hold the old program afterwards. If the last step fails the old
// file has to be back under its name, and ".new" stays behind.
TEST(SwapIn, EachStepFailing) {
    const std::string t = "C:\\P\\Velquora.exe";
    struct Case {
        const char* name;
        std::function<void(FakePlatform&)> setup;
        std::string err, target;
        // A false oldLeft does not mean that ".old" must be gone, only that it is not checked.
        bool newLeft, oldLeft;
    } cases[] = {
        {"all good", [](FakePlatform&) {}, "", "new", false, true},
        {"new file cannot be written", [&](FakePlatform& p) { p.failWrite[t + ".new"] = "disk full"; }, "disk full", "old",
         false, false},
        {"target cannot be moved", [&](FakePlatform& p) { p.failRename[t] = "in use"; }, "in use", "old", false, false},
        {"new file cannot be moved in", [&](FakePlatform& p) { p.failRename[t + ".new"] = "denied"; }, "denied", "old",
         true, false},
    };
    for (const auto& c : cases) {
        FakePlatform p;
        p.file(t, "old");
        // Left from an earlier update. It must not block the move, and after a good swap ".old"
        // holds the program just replaced.
        p.file(t + ".old", "older");
        c.setup(p);
        EXPECT_EQ(swapIn(p, t, "new"), c.err) << c.name;
        EXPECT_EQ(p.content(t), c.target) << c.name;
        EXPECT_EQ(p.has(t + ".new"), c.newLeft) << c.name;
        if (c.oldLeft) {
            EXPECT_EQ(p.content(t + ".old"), "old") << c.name;
        }
    }
}

TEST(Cleanup, OldNameProgramFolderAndKey) {
    WinMachine m;
    Ctx& c = m.ctx();
    m.p.file("C:\\Users\\Ann\\AppData\\Local\\Programs\\Tarnvesh\\Tarnvesh.exe");
    cleanupOldInstall(c);
    ASSERT_EQ(m.p.startedHidden.size(), 1u);
    EXPECT_EQ(m.p.startedHidden[0].program, "cmd");
    // The ping serves as a pause, since the folder cannot be removed while a program in it still
    // runs. Raw arguments are used because cmd reads quotes by rules of its own.
    EXPECT_EQ(m.p.startedHidden[0].rawArgs,
              "/c ping 127.0.0.1 -n 3 > nul & rmdir /s /q \"C:\\Users\\Ann\\AppData\\Local\\Programs\\Tarnvesh\"");
    EXPECT_EQ(m.p.logLines.back(),
              "2024/01/05 09:03:07 removing the old test install program folder C:\\Users\\Ann\\AppData\\Local\\Programs\\Tarnvesh");
    // The uninstall key under the other name goes too. SilentlyContinue keeps a key that is not
    // there from being an error.
    EXPECT_EQ(m.scripts.back(),
              "$ProgressPreference='SilentlyContinue'\nRemove-Item -Path "
              "'HKCU:\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tarnvesh' -Recurse -Force -ErrorAction "
              "SilentlyContinue");
}

TEST(Uninstall, Answers) {
    // Removes the shortcuts under both names, then the uninstall key. It is the same script
    // whether or not the data is deleted.
    const std::string removeScript =
        "$ProgressPreference='SilentlyContinue'\nforeach ($p in @((Join-Path ([Environment]::GetFolderPath('Programs')) "
        "'Velquora.lnk'), (Join-Path ([Environment]::GetFolderPath('Desktop')) 'Velquora.lnk'), (Join-Path "
        "([Environment]::GetFolderPath('Programs')) 'Tarnvesh.lnk'), (Join-Path ([Environment]::GetFolderPath('Desktop')) "
        "'Tarnvesh.lnk'))) { Remove-Item -LiteralPath $p -Force -ErrorAction SilentlyContinue }\nRemove-Item -Path "
        "'HKCU:\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Velquora' -Recurse -Force -ErrorAction "
        "SilentlyContinue";
    const std::string removeInstall =
        "/c ping 127.0.0.1 -n 3 > nul & rmdir /s /q \"C:\\Users\\Ann\\AppData\\Local\\Programs\\Velquora\"";
    struct Case {
        const char* name;
        bool running;
        std::deque<int> answers;
        // An empty `cmd` means that nothing may be removed. An empty `last` means that the text of
        // the last box is not compared.
        std::string cmd, last;
        unsigned lastStyle;
    } cases[] = {
        {"app running", true, {}, "", "Please close Velquora first, then remove it again.", 48},
        {"not confirmed", false, {kIdNo}, "", "", 36},
        {"keep data", false, {kIdYes, kIdNo}, removeInstall, "Velquora was removed. Your library is kept on this computer.", 64},
        {"delete data", false, {kIdYes, kIdYes},
         removeInstall + " & rmdir /s /q \"C:\\Users\\Ann\\AppData\\Local\\Velquora\"",
         "Velquora was removed. Its data was deleted.", 64},
    };
    for (const auto& c : cases) {
        WinMachine m;
        m.installed("0.95.2", "x");
        m.appRunning = c.running;
        m.p.answers = c.answers;
        uninstall(m.ctx({"--uninstall"}));
        if (!c.last.empty()) {
            EXPECT_EQ(m.messages().back(), c.last) << c.name;
        }
        // With "not confirmed" the last box is the first question itself, since a No must not be
        // followed by another box.
        EXPECT_EQ(m.p.boxes.back().style & 0xffff, c.lastStyle) << c.name;
        if (c.cmd.empty()) {
            EXPECT_TRUE(m.p.startedHidden.empty()) << c.name;
            EXPECT_TRUE(m.scripts.empty()) << c.name;
            // The checks below are only for the cases where something is removed.
            continue;
        }
        // Box 0 asks whether to remove the app, box 1 whether to delete the data as well. Only a
        // Yes to box 1 adds the second rmdir, joined by "&", so it runs even if the first one
        // fails.
        EXPECT_EQ(m.p.boxes.at(1).style & 0xffff, 308u);
        EXPECT_EQ(m.p.boxes.at(1).text,
                  "Also DELETE your library and settings stored in the app on this computer?\n\nChoose No to keep them "
                  "(recommended): if you install the app again, everything is still there.\n\nBackup files you saved "
                  "yourself are never touched.");
        EXPECT_EQ(m.scripts.at(0), removeScript) << c.name;
        ASSERT_EQ(m.p.startedHidden.size(), 1u) << c.name;
        EXPECT_EQ(m.p.startedHidden[0].rawArgs, c.cmd) << c.name;
    }
}

// The POSIX stand-in keeps the same logic with desktop entries and a key file.
TEST(PosixInstall, InstallsChecksAndRemoves) {
    Harness h(OsKind::Posix);
    h.p.envs["XDG_CONFIG_HOME"] = "/cfg";
    // The desktop folder comes from this file: the comment line is skipped and $HOME becomes
    // /home/ann, giving /home/ann/Schreibtisch.
    h.p.file("/cfg/user-dirs.dirs", "# comment\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
    // A one-image icon file holding a PNG.
    std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "data";
    // The length is given because the text holds zero bytes, which would otherwise end it early.
    // The same goes for the pieces below.
    std::string ico("\0\0\1\0\1\0", 6);
    ico += std::string("\x10\x10\0\0\1\0\x20\0", 8);
    // The image's size and its offset, lowest byte first. The offset is hex 16, or 22: 6 bytes of
    // header plus 16 for the single entry.
    ico += std::string(1, char(png.size())) + std::string("\0\0\0", 3) + std::string("\x16\0\0\0", 4);
    ico += png;
    Ctx& c = h.ctx();
    // The view handed out points into `ico`, which therefore has to live as long as `c` is used.
    // Any other asset counts as missing.
    c.assets = [&](std::string_view n) -> std::optional<std::string_view> {
        if (n == "tarnvesh-icon.ico") return std::string_view(ico);
        return std::nullopt;
    };
    const std::string dir = "/home/ann/.local/share/Programs/Velquora";
    // A shortcut under the other name, which the install has to remove.
    h.p.file("/home/ann/.local/share/applications/Tarnvesh.desktop");
    ASSERT_EQ(install(c, h.p.exe), "");
    EXPECT_EQ(h.p.content(dir + "/velquora"), "program bytes");
    EXPECT_EQ(h.p.content(dir + "/velquora.png"), png);
    EXPECT_FALSE(h.p.has("/home/ann/.local/share/applications/Tarnvesh.desktop"));
    const std::string entry = h.p.content("/home/ann/.local/share/applications/Velquora.desktop");
    // The menu and the desktop get the same entry, byte for byte.
    EXPECT_EQ(entry, h.p.content("/home/ann/Schreibtisch/Velquora.desktop"));
    EXPECT_NE(entry.find("Exec=\"" + dir + "/velquora\"\n"), std::string::npos);
    EXPECT_NE(entry.find("Icon=" + dir + "/velquora.png\n"), std::string::npos);
    EXPECT_EQ(readInstalledVersion(c), "0.95.2");
    EXPECT_EQ(installProblems(c), "");
    EXPECT_EQ(h.p.startedHidden.size(), 0u);

    // Only the desktop entry is taken away, so only that one may be reported.
    h.p.files.erase("/home/ann/Schreibtisch/Velquora.desktop");
    EXPECT_EQ(installProblems(c), "missing shortcut /home/ann/Schreibtisch/Velquora.desktop");

    h.p.answers = {kIdYes, kIdYes};
    uninstall(c);
    EXPECT_FALSE(h.p.has("/home/ann/.local/share/applications/Velquora.desktop"));
    // The removal command is recorded but not run, so the program file is still there. That is why
    // the check gets as far as the missing entry.
    EXPECT_NE(installProblems(c).find("missing Settings > Apps entry"), std::string::npos);
    ASSERT_EQ(h.p.startedHidden.size(), 1u);
    const Command& rm = h.p.startedHidden[0];
    EXPECT_EQ(rm.program, "/bin/sh");
    // Detached, because it has to outlive the launcher whose folder it deletes.
    EXPECT_TRUE(rm.detach);
    // The folders are passed as arguments and not written into the script, so the shell does not
    // parse blanks or quotes in them. "sh" fills $0, and "--" keeps a path from being read as an
    // option.
    EXPECT_EQ(rm.args, (std::vector<std::string>{"-c", "sleep 2; rm -rf -- \"$@\"", "sh", dir,
                                                 "/home/ann/.local/share/Velquora"}));
}

// Exec is escaped twice: once for the quoted argument, where $ becomes \$, and once for the entry
// file, where each backslash is doubled. So $ ends up as \\$ and the quote as \\", while % is
// doubled because a single one starts a field code. Path and Icon are written plain, blanks
// included.
TEST(PosixInstall, DesktopEntryQuoting) {
    EXPECT_EQ(desktopEntry("/opt/a b/$x\"%", "/opt/a b", "/opt/a b/i.png"),
              "[Desktop Entry]\nType=Application\nName=Velquora\nComment=Velquora\nExec=\"/opt/a b/\\\\$x\\\\\"%%\"\n"
              "Path=/opt/a b\nIcon=/opt/a b/i.png\nTerminal=false\nCategories=Office;\n");
}

TEST(PosixRegistry, AddQueryDelete) {
    FakePlatform p(OsKind::Posix);
    p.dir("/r");
    EXPECT_FALSE(posixReg(p, "/r", {"query", kUninstallKey, "/v", "UninstallString"}).ok());
    ASSERT_TRUE(posixReg(p, "/r", {"add", kUninstallKey, "/v", "UninstallString", "/t", "REG_SZ", "/d", "\"x\" --u", "/f"}).ok());
    ASSERT_TRUE(posixReg(p, "/r", {"add", kUninstallKey, "/v", "NoModify", "/t", "REG_DWORD", "/d", "1", "/f"}).ok());
    ASSERT_TRUE(posixReg(p, "/r", {"add", kUninstallKey, "/ve", "/d", "default", "/f"}).ok());
    ProcResult q = posixReg(p, "/r", {"query", kUninstallKey, "/v", "UninstallString"});
    EXPECT_TRUE(q.ok());
    // The value was stored as "x" --u. parseRegSz drops the quote at the start and keeps the one
    // in the middle.
    EXPECT_EQ(parseRegSz(q.out), "x\" --u");
    EXPECT_NE(posixReg(p, "/r", {"query", kUninstallKey, "/v", "NoModify"}).out.find("REG_DWORD    0x1"), std::string::npos);
    EXPECT_EQ(parseRegSz(posixReg(p, "/r", {"query", kUninstallKey, "/ve"}).out), "default");
    EXPECT_FALSE(posixReg(p, "/r", {"query", kUninstallKey, "/v", "Missing"}).ok());
    // The key becomes a path below /r, so one that climbs out with ".." has to be refused.
    EXPECT_FALSE(posixReg(p, "/r", {"add", "HKCU\\..\\..\\etc", "/v", "x", "/d", "y", "/f"}).ok());
    // A value with a line break is refused as well.
    EXPECT_FALSE(posixReg(p, "/r", {"add", kUninstallKey, "/v", "x", "/d", "two\nlines", "/f"}).ok());
    EXPECT_TRUE(posixReg(p, "/r", {"delete", kUninstallKey, "/f"}).ok());
    // Deleting the key takes its default value along, not only the named ones.
    EXPECT_FALSE(posixReg(p, "/r", {"query", kUninstallKey, "/ve"}).ok());
}

TEST(Icon, LargestPngFromIconFile) {
    // Builds one 16-byte directory entry: the width in byte 0, the data length from byte 8 and the
    // offset from byte 12, lowest byte first.
    auto entry = [](int w, std::uint32_t len, std::uint32_t off) {
        std::string e(16, '\0');
        e[0] = char(w);
        for (int i = 0; i < 4; ++i) e[8 + i] = char(len >> (8 * i)), e[12 + i] = char(off >> (8 * i));
        return e;
    };
    const std::string small = std::string("\x89PNG\r\n\x1a\n", 8) + "S", big = std::string("\x89PNG\r\n\x1a\n", 8) + "BIG";
    // Header and three entries take 6 + 48 = 54 bytes, so the small image of 9 bytes starts at 54
    // and the big one of 11 at 63. Width 0 stands for 256 in this format, which makes the second
    // entry the largest. The third claims 500 bytes in a file of 74 and has to be passed over.
    std::string ico = std::string("\0\0\1\0\3\0", 6) + entry(16, 9, 54) + entry(0, 11, 63) + entry(48, 500, 63) + small + big;
    EXPECT_EQ(largestIconPng(ico), big);
    EXPECT_EQ(largestIconPng("junk"), "");
}

TEST(Uninstall, FoldersWhosePathHoldsAPercentSignAreNotHandedToCmd) {
    // cmd would expand %USERNAME% inside the quotes and remove another folder.
    WinMachine m;
    // Both the program and the data folder lie below this one, so neither may be put into a cmd
    // line.
    m.p.envs["LOCALAPPDATA"] = "C:\\Users\\A%USERNAME%\\AppData\\Local";
    m.p.answers = {kIdYes, kIdYes};
    uninstall(m.ctx({"--uninstall"}));
    // Even with Yes to both questions no removal command is started. The folder stays, and the log
    // says so.
    EXPECT_TRUE(m.p.startedHidden.empty());
    // Other lines may follow the one looked for, so the whole log is searched and not just its
    // end.
    bool logged = false;
    for (const auto& l : m.p.logLines)
        logged = logged || l.find("left C:\\Users\\A%USERNAME%\\AppData\\Local\\Programs\\Velquora in place") != std::string::npos;
    EXPECT_TRUE(logged);
}
