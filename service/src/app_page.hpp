// The App page, served by the service at "/app/" so a share link can point at a public
// address and open with no launcher on the reader's computer.
#pragma once
#include <optional>
#include <string>

#include "http_server.hpp"

namespace vq::svc {

// The answer for a path outside the functions prefix, or nothing when the path is not
// the page's. Only GET and HEAD; the page is the same bytes the launcher embeds.
std::optional<http::Response> appPage(const std::string& method, const std::string& path);

}  // namespace vq::svc
