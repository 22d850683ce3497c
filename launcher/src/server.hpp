// The loopback server's request handler: page, assets, ping and the status route.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "http_server.hpp"
#include "launcher.hpp"

namespace vq {


// Host header check: "localhost:8080" or "127.0.0.1:8080", any letter case.
bool okHost(std::string_view host);
// Longest path isAssetPath looks at.
constexpr std::size_t kMaxAssetPath = 128;
// Matches the asset name pattern and holds no "..".
bool isAssetPath(std::string_view path);
std::string contentTypeFor(std::string_view path);
std::string statusJson(bool installed, bool portable, const UpdSnapshot& u);

http::Response handleRequest(Platform& p, const Values& v, const UpdState& upd, const AssetLookup& assets,
                             const http::Request& req);
http::Handler makeHandler(Platform& p, const Values& v, const UpdState& upd, AssetLookup assets);

}  // namespace vq
