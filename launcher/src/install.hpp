// Installing, repairing and removing the per-user installation, the program-file swap,
// and copying an old browser profile into the new one.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "launcher.hpp"

namespace vq {

enum class Decision { HandedOver, Cancelled, RunOnce };
Decision installDecision(Ctx& c);

std::string install(Ctx& c, const std::string& exePath);
std::string swapIn(Platform& p, const std::string& target, std::string_view bytes);
std::vector<std::vector<std::string>> registryCommands(Ctx& c, unsigned long long programSize);
std::string installProblems(Ctx& c);
std::string readInstalledVersion(Ctx& c);
bool sameFile(Platform& p, const std::string& a, const std::string& b);
void startDetached(Ctx& c, const std::string& program, const std::vector<std::string>& args);
void uninstall(Ctx& c);
void cleanupOldInstall(Ctx& c);

struct PsResult {
    std::string out, error;
};
PsResult powershellOut(Ctx& c, const std::string& script);
std::string shortcutScript(const std::string& program, const std::string& installDir);
struct ShortcutFolders {
    std::string desktop, programs;
};
ShortcutFolders parseFolders(std::string_view text);
// Where shortcuts go on POSIX: the applications menu folder and the Desktop.
ShortcutFolders posixShortcutFolders(Platform& p);
std::string desktopEntry(const std::string& program, const std::string& installDir, const std::string& icon);
// The largest PNG image inside an icon file, or empty.
std::string largestIconPng(std::string_view ico);

void migrate(Ctx& c, const std::string& sourceFolder);
std::string copyDir(Platform& p, const std::string& from, const std::string& to);

}  // namespace vq
