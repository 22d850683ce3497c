/*
 * Turns the command line, the environment and the disk into the values the launcher works with,
 * and provides its log and its error exit. The folder functions build on each other: the base
 * folder gives the data folder, whose parent gives the install folder and so the installed
 * program's path. Start-up combines these with the place of the running program to choose between
 * a portable and a per-user layout.
 */
#include "launcher.hpp"

#include <cstdio>
#include <cstdlib>

#include "util.hpp"
#include "version.hpp"

namespace vq {

Options parseArgs(const std::vector<std::string>& args) {
    Options o;
    // Options count wherever they stand, even as the value of "--html".
    for (const auto& a : args) {
        if (a == "--version") o.version = true;
        else if (a == "--serve-only") o.serveOnly = true;
        else if (a == "--uninstall") o.uninstall = true;
        else if (a == "--no-update") o.noUpdate = true;
    }
    // A second pass pairs "--html" with its value. With "--html --no-update" the first pass sets
    // noUpdate, while this one takes "--no-update" as the path and forwards both words once. A
    // trailing "--html" is forwarded alone and leaves htmlPath empty.
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--no-update") {
            o.forwarded.push_back(args[i]);
        } else if (args[i] == "--html") {
            o.forwarded.push_back(args[i]);
            if (i + 1 < args.size()) {
                o.htmlPath = args[i + 1];
                o.forwarded.push_back(args[++i]);
            }
        }
    }
    return o;
}

std::string baseDir(Platform& p) {
    const OsKind k = p.kind();
    std::string base = p.env("LOCALAPPDATA");
    if (!base.empty()) return base;
    if (k == OsKind::Windows) return joinPath(k, p.env("USERPROFILE"), "AppData", "Local");
    std::string xdg = p.env("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored, so the result does not depend on the working directory.
    if (startsWith(xdg, "/")) return xdg;
    return joinPath(k, p.env("HOME"), ".local", "share");
}

std::string defaultDataDir(Platform& p) {
    const std::string base = baseDir(p);
    std::string old = joinPath(p.kind(), base, "Tarnvesh");
    // An existing folder under the old name wins, even when the new one exists too, so earlier
    // data stays in use.
    if (p.stat(old).exists) return old;
    return joinPath(p.kind(), base, kProductName);
}

std::string programFileName(OsKind k) { return k == OsKind::Windows ? "Velquora.exe" : "velquora"; }

std::string installDir(Platform& p) {
    // Programs sits beside the data folder: /home/u/.local/share/Tarnvesh gives
    // /home/u/.local/share/Programs plus the product name. Either data folder name therefore leads
    // to the same place.
    return joinPath(p.kind(), parentDir(p.kind(), defaultDataDir(p)), "Programs", kProductName);
}

std::string installedExe(Platform& p) { return joinPath(p.kind(), installDir(p), programFileName(p.kind())); }

bool isInstalledCopy(Platform& p) {
    const OsKind k = p.kind();
    const std::string self = cleanPath(k, p.executable()), exe = installedExe(p);
    if (iequals(self, cleanPath(k, exe))) return true;
    // POSIX reports the running program with its links resolved: compare like with like,
    // or an installed copy under a linked home would hand over to itself forever.
    if (k == OsKind::Posix) {
        const std::string real = p.resolveLinks(exe);
        return !real.empty() && iequals(self, cleanPath(k, real));
    }
    return false;
}

Values startValues(Platform& p, const std::string& htmlArg) {
    const OsKind k = p.kind();
    Values v;
    v.htmlPath = htmlArg;
    const std::string raw = p.executable();
    v.exePath = raw.empty() ? raw : p.resolveLinks(raw);
    // Falls back to the reported path when links cannot be resolved. Otherwise portable.txt is
    // looked for beside the real program, not beside a link to it.
    if (v.exePath.empty()) v.exePath = raw;
    v.exeDir = parentDir(k, v.exePath);
    v.portable = p.stat(joinPath(k, v.exeDir, "portable.txt")).exists;
    v.dataDir = defaultDataDir(p);
    if (v.portable) {
        v.profileDir = joinPath(k, v.exeDir, "ChromeProfile");
        std::string page = joinPath(k, v.exeDir, kPageName);
        if (v.htmlPath.empty() && p.stat(page).exists) v.htmlPath = page;
    } else {
        v.profileDir = joinPath(k, v.dataDir, "ChromeProfile");
    }
    return v;
}

std::string logStamp(const std::tm& t) {
    char buf[64];
    // tm counts years from 1900 and months from 0, so tm_year 124 and tm_mon 0 print as 2024/01.
    std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                  t.tm_hour, t.tm_min, t.tm_sec);
    return buf;
}

bool Log::open(const std::string& path) {
    std::lock_guard<std::mutex> g(m_);
    path_ = path;
    sink_ = p_.openLog(path);
    return sink_ != nullptr;
}

void Log::line(const std::string& msg) {
    std::string text = logStamp(p_.localNow()) + " " + msg + "\n";
    std::lock_guard<std::mutex> g(m_);
    if (sink_) sink_->write(text);
    else p_.writeErr(text);
}

std::string Ctx::join(std::string_view a, std::string_view b) const { return joinPath(p.kind(), a, b); }

std::string Ctx::logPath() const { return join(v.dataDir, "launcher.log"); }

int msgBox(Ctx& c, const std::string& text, unsigned style) {
    return c.p.messageBox(text, kProductName, style | kMbSetForeground | kMbTopmost);
}

void fail(Ctx& c, const std::string& text) {
    // Logged before the box, so the record exists while the user has yet to answer.
    c.log.line("error: " + text);
    msgBox(c, text, kMbError);
    c.p.exitProcess(1);
    std::abort();  // not reached
}

}  // namespace vq
