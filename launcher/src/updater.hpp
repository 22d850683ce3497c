// Automatic updates of the installed copy from the update feed.
#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "launcher.hpp"

namespace vq {

// The feed base address: the build's default, or VQ_UPDATE_FEED when it is a secure
// address (or plain http on this computer's loopback address).
std::string feedBaseSetting(Platform& p);
std::string defaultFeedBase(OsKind k);
bool acceptableFeed(std::string_view url);

// True when the bytes are a program file of the kind this launcher runs as.
bool isProgramFile(OsKind k, std::string_view bytes);

// One check; returns an error text or empty.
std::string checkUpdate(Ctx& c, const std::string& feedBase, const std::string& exePath);
// The task body. `wait` sleeps and returns false when the task should end.
void updater(Ctx& c, const std::string& exePath, const std::function<bool(long long ms)>& wait);

}  // namespace vq
