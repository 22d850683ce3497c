/*
 * Checks the answers of the local server by passing requests straight to handleRequest, without a
 * socket. The Server fixture holds two sources of content, a map of built-in assets and fake files
 * beside the program, and its get builds a request and hands both over. Since the platform and the
 * update state are passed along with each request, a test can change them between two calls and
 * see the next answer follow. The tests cover who may ask, which paths are served and with which
 * headers.
 */
#include <gtest/gtest.h>

#include "fake_platform.hpp"
#include "server.hpp"

using namespace vq;
using namespace vq::test;

namespace {

struct Server {
    Harness h;
    Ctx* c;
    std::map<std::string, std::string> builtin = {
        {"TarnveshTest.html", "<title>Velquora</title>"},
        {"language-list.css", ".lang{}"},
        {"tarnvesh-icon.ico", "ICO"},
    };
    Server() {
        c = &h.ctx();
        // Only lang-de.json and app\x.js may be served from here. The hidden file, sub\x.css,
        // a..b.css, manifest.json and x.txt exist too, so their 404 comes from the path rules and
        // not from a missing file. language-list.css differs from the built-in text, which shows
        // which source answered.
        h.p.file("C:\\Users\\Ann\\Downloads\\lang-de.json", "{\"de\":1}");
        h.p.file("C:\\Users\\Ann\\Downloads\\app\\x.js", "js()");
        h.p.file("C:\\Users\\Ann\\Downloads\\app\\.x.js", "hidden");
        h.p.file("C:\\Users\\Ann\\Downloads\\sub\\x.css", "sub");
        h.p.file("C:\\Users\\Ann\\Downloads\\a..b.css", "dots");
        h.p.file("C:\\Users\\Ann\\Downloads\\manifest.json", "{}");
        h.p.file("C:\\Users\\Ann\\Downloads\\x.txt", "txt");
        h.p.file("C:\\Users\\Ann\\Downloads\\language-list.css", "beside");
    }
    http::Response get(const std::string& target, const std::string& method = "GET",
                       std::vector<std::pair<std::string, std::string>> headers = {{"host", "localhost:8080"}}) {
        http::Request r;
        r.method = method;
        r.target = target;
        r.headers = std::move(headers);
        AssetLookup look = [this](std::string_view n) -> std::optional<std::string_view> {
            // The lookup is exact in case. The answer to /tarnveshtest.HTML therefore shows that
            // the route itself ignores case and asks for the page by its proper name.
            auto it = builtin.find(std::string(n));
            if (it == builtin.end()) return std::nullopt;
            // The view points into the map's string, so the map must stay unchanged while a
            // request is handled.
            return std::string_view(it->second);
        };
        return handleRequest(h.p, c->v, c->upd, look, r);
    }
};

std::string header(const http::Response& r, const std::string& name) {
    for (const auto& [k, v] : r.headers)
        if (k == name) return v;
    // A marker instead of an empty string, so that a header that was not sent differs from one
    // sent empty.
    return "<none>";
}

}  // namespace

// Name and port must match in full, apart from case: localhost without a port and
// localhost:8080.evil both fail. The browser sends the name a page was opened under, so
// evil.com:8080 is refused even if that name leads to this machine.
TEST(Server, HostCheck) {
    Server s;
    struct Case {
        std::string host;
        int status;
    } cases[] = {
        {"localhost:8080", 200}, {"LOCALHOST:8080", 200}, {"127.0.0.1:8080", 200}, {"localhost", 403},
        {"127.0.0.1:80", 403},   {"[::1]:8080", 403},     {"evil.com:8080", 403}, {"localhost:8080.evil", 403},
        {"", 403},
    };
    for (const auto& c : cases) {
        auto r = s.get("/__qvx-ping", "GET", {{"host", c.host}});
        EXPECT_EQ(r.status, c.status) << c.host;
        if (c.status == 403) {
            EXPECT_EQ(r.body, "\n");
            EXPECT_EQ(header(r, "X-Content-Type-Options"), "nosniff");
        }
    }
    // A request with no Host header at all is refused like one with an empty value.
    EXPECT_EQ(s.get("/", "GET", {}).status, 403);
}

TEST(Server, RoutesMethodsAndAnswers) {
    Server s;
    // The ping route accepts any of the methods tried and ignores the query. Elsewhere the method
    // is checked before the path, so PUT on an unknown path gives 405 and not 404. Escapes are
    // decoded before the path is matched: /app%2Fx.js becomes app/x.js and is served, /..%5Cx.css
    // becomes ..\x.css and is not found, and /%zz cannot be decoded and gives 400.
    struct Case {
        std::string method, target;
        int status;
        std::string body, type;
    } cases[] = {
        {"GET", "/__qvx-ping", 200, "QVX-OK", "text/plain"},
        {"POST", "/__qvx-ping", 200, "QVX-OK", "text/plain"},
        {"DELETE", "/__qvx-ping?x=1", 200, "QVX-OK", "text/plain"},
        {"GET", "/", 200, "<title>Velquora</title>", "text/html; charset=utf-8"},
        {"GET", "/tarnveshtest.HTML", 200, "<title>Velquora</title>", "text/html; charset=utf-8"},
        {"POST", "/", 405, "\n", "text/plain; charset=utf-8"},
        {"PUT", "/nothing-here", 405, "\n", "text/plain; charset=utf-8"},
        {"GET", "/language-list.css", 200, ".lang{}", "text/css; charset=utf-8"},  // built-in wins
        {"GET", "/tarnvesh-icon.ico", 200, "ICO", "image/x-icon"},
        {"GET", "/lang-de.json", 200, "{\"de\":1}", "application/json"},
        {"GET", "/lang-fr.json", 404, "404 page not found\n", "text/plain; charset=utf-8"},
        {"GET", "/manifest.json", 404, "404 page not found\n", "text/plain; charset=utf-8"},
        {"GET", "/app/x.js", 200, "js()", "text/javascript; charset=utf-8"},
        {"GET", "/APP/X.JS", 404, "404 page not found\n", "text/plain; charset=utf-8"},  // matched, but no such file
        {"GET", "/app/.x.js", 404, "404 page not found\n", "text/plain; charset=utf-8"},
        {"GET", "/sub/x.css", 404, "404 page not found\n", "text/plain; charset=utf-8"},
        {"GET", "/a..b.css", 404, "404 page not found\n", "text/plain; charset=utf-8"},
        {"GET", "/x.txt", 404, "404 page not found\n", "text/plain; charset=utf-8"},
        {"GET", "/..%5Cx.css", 404, "404 page not found\n", "text/plain; charset=utf-8"},
        {"GET", "/app%2Fx.js", 200, "js()", "text/javascript; charset=utf-8"},
        {"GET", "/%zz", 400, "400 bad request\n", "text/plain; charset=utf-8"},
    };
    for (const auto& c : cases) {
        auto r = s.get(c.target, c.method);
        EXPECT_EQ(r.status, c.status) << c.method << " " << c.target;
        EXPECT_EQ(r.body, c.body) << c.method << " " << c.target;
        EXPECT_EQ(header(r, "Content-Type"), c.type) << c.method << " " << c.target;
    }
    auto page = s.get("/");
    EXPECT_EQ(header(page, "Cache-Control"), "no-cache");
    // This is the header by which ping tells a current launcher from an older one.
    EXPECT_EQ(header(s.get("/__qvx-ping"), "X-QVX-Launcher"), "0.95.2");
    EXPECT_EQ(header(s.get("/lang-de.json"), "Cache-Control"), "<none>");
    auto head = s.get("/", "HEAD");
    EXPECT_EQ(head.status, 200);
    // HEAD gets the status of GET, and the flag tells the sender to leave the body out.
    EXPECT_TRUE(head.omitBody);
}

TEST(Server, HtmlFileIsReadForEveryRequest) {
    Server s;
    // A set path replaces the built-in page completely. While the file is missing the answer is
    // 404, with no return to the built-in copy.
    s.c->v.htmlPath = "D:\\page.html";
    EXPECT_EQ(s.get("/").status, 404);
    EXPECT_EQ(s.get("/").body, "The app file is missing.\n");
    s.h.p.file("D:\\page.html", "one");
    EXPECT_EQ(s.get("/").body, "one");
    s.h.p.files["D:\\page.html"].data = "two";
    EXPECT_EQ(s.get("/TarnveshTest.html").body, "two");
}

TEST(Server, StatusRouteGuard) {
    Server s;
    using H = std::vector<std::pair<std::string, std::string>>;
    // The x-qvx value must be exactly 1. An Origin header may be absent, but if sent it must name
    // this machine with port 8080, over http or https. The word null, which browsers send for
    // pages without an origin of their own, is refused.
    struct Case {
        H headers;
        int status;
    } cases[] = {
        {{{"host", "localhost:8080"}}, 403},
        {{{"host", "localhost:8080"}, {"x-qvx", "true"}}, 403},
        {{{"host", "localhost:8080"}, {"x-qvx", "1"}}, 200},
        {{{"host", "localhost:8080"}, {"x-qvx", "1"}, {"origin", "http://localhost:8080"}}, 200},
        {{{"host", "localhost:8080"}, {"x-qvx", "1"}, {"origin", "https://127.0.0.1:8080"}}, 200},
        {{{"host", "localhost:8080"}, {"x-qvx", "1"}, {"origin", "http://localhost:8081"}}, 403},
        {{{"host", "localhost:8080"}, {"x-qvx", "1"}, {"origin", "http://evil.example"}}, 403},
        {{{"host", "localhost:8080"}, {"x-qvx", "1"}, {"origin", "null"}}, 403},
    };
    for (const auto& c : cases) {
        auto r = s.get("/__qvx-launcher", "POST", c.headers);
        EXPECT_EQ(r.status, c.status);
        // Refusals carry no-store as well, so neither kind of answer is kept by the browser.
        EXPECT_EQ(header(r, "Cache-Control"), "no-store");
        if (c.status == 403) {
            EXPECT_EQ(r.body, "");
            EXPECT_EQ(header(r, "Content-Type"), "text/plain; charset=utf-8");
        } else {
            EXPECT_EQ(header(r, "Content-Type"), "application/json");
        }
    }
    auto ok = s.get("/__qvx-launcher", "GET", {{"host", "127.0.0.1:8080"}, {"x-qvx", "1"}});
    EXPECT_EQ(ok.body,
              "{\"installed\":false,\"portable\":false,\"update\":{\"error\":\"\",\"state\":\"idle\",\"version\":\"\"},"
              "\"version\":\"0.95.2\"}\n");
    s.c->upd.set("error", "1.0.0", "<bad> & \"worse\"");
    // The context already exists at this point, so the switch to installed shows that the program
    // path is looked at for each request.
    s.h.p.exe = "C:\\Users\\Ann\\AppData\\Local\\Programs\\Velquora\\Velquora.exe";
    EXPECT_EQ(s.get("/__qvx-launcher", "GET", {{"host", "127.0.0.1:8080"}, {"x-qvx", "1"}}).body,
              "{\"installed\":true,\"portable\":false,\"update\":{\"error\":\"\\u003cbad\\u003e \\u0026 \\\"worse\\\"\","
              "\"state\":\"error\",\"version\":\"1.0.0\"},\"version\":\"0.95.2\"}\n");
}

TEST(Server, AssetPatternAndTypes) {
    // Language files need a non-empty tag without dots after "lang-", so lang-.json and
    // lang-d.e.json fail. The app folder allows scripts and styles but no images, no deeper
    // folders and no name that starts with a dot. Letter case does not matter.
    struct Case {
        const char* path;
        bool asset;
    } cases[] = {
        {"lang-de.json", true},   {"lang-pt-br.json", true}, {"lang-.json", false},    {"lang_de.json", false},
        {"x.woff2", true},        {"X.PNG", true},           {"a.b.svg", true},        {"x.html", false},
        {"app/x.css", true},      {"app/_x.js", true},       {"app/.x.js", false},     {"app/x.json", false},
        {"app/sub/x.js", false},  {"a..b.css", false},       {"app/..x.js", false},    {"x.ttf", true},
        {"LANG-DE.JSON", true},   {"app/x.png", false},      {"x", false},             {"app/.js", false},
        {"lang-de.css", true},    {"lang-d.e.json", false},  {"x.png/", false},        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isAssetPath(c.path), c.asset) << c.path;
    // Length is checked before anything else: a page on any site can make the browser ask
    // for a path of many thousand letters.
    const std::string longest = std::string(kMaxAssetPath - 4, 'a') + ".png";
    // The letters and the four of ".png" add up to exactly kMaxAssetPath, the longest path
    // allowed. One letter more is refused.
    EXPECT_TRUE(isAssetPath(longest));
    EXPECT_FALSE(isAssetPath("a" + longest));
    EXPECT_FALSE(isAssetPath(std::string(100000, 'a') + ".png"));
    EXPECT_EQ(contentTypeFor("a.WOFF2"), "font/woff2");
    EXPECT_EQ(contentTypeFor("app\\x.svg"), "image/svg+xml");
    // The dot belongs to the folder name, so the file has no extension and gets no type.
    EXPECT_EQ(contentTypeFor("a.b/x"), "");
}

TEST(Server, CrossSiteRequestsAreRefusedAndThePageIsNeverFramed) {
    Server s;
    struct Case {
        const char* site;  // Sec-Fetch-Site; empty: not sent (older browsers, the launcher's own ping)
        int status;
    } cases[] = {
        {"", 200}, {"none", 200}, {"same-origin", 200}, {"same-site", 200}, {"cross-site", 403}, {"Cross-Site", 403},
    };
    for (const auto& c : cases) {
        // The page, a built-in asset, the ping and a file beside the program: the check has to
        // apply to each of these routes.
        for (const char* target : {"/", "/tarnvesh-icon.ico", "/__qvx-ping", "/lang-de.json"}) {
            std::vector<std::pair<std::string, std::string>> h = {{"host", "127.0.0.1:8080"}};
            // An empty value means the header is left out, not that it is sent empty.
            if (*c.site) h.emplace_back("sec-fetch-site", c.site);
            auto r = s.get(target, "GET", h);
            EXPECT_EQ(r.status, c.status) << target << " " << c.site;
            if (c.status == 403) {
                EXPECT_EQ(r.body, "\n") << target;
            }
        }
    }
    auto page = s.get("/");
    // Both headers forbid framing: browsers that do not know frame-ancestors go by the older
    // X-Frame-Options.
    EXPECT_EQ(header(page, "X-Frame-Options"), "DENY");
    EXPECT_EQ(header(page, "Content-Security-Policy"), "frame-ancestors 'none'");
}
