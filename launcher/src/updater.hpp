// Automatic updates of the installed copy from the update feed.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "launcher.hpp"

namespace vq {

// The feed base address: the build's default, or VQ_UPDATE_FEED when it is a secure
// address (or plain http on this computer's loopback address).
std::string feedBaseSetting(Platform& p);
std::string defaultFeedBase(OsKind k);
bool acceptableFeed(std::string_view url);

// True when the bytes are a program file of the kind this launcher runs as.
bool isProgramFile(OsKind k, std::string_view bytes);

// Releases are signed for one platform: "windows-x64", "linux-x64".
std::string releasePlatform(OsKind k);
// The exact text a release signature covers.
std::string releaseMessage(std::string_view platform, std::string_view version, std::uint64_t size,
                           std::string_view sha256, std::string_view url);
// True when `sigBase64` is a signature of `message` by one of `keys`.
bool releaseSignatureOk(Platform& p, const std::vector<std::string>& keys, std::string_view message,
                        std::string_view sigBase64);

// One check; returns an error text or empty.
std::string checkUpdate(Ctx& c, const std::string& feedBase, const std::string& exePath);
// The task body. `wait` sleeps and returns false when the task should end.
void updater(Ctx& c, const std::string& exePath, const std::function<bool(long long ms)>& wait);

}  // namespace vq
