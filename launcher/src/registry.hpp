// The reg tool: the real one on Windows; on POSIX a stand-in that keeps each key as a
// small file under the base folder and answers the same commands in the same shape.
#pragma once
#include <string>
#include <vector>

#include "launcher.hpp"

namespace vq {

inline constexpr const char* kUninstallKey = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Velquora";
inline constexpr const char* kOldUninstallKey = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tarnvesh";

// Runs reg hidden with these arguments ("add", "query", "delete").
ProcResult reg(Ctx& c, const std::vector<std::string>& args);
// The stand-in itself, keeping keys below `root`.
ProcResult posixReg(Platform& p, const std::string& root, const std::vector<std::string>& args);
std::string posixRegRoot(Platform& p);

// The default value of a key, or empty.
std::string regDefault(Ctx& c, const std::string& key);
// The REG_SZ data in reg query output, or empty.
std::string parseRegSz(const std::string& out);

}  // namespace vq
