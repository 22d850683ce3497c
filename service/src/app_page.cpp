#include "app_page.hpp"

#include "assets.hpp"

namespace vq::svc {

namespace {

constexpr const char* kPage = "TarnveshTest.html";

const vq::assets::Asset* find(const std::string& name) {
    for (const auto& a : vq::assets::builtin())
        if (name == a.name) return &a;
    return nullptr;
}


}  // namespace

std::optional<http::Response> appPage(const std::string& method, const std::string& path) {
    if (path != "/app" && path.rfind("/app/", 0) != 0) return std::nullopt;
    http::Response r;
    if (method != "GET" && method != "HEAD") {
        r = http::textResponse(405, "Use GET for the app page.");
        r.set("Allow", "GET, HEAD");
    } else if (path == "/app") {
        // Relative asset names resolve under the folder only with its slash.
        r.status = 301;
        r.set("Location", "/app/");
    } else {
        const std::string name = path.substr(5);
        const auto* a = find(name.empty() ? kPage : name);
        if (!a) {
            r = http::textResponse(404, "There is no such file.");
        } else {
            const std::string n = a->name;
            const bool page = n == kPage;
            r.set("Content-Type", page ? "text/html; charset=utf-8"
                                  : n.ends_with(".css") ? "text/css; charset=utf-8"
                                                        : "image/x-icon");
            r.set("Cache-Control", "no-cache");
            r.set("X-Content-Type-Options", "nosniff");
            if (page) {
                r.set("X-Frame-Options", "DENY");
                r.set("Content-Security-Policy", "frame-ancestors 'none'");
            }
            r.body.assign(a->bytes());
        }
    }
    r.omitBody = method == "HEAD";
    return r;
}

}  // namespace vq::svc
