/*
 * Installs, updates, repairs and removes the program for the current user. installDecision()
 * compares the file being run with the installed copy, asks the user if something differs or is
 * missing, and leaves the work to install(), which copies the program, adds the version file,
 * shortcuts and uninstall entry, and checks the result before an older install is cleared. Windows
 * shortcuts come from generated PowerShell scripts, POSIX ones are desktop entries written
 * directly. Errors travel as text, with an empty string for success. uninstall() removes these
 * pieces and leaves the folders to a delayed command.
 */
#include "install.hpp"

#include <array>
#include <cstdint>
#include <initializer_list>

#include "registry.hpp"
#include "run.hpp"
#include "util.hpp"
#include "version.hpp"

namespace vq {

namespace {

std::string shortcutFile(OsKind k, const char* stem) {
    return std::string(stem) + (k == OsKind::Windows ? ".lnk" : ".desktop");
}

std::string versionFile(Ctx& c) { return c.join(installDir(c.p), "version.txt"); }

// Removes folders a little later, once this process (which may live in one of them) is gone.
void removeLater(Ctx& c, const std::vector<std::string>& folders) {
    if (c.kind() == OsKind::Windows) {
        // cmd expands %NAME% even inside quotes, so such a path could name another folder:
        // a folder whose path holds "%" is left where it is rather than risk that.
        std::string text = "/c ping 127.0.0.1 -n 3 > nul";
        // The ping above serves as a wait of about two seconds, as its three echoes go out a
        // second apart. any stays false when no folder is left to delete, and then no command is
        // started.
        bool any = false;
        for (const auto& f : folders) {
            if (f.find('%') != std::string::npos) {
                c.log.line("left " + f + " in place: its path holds %");
                continue;
            }
            // A single "&" runs the next command whatever the result of the one before, so a
            // folder that cannot be deleted does not stop the others.
            text += " & rmdir /s /q \"" + f + "\"";
            any = true;
        }
        if (any) c.p.startHidden({"cmd", {}, text, ""});
        return;
    }
    // The first argument after the script becomes $0, hence the extra "sh"; the folders then
    // arrive one by one in "$@". The "--" keeps a path that begins with a dash from being read as
    // an option.
    std::vector<std::string> args = {"-c", "sleep 2; rm -rf -- \"$@\"", "sh"};
    args.insert(args.end(), folders.begin(), folders.end());
    Command cmd{"/bin/sh", args, "", ""};
    // The shell has to outlive this process, as it deletes only after its two seconds.
    cmd.detach = true;
    c.p.startHidden(cmd);
}

// Builds a PowerShell array that pairs each name with both folders: one name gives two paths, two
// names give four. The folders are looked up when the script runs, so a Desktop the user has moved
// is found.
std::string shortcutList(std::initializer_list<const char*> names) {
    std::string s;
    for (const char* name : names)
        for (const char* folder : {"Programs", "Desktop"}) {
            if (!s.empty()) s += ", ";
            s += "(Join-Path ([Environment]::GetFolderPath('" + std::string(folder) + "')) " + psQuote(name) + ")";
        }
    return "@(" + s + ")";
}

// Writes the menu and Desktop entries of the POSIX stand-in; returns an error or empty.
std::string createDesktopEntries(Ctx& c, const std::string& program, const std::string& dir) {
    Platform& p = c.p;
    std::string icon = c.join(dir, "velquora.png");
    std::optional<std::string_view> ico = c.assets ? c.assets("tarnvesh-icon.ico") : std::nullopt;
    // A missing asset, a damaged icon and one without a PNG image all give an empty string here
    // and end in the same message.
    std::string png = ico ? largestIconPng(*ico) : "";
    if (png.empty()) return "the program icon is missing";
    if (auto err = p.writeFile(icon, png, 0644); !err.empty()) return err;
    ShortcutFolders f = posixShortcutFolders(p);
    const std::string entry = desktopEntry(program, dir, icon);
    for (const auto& folder : {f.programs, f.desktop}) {
        // An entry under the old name is cleared first; the result is not checked, because the
        // file need not exist.
        p.removeFile(c.join(folder, shortcutFile(OsKind::Posix, "Tarnvesh")));
        if (auto err = p.makeDirs(folder); !err.empty()) return err;
        // Desktop launchers must be executable to be trusted by file managers.
        if (auto err = p.writeFile(c.join(folder, shortcutFile(OsKind::Posix, kProductName)), entry, 0755); !err.empty())
            return err;
    }
    return "";
}

// The exec key of a desktop entry: the program quoted, then escaped as a string value.
std::string desktopExec(const std::string& program) {
    // First layer, the quoted argument: a backslash goes before the characters that are special
    // inside quotes, and "%" is doubled because a single one starts a field code. /opt/a$b becomes
    // "/opt/a\$b".
    std::string q = "\"";
    for (char ch : program) {
        if (ch == '"' || ch == '`' || ch == '$' || ch == '\\') q += '\\';
        if (ch == '%') q += '%';
        q += ch;
    }
    q += "\"";
    // Second layer, the string value: each backslash is doubled, so the example ends as
    // "/opt/a\\$b". A reader undoes the two layers in the opposite order, so they cannot be
    // swapped.
    std::string out;
    for (char ch : q) {
        if (ch == '\\') out += '\\';
        out += ch;
    }
    return out;
}

// A raw line break in a folder name would end the key and start a new line of the entry. The
// backslash is escaped too, so that a backslash followed by n in a path is not read back as a line
// break.
std::string oneLine(const std::string& s) {
    std::string out;
    for (char ch : s) {
        if (ch == '\\') out += "\\\\";
        else if (ch == '\n') out += "\\n";
        else if (ch == '\r') out += "\\r";
        else out += ch;
    }
    return out;
}

}  // namespace

std::string desktopEntry(const std::string& program, const std::string& dir, const std::string& icon) {
    return "[Desktop Entry]\nType=Application\nName=Velquora\nComment=Velquora\nExec=" + desktopExec(program) +
           "\nPath=" + oneLine(dir) + "\nIcon=" + oneLine(icon) + "\nTerminal=false\nCategories=Office;\n";
}

// Walks the icon directory: a six-byte header with the image count at offset 4, then 16 bytes for
// each image. Only images stored as PNG count; the widest wins, the first one on a tie, and
// without one the result is empty.
std::string largestIconPng(std::string_view ico) {
    // Little-endian reads with no bounds check of their own, so a size test that covers the offset
    // has to come before each use.
    auto u16 = [&](std::size_t o) { return unsigned(std::uint8_t(ico[o])) | unsigned(std::uint8_t(ico[o + 1])) << 8; };
    auto u32 = [&](std::size_t o) { return std::uint32_t(u16(o)) | std::uint32_t(u16(o + 2)) << 16; };
    if (ico.size() < 6 || u16(0) != 0 || u16(2) != 1) return "";
    unsigned best = 0;
    std::string_view found;
    for (unsigned i = 0, n = u16(4); i < n; ++i) {
        std::size_t e = 6 + 16 * std::size_t(i);
        // A directory that runs past the end gives up the whole icon, even if an earlier image was
        // good, while a bad offset further down skips just that image.
        if (e + 16 > ico.size()) return "";
        // The width is a single byte, so 256 is stored as 0.
        unsigned w = std::uint8_t(ico[e]) ? std::uint8_t(ico[e]) : 256;
        std::uint32_t len = u32(e + 8), off = u32(e + 12);
        // Comparing with what is left avoids the sum off + len, which could wrap in 32 bits. In a
        // file of 100 bytes with off 90, a len of 20 is more than the remaining 10 and the image
        // is skipped.
        if (off > ico.size() || len > ico.size() - off) continue;
        std::string_view img = ico.substr(off, len);
        if (w > best && startsWith(img, "\x89PNG\r\n\x1a\n")) best = w, found = img;
    }
    return std::string(found);
}

ShortcutFolders posixShortcutFolders(Platform& p) {
    const OsKind k = OsKind::Posix;
    const std::string home = p.env("HOME");
    std::string data = p.env("XDG_DATA_HOME");
    // An unset or relative value is ignored in favour of the default under HOME; the config folder
    // below is treated the same way.
    if (!startsWith(data, "/")) data = joinPath(k, home, ".local/share");
    ShortcutFolders f;
    f.programs = joinPath(k, data, "applications");
    f.desktop = joinPath(k, home, "Desktop");
    std::string config = p.env("XDG_CONFIG_HOME");
    if (!startsWith(config, "/")) config = joinPath(k, home, ".config");
    std::string dirs;
    if (p.readFile(joinPath(k, config, "user-dirs.dirs"), dirs).empty()) {
        for (const auto& raw : split(dirs, '\n')) {
            std::string line = trim(raw);
            if (!startsWith(line, "XDG_DESKTOP_DIR=")) continue;
            // 16 is the length of "XDG_DESKTOP_DIR=". With HOME at /home/u, the value
            // "$HOME/Bureau" loses its quotes and becomes /home/u/Bureau. A value that is still
            // not absolute is ignored, and a later usable line replaces an earlier one.
            std::string v = line.substr(16);
            if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
            if (startsWith(v, "$HOME")) v = home + v.substr(5);
            if (startsWith(v, "/")) f.desktop = cleanPath(k, v);
        }
    }
    return f;
}

// Reads the lines that installProblems() has PowerShell print. Other lines are skipped, and a
// missing key leaves its folder empty, which the caller takes as not found.
ShortcutFolders parseFolders(std::string_view text) {
    ShortcutFolders f;
    for (const auto& raw : split(text, '\n')) {
        std::string line = trim(raw);
        if (startsWith(line, "DESKTOP=")) f.desktop = trim(line.substr(8));
        else if (startsWith(line, "PROGRAMS=")) f.programs = trim(line.substr(9));
    }
    return f;
}

// With 'Stop' the first failure ends the script, and install() reports it; removing the old
// shortcuts is exempt, as they may not exist. Each LNK= line is printed after its Save(), so the
// output quoted in the error shows how far the script came.
std::string shortcutScript(const std::string& program, const std::string& dir) {
    return "$ProgressPreference='SilentlyContinue'; $ErrorActionPreference='Stop'\n"
           "foreach ($p in " + shortcutList({"Tarnvesh.lnk"}) + ") { Remove-Item -LiteralPath $p -Force -ErrorAction SilentlyContinue }\n"
           "$w = New-Object -ComObject WScript.Shell\n"
           "foreach ($p in " + shortcutList({"Velquora.lnk"}) + ") {\n"
           "  $s = $w.CreateShortcut($p); $s.TargetPath = " + psQuote(program) + "; $s.WorkingDirectory = " +
           psQuote(dir) + "; $s.IconLocation = " + psQuote(program + ",0") + "; $s.Description = " +
           psQuote("Velquora") + "; $s.Save()\n"
           "  Write-Output ('LNK=' + $p)\n"
           "}";
}

// -EncodedCommand takes base64 over UTF-16LE, so quotes, line breaks and non-ASCII paths in the
// script need no escaping on the command line. A failure is logged here with at most 600 bytes of
// stderr, and callers that care look at error.
PsResult powershellOut(Ctx& c, const std::string& script) {
    const std::string text = "$ProgressPreference='SilentlyContinue'\n" + script;
    ProcResult r = c.p.runHidden({"powershell",
                                  {"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-EncodedCommand",
                                   base64(utf16le(text))},
                                  "",
                                  ""});
    PsResult out{trim(r.out), r.error()};
    if (!r.ok())
        c.log.line("powershell: " + out.error + " stdout=" + logQuote(out.out) + " stderr=" + logQuote(trim(r.err).substr(0, 600)));
    return out;
}

// An unreadable file and an empty one both give "", which installDecision() treats as an unknown
// version.
std::string readInstalledVersion(Ctx& c) {
    std::string text;
    if (!c.p.readFile(versionFile(c), text).empty()) return "";
    return trim(text);
}

// A file that cannot be read counts as different, so installDecision() asks instead of assuming a
// match.
bool sameFile(Platform& p, const std::string& a, const std::string& b) {
    std::string x, y;
    return p.readFile(a, x).empty() && p.readFile(b, y).empty() && x == y;
}

// The target may be running, and Windows lets a running program be renamed but not overwritten.
// The new bytes are written beside it first, so a failed write leaves the installed program as it
// was. target must exist, because it is renamed away.
std::string swapIn(Platform& p, const std::string& target, std::string_view bytes) {
    const std::string fresh = target + ".new", old = target + ".old";
    if (auto err = p.writeFile(fresh, bytes, 0755); !err.empty()) return err;
    // Left over from the swap before, and in the way of the coming rename. The program replaced
    // now stays as .old until the next swap.
    p.removeFile(old);
    if (auto err = p.rename(target, old); !err.empty()) {
        p.removeFile(fresh);
        return err;
    }
    if (auto err = p.rename(fresh, target); !err.empty()) {
        // Nothing bears the target name at this point, so the previous program is moved back to
        // it.
        p.rename(old, target);
        return err;
    }
    return "";
}

// Returns one argument list per value instead of running them; install() passes them to reg() in
// order and stops at the first failure. "/f" overwrites without asking, so a repair can write the
// same values again.
std::vector<std::vector<std::string>> registryCommands(Ctx& c, unsigned long long programSize) {
    const std::string exe = installedExe(c.p);
    // The uninstall command quotes the path because it may hold spaces. EstimatedSize is in KiB:
    // 5242880 bytes give 5120.
    const std::vector<std::array<std::string, 3>> rows = {
        {"DisplayName", "REG_SZ", kProductName},
        {"DisplayVersion", "REG_SZ", kLauncherVersion},
        {"Publisher", "REG_SZ", kCompanyName},
        {"DisplayIcon", "REG_SZ", exe},
        {"InstallLocation", "REG_SZ", installDir(c.p)},
        {"UninstallString", "REG_SZ", "\"" + exe + "\" --uninstall"},
        {"NoModify", "REG_DWORD", "1"},
        {"NoRepair", "REG_DWORD", "1"},
        {"EstimatedSize", "REG_DWORD", std::to_string(programSize / 1024)},
    };
    std::vector<std::vector<std::string>> out;
    for (const auto& [name, type, data] : rows)
        out.push_back({"add", kUninstallKey, "/v", name, "/t", type, "/d", data, "/f"});
    return out;
}

// A missing program is returned at once as the only problem; the others are collected and joined
// with "; ".
std::string installProblems(Ctx& c) {
    Platform& p = c.p;
    if (!p.stat(installedExe(p)).exists) return "the installed program file is missing";
    std::vector<std::string> problems;
    if (!reg(c, {"query", kUninstallKey, "/v", "UninstallString"}).ok()) problems.push_back("missing Settings > Apps entry");
    ShortcutFolders f;
    std::string err;
    if (c.kind() == OsKind::Windows) {
        PsResult r = powershellOut(c, "$ProgressPreference='SilentlyContinue'\n"
                                      "Write-Output ('DESKTOP=' + [Environment]::GetFolderPath('Desktop'))\n"
                                      "Write-Output ('PROGRAMS=' + [Environment]::GetFolderPath('Programs'))");
        f = parseFolders(r.out);
        err = r.error;
    } else {
        f = posixShortcutFolders(p);
    }
    // Folders that cannot be found are logged but do not count as a problem. Otherwise install()
    // would fail and installDecision() would offer a repair, although the shortcuts may well be
    // there.
    if (err.empty() && !f.desktop.empty() && !f.programs.empty()) {
        for (const auto& folder : {f.programs, f.desktop}) {
            std::string lnk = c.join(folder, shortcutFile(c.kind(), kProductName));
            if (!p.stat(lnk).exists) problems.push_back("missing shortcut " + lnk);
        }
    } else {
        c.log.line("install check: could not find the shortcut folders (" + (err.empty() ? std::string("<nil>") : err) +
                   "); shortcuts not checked");
    }
    if (problems.empty()) return "";
    std::string joined = join(problems, "; ");
    c.log.line("install check: " + joined);
    return joined;
}

void cleanupOldInstall(Ctx& c) {
    Platform& p = c.p;
    const std::string folder = c.join(parentDir(c.kind(), defaultDataDir(p)), "Programs");
    const std::string old = c.join(folder, "Tarnvesh");
    // The folder goes only if it holds the old program, so another folder of that name is left
    // alone.
    if (p.stat(c.join(old, c.kind() == OsKind::Windows ? "Tarnvesh.exe" : "tarnvesh")).exists) {
        removeLater(c, {old});
        c.log.line("removing the old test install program folder " + old);
    }
    if (c.kind() == OsKind::Windows)
        powershellOut(c, "Remove-Item -Path " + psQuote("HKCU:\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tarnvesh") +
                             " -Recurse -Force -ErrorAction SilentlyContinue");
    else
        reg(c, {"delete", kOldUninstallKey, "/f"});
}

// Serves first installs, updates and repairs alike, since its steps replace what is there. A
// failure returns at once and leaves the earlier steps in place.
std::string install(Ctx& c, const std::string& exePath) {
    Platform& p = c.p;
    const std::string dir = installDir(p), exe = installedExe(p);
    if (auto err = p.makeDirs(dir); !err.empty()) return err;
    std::string bytes;
    // Read in full before anything is replaced, so an unreadable source leaves the installed
    // program untouched. The size of bytes also becomes EstimatedSize.
    if (auto err = p.readFile(exePath, bytes); !err.empty()) return err;
    // swapIn() begins by renaming the target away, so a first install has to write the file
    // directly.
    std::string err = p.stat(exe).exists ? swapIn(p, exe, bytes) : p.writeFile(exe, bytes, 0755);
    if (!err.empty()) return err;
    p.writeFile(versionFile(c), kLauncherVersion, 0644);
    if (c.kind() == OsKind::Windows) {
        PsResult r = powershellOut(c, shortcutScript(exe, dir));
        if (!r.error.empty()) return "shortcuts: " + r.error + " " + r.out;
    } else if (auto e = createDesktopEntries(c, exe, dir); !e.empty()) {
        return "shortcuts: " + e + " ";
    }
    for (const auto& args : registryCommands(c, bytes.size())) {
        ProcResult r = reg(c, args);
        if (!r.ok()) return "Settings > Apps entry: " + r.error() + " " + trim(r.out + r.err);
    }
    if (auto problems = installProblems(c); !problems.empty()) return "the install did not finish (" + problems + ")";
    c.log.line(std::string("installed v") + kLauncherVersion + " to " + dir + " (shortcuts and Settings > Apps entry checked)");
    // Comes after the check, so a failed install leaves the old program folder in place.
    cleanupOldInstall(c);
    return "";
}

void startDetached(Ctx& c, const std::string& program, const std::vector<std::string>& args) {
    Command cmd{program, args, "", parentDir(c.kind(), program)};
    cmd.detach = true;
    std::string err;
    if (!c.p.start(cmd, err)) fail(c, "Could not start " + program + ": " + err);
}

// With an install present, declining the question still ends in HandedOver: the installed copy is
// started as it is. Without one, No means RunOnce, and any answer other than Yes or No means
// Cancelled.
Decision installDecision(Ctx& c) {
    Platform& p = c.p;
    const std::string exe = installedExe(p), self = c.v.exePath;
    if (p.stat(exe).exists) {
        const std::string installed = readInstalledVersion(c);
        const std::string problems = installProblems(c);
        const bool sameVersion = installed == kLauncherVersion;
        // The files are compared only when the versions match and nothing is missing, so
        // differentBuild implies that problems is empty.
        const bool differentBuild = sameVersion && problems.empty() && !sameFile(p, self, exe);
        // Opening the same file again, with the same version, the same bytes and no problems, asks
        // nothing and goes straight to starting the installed copy.
        if (!(sameVersion && problems.empty() && !differentBuild)) {
            std::string q;
            unsigned style = kMbYesNo;
            if (!sameVersion && newer(installed, kLauncherVersion)) {
                q = "A newer Velquora (version " + installed + ") is already installed.\n\nReplace it with the older version " +
                    kLauncherVersion + " from this file?\n\nYour library is kept.";
                style = kMbDowngrade;
            } else if (!sameVersion && !installed.empty()) {
                q = "Update the installed Velquora from version " + installed + " to " + kLauncherVersion +
                    "?\n\nYour library is kept.";
            } else if (sameVersion && !differentBuild) {
                // With the same version and differentBuild false, problems cannot be empty here,
                // because a full match does not enter this block.
                q = "The installed Velquora is missing its shortcuts or its Settings > Apps entry.\n\nRepair it now?";
            } else if (sameVersion) {
                q = std::string("A different build of Velquora ") + kLauncherVersion +
                    " is installed.\n\nReplace it with this file?\n\nYour library is kept.";
            } else {
                // What is left is an install whose version could not be read.
                q = std::string("Replace the installed Velquora with version ") + kLauncherVersion +
                    " from this file?\n\nYour library is kept.";
            }
            if (msgBox(c, q, style) == kIdYes) {
                // Checked only after a Yes: declining just opens the installed copy, which may be
                // running already.
                PingResult pr = ping(p);
                if (pr.up && pr.ours) fail(c, "Please close Velquora first, then open this file again.");
                if (auto err = install(c, self); !err.empty())
                    fail(c, "The update could not be installed: " + err + "\n\nDetails are in " + c.logPath());
                msgBox(c, "Velquora is ready. Next time, open it from the Start menu or the desktop shortcut.", kMbInfo);
            }
        }
        // Comes before the installed program is started, whether or not anything was replaced, so
        // the two do not overlap.
        migrate(c, c.v.exeDir);
        startDetached(c, exe, c.opt.forwarded);
        return Decision::HandedOver;
    }
    int answer = msgBox(c,
                        "Install Velquora on this computer?\n\nYes: install it for your Windows user (no administrator "
                        "needed), with Start menu and desktop shortcuts and automatic updates.\nNo: just open it this "
                        "once, without installing.",
                        kMbYesNoCancel);
    if (answer == kIdNo) return Decision::RunOnce;
    if (answer != kIdYes) return Decision::Cancelled;
    if (auto err = install(c, self); !err.empty())
        fail(c, "The app could not be installed: " + err + "\n\nDetails are in " + c.logPath());
    migrate(c, c.v.exeDir);
    startDetached(c, exe, c.opt.forwarded);
    msgBox(c,
           "Velquora is installed. Next time, open it from the Start menu or the desktop shortcut.\n\nYou can delete "
           "the file you downloaded.",
           kMbInfo);
    return Decision::HandedOver;
}

void uninstall(Ctx& c) {
    Platform& p = c.p;
    PingResult pr = ping(p);
    // Checked before any question, because a running program would still be using the folders to
    // be deleted.
    if (pr.up && pr.ours) {
        msgBox(c, "Please close Velquora first, then remove it again.", kMbWarning);
        return;
    }
    if (msgBox(c, "Remove Velquora from this computer?\n\nYour library is kept unless you choose to delete it in the next step.",
               kMbYesNo) != kIdYes)
        return;
    // Anything but Yes keeps the data, so closing the box does not delete the library.
    const bool deleteData =
        msgBox(c,
               "Also DELETE your library and settings stored in the app on this computer?\n\nChoose No to keep them "
               "(recommended): if you install the app again, everything is still there.\n\nBackup files you saved "
               "yourself are never touched.",
               kMbDeleteData) == kIdYes;
    if (c.kind() == OsKind::Windows) {
        powershellOut(c, "foreach ($p in " + shortcutList({"Velquora.lnk", "Tarnvesh.lnk"}) +
                             ") { Remove-Item -LiteralPath $p -Force -ErrorAction SilentlyContinue }\nRemove-Item -Path " +
                             psQuote("HKCU:\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Velquora") +
                             " -Recurse -Force -ErrorAction SilentlyContinue");
    } else {
        ShortcutFolders f = posixShortcutFolders(p);
        for (const auto& folder : {f.programs, f.desktop})
            for (const char* stem : {"Velquora", "Tarnvesh"}) p.removeFile(c.join(folder, shortcutFile(OsKind::Posix, stem)));
        reg(c, {"delete", kUninstallKey, "/f"});
    }
    // Left to the end because this program may be running from that folder; removeLater() starts a
    // command that waits first. The data folder joins the list only if the user chose that.
    std::vector<std::string> folders = {installDir(p)};
    if (deleteData) folders.push_back(defaultDataDir(p));
    removeLater(c, folders);
    msgBox(c, std::string("Velquora was removed.") + (deleteData ? " Its data was deleted." : " Your library is kept on this computer."),
           kMbInfo);
}

}  // namespace vq
