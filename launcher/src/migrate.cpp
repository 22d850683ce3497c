/*
 * Offers to copy a browser profile from an old launcher's folder into the new profile folder, once
 * the user agrees. The copy walks the tree recursively, leaving out caches, links and files that
 * cannot be opened, and stops at the first other error. A failed copy is removed again, because an
 * existing profile folder is what tells later calls that there is nothing to do.
 */
#include <algorithm>

#include "install.hpp"
#include "run.hpp"
#include "util.hpp"

namespace vq {

namespace {

bool skippedFolder(const std::string& name) {
    static const char* skip[] = {"cache", "code cache", "gpucache", "shadercache", "grshadercache", "graphitedawncache",
                                 "crashpad"};
    const std::string n = lower(name);
    return std::any_of(std::begin(skip), std::end(skip), [&](const char* s) { return n == s; });
}

std::string copyTree(Platform& p, const std::string& from, const std::string& to) {
    const OsKind k = p.kind();
    // The target is made before the source is listed, so an unreadable source folder leaves an
    // empty one behind.
    if (auto err = p.makeDirs(to); !err.empty()) return err;
    std::vector<std::string> names;
    if (!p.listDir(from, names).empty()) return "";  // an unreadable folder is passed over
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
        const std::string src = joinPath(k, from, name), dst = joinPath(k, to, name);
        FileStat st = p.stat(src);
        // stat follows links, so a link to a folder would also report isDir; without this test the
        // walk could leave the profile or go round in a loop.
        if (st.isLink || !st.exists) continue;
        if (st.isDir) {
            if (skippedFolder(name)) continue;
            if (auto err = copyTree(p, src, dst); !err.empty()) return err;
            continue;
        }
        if (!st.isFile || lower(name) == "lockfile") continue;
        bool unreadable = false;
        std::string err = p.copyFile(src, dst, unreadable);
        // Only a source that could not be opened is passed over. A read that breaks off midway or
        // a failed write ends the whole copy.
        if (!unreadable && !err.empty()) return err;
    }
    return "";
}

}  // namespace

std::string copyDir(Platform& p, const std::string& from, const std::string& to) {
    FileStat st = p.stat(from);
    if (!st.exists || !st.isDir) return "";
    return copyTree(p, from, to);
}

void migrate(Ctx& c, const std::string& sourceFolder) {
    Platform& p = c.p;
    // The removal after a failed copy relies on this check: the folder was absent, so what it
    // holds then came from the copy.
    if (p.stat(c.v.profileDir).exists) return;
    if (sourceFolder.empty()) return;
    const std::string cand = c.join(sourceFolder, "ChromeProfile");
    if (!p.stat(c.join(cand, "Local State")).exists) return;
    if (msgBox(c,
               "Found your library from the old launcher in:\n" + cand +
                   "\n\nCopy it into the installed app now? The old folder is left untouched.\n\n(Close the old Tarnvesh "
                   "window first.)",
               kMbYesNo) != kIdYes)
        return;
    // Asked after the user's answer, which leaves time to close the old window while the question
    // is showing.
    PingResult pr = ping(p);
    if (pr.up && pr.ours && !pr.current) {
        msgBox(c, "The old launcher is still running. Close its window, then open the app again to copy your library.",
               kMbWarning);
        return;
    }
    if (auto err = copyDir(p, cand, c.v.profileDir); !err.empty()) {
        p.removeAll(c.v.profileDir);
        msgBox(c,
               "Your library could not be copied: " + err +
                   "\n\nNothing was changed. You can try again by opening the downloaded file again.",
               kMbError);
        return;
    }
    c.log.line("profile copied from " + cand);
}

}  // namespace vq
