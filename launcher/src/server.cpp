/*
 * Answers the loopback server's requests. handleRequest narrows step by step: the Host header,
 * cross-site fetches, a decodable path, the two internal routes, the method, then the page or an
 * asset; a request that fails a step gets its error status at once. The page comes from htmlPath
 * when that is set and otherwise from the AssetLookup, while an asset is looked up first and then
 * read from the program's folder. Update progress, written by another thread, is read as a
 * UpdState snapshot taken under its lock.
 */
#include "server.hpp"

#include <algorithm>

#include "util.hpp"
#include "version.hpp"

namespace vq {

// The port is part of the match, so a bare localhost fails. Checking the name refuses a foreign
// host name that has been made to resolve to this machine.
bool okHost(std::string_view host) {
    const std::string h = lower(host), port = std::to_string(kPort);
    return h == "localhost:" + port || h == "127.0.0.1:" + port;
}

bool isAssetPath(std::string_view path) {
    // Real asset names are short: anything longer is refused before it is looked at.
    if (path.empty() || path.size() > kMaxAssetPath || path.find("..") != std::string_view::npos) return false;
    // Only this copy is lowered, so Logo.PNG passes while the caller still looks it up in its own
    // spelling.
    const std::string p = lower(path);
    // Only letters, digits and the extra characters pass. No caller lists a slash or backslash as
    // extra, so no further folder level can get through.
    auto plain = [](std::string_view s, std::string_view extra) {
        return !s.empty() && std::all_of(s.begin(), s.end(), [&](char c) {
            return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || extra.find(c) != std::string_view::npos;
        });
    };
    // The last dot splits the name: app/main.min.js gives app/main.min and js.
    const auto dot = p.rfind('.');
    if (dot == std::string::npos) return false;
    const std::string_view name = std::string_view(p).substr(0, dot), ext = std::string_view(p).substr(dot + 1);
    // plain refuses an empty remainder, so it has to run before name[4] is read.
    if (startsWith(name, "app/"))
        return (ext == "css" || ext == "js") && plain(name.substr(4), "_.-") && name[4] != '.';
    // JSON is limited to language files: lang-pt-br.json passes, while settings.json beside the
    // program is not served.
    if (ext == "json") return startsWith(name, "lang-") && plain(name.substr(5), "-");
    static const std::string_view kinds[] = {"png", "ico", "svg", "css", "woff", "woff2", "ttf"};
    return std::find(std::begin(kinds), std::end(kinds), ext) != std::end(kinds) && plain(name, "_.-");
}

std::string contentTypeFor(std::string_view path) {
    auto dot = path.rfind('.');
    auto sep = path.find_last_of("/\\");
    // A dot before the last separator belongs to a folder, so a.b/file has no extension; the
    // handler then sets no Content-Type.
    if (dot == std::string_view::npos || (sep != std::string_view::npos && dot < sep)) return "";
    const std::string ext = lower(path.substr(dot + 1));
    static const std::pair<const char*, const char*> types[] = {
        {"css", "text/css; charset=utf-8"}, {"js", "text/javascript; charset=utf-8"},
        {"json", "application/json"},       {"png", "image/png"},
        {"svg", "image/svg+xml"},           {"ico", "image/x-icon"},
        {"woff", "font/woff"},              {"woff2", "font/woff2"},
        {"ttf", "font/ttf"},
    };
    for (const auto& [e, t] : types)
        if (ext == e) return t;
    return "";
}

std::string statusJson(bool installed, bool portable, const UpdSnapshot& u) {
    auto b = [](bool x) { return x ? "true" : "false"; };
    // The version can come from the update feed, so the text fields go through jsonString instead
    // of being pasted in.
    return std::string("{\"installed\":") + b(installed) + ",\"portable\":" + b(portable) +
           ",\"update\":{\"error\":" + jsonString(u.error) + ",\"state\":" + jsonString(u.state) +
           ",\"version\":" + jsonString(u.version) + "},\"version\":" + jsonString(kLauncherVersion) + "}\n";
}

namespace {


// The path part of an origin-form or absolute-form target, decoded.
bool requestPath(const std::string& target, std::string& path) {
    std::string t = target;
    for (const char* scheme : {"http://", "https://"}) {
        if (startsWith(lower(t), scheme)) {
            auto slash = t.find('/', std::string(scheme).size());
            t = slash == std::string::npos ? "/" : t.substr(slash);
            break;
        }
    }
    return http::targetPath(t, path);
}

http::Response statusRoute(Platform& p, const Values& v, const UpdState& upd, const http::Request& req) {
    http::Response r;
    r.set("Content-Type", "text/plain; charset=utf-8");
    r.set("Cache-Control", "no-store");
    // A page of another origin can add this header only after a CORS preflight, and nothing here
    // grants one.
    if (req.header("x-qvx") != "1") {
        r.status = 403;
        return r;
    }
    std::string origin = req.header("origin");
    // Requests without an Origin pass. Otherwise the scheme is cut so okHost can judge host and
    // port; the value null is refused.
    if (!origin.empty()) {
        if (startsWith(origin, "http://")) origin.erase(0, 7);
        if (startsWith(origin, "https://")) origin.erase(0, 8);
        if (!okHost(origin)) {
            r.status = 403;
            return r;
        }
    }
    r.set("Content-Type", "application/json");
    r.body = statusJson(isInstalledCopy(p), v.portable, upd.snap());
    return r;
}

}  // namespace

http::Response handleRequest(Platform& p, const Values& v, const UpdState& upd, const AssetLookup& assets,
                             const http::Request& req) {
    // HEAD runs the same path as GET and differs only in omitBody, so both get the same status and
    // headers.
    const bool head = req.method == "HEAD";
    auto done = [&](http::Response r) {
        r.omitBody = head;
        return r;
    };
    if (!okHost(req.header("host"))) return done(http::textResponse(403, ""));
    // A page of another site may not load, probe or frame the app: the app window's own
    // navigation says "none" and the page's requests "same-origin".
    if (iequals(req.header("sec-fetch-site"), "cross-site")) return done(http::textResponse(403, ""));
    std::string path;
    if (!requestPath(req.target, path)) return done(http::textResponse(400, "400 bad request"));
    if (startsWith(path, "/")) path.erase(0, 1);

    // ping() in run.cpp relies on this exact body and header to recognise a running launcher, so
    // they must change together.
    if (path == "__qvx-ping") {
        http::Response r;
        r.set("Content-Type", "text/plain");
        r.set("X-QVX-Launcher", kLauncherVersion);
        r.body = "QVX-OK";
        return done(r);
    }
    if (path == "__qvx-launcher") return done(statusRoute(p, v, upd, req));
    // The two routes above accept any method; from here on only GET and HEAD are served.
    if (req.method != "GET" && !head) return done(http::textResponse(405, ""));

    if (path.empty() || iequals(path, kPageName)) {
        std::string bytes;
        // A set htmlPath replaces the built-in page completely: if it cannot be read the answer is
        // 404, not the built-in copy.
        if (!v.htmlPath.empty()) {
            if (!p.readFile(v.htmlPath, bytes).empty()) return done(http::textResponse(404, "The app file is missing."));
        } else if (auto page = assets(kPageName)) {
            bytes = std::string(*page);
        } else {
            return done(http::textResponse(404, "The app file is missing."));
        }
        http::Response r;
        r.set("Content-Type", "text/html; charset=utf-8");
        // The browser must ask again before reusing its copy, so a page from a newer launcher is
        // picked up.
        r.set("Cache-Control", "no-cache");
        r.set("X-Frame-Options", "DENY");
        r.set("Content-Security-Policy", "frame-ancestors 'none'");
        r.body = std::move(bytes);
        return done(r);
    }
    if (isAssetPath(path)) {
        http::Response r;
        if (auto a = assets(path)) {
            r.body = std::string(*a);
        } else {
            std::string rel = path;
            if (p.kind() == OsKind::Windows)
                for (auto& ch : rel)
                    if (ch == '/') ch = '\\';
            // The path is joined to the program's folder only after isAssetPath, which rules out
            // dot-dot, backslashes and any folder but app.
            if (!p.readFile(v.exeDir + pathSep(p.kind()) + rel, r.body).empty())
                return done(http::textResponse(404, "404 page not found"));
        }
        if (auto t = contentTypeFor(path); !t.empty()) r.set("Content-Type", t);
        return done(r);
    }
    return done(http::textResponse(404, "404 page not found"));
}

http::Handler makeHandler(Platform& p, const Values& v, const UpdState& upd, AssetLookup assets) {
    // p, v and upd are held by reference and must outlive the handler; the lookup is moved in and
    // owned by it.
    return [&p, &v, &upd, assets = std::move(assets)](const http::Request& req) {
        return handleRequest(p, v, upd, assets, req);
    };
}

}  // namespace vq
