// Fixed values of this build of the launcher.
#pragma once
namespace vq {
inline constexpr const char* kLauncherVersion = "0.95.2";
inline constexpr int kPort = 8080;
inline constexpr const char* kProductName = "Velquora";
inline constexpr const char* kPageName = "TarnveshTest.html";
inline constexpr const char* kCompanyName = "Ostrevin";
}  // namespace vq
