/*
 * Answers the HTTP requests of the service: sign-in by mailed code, record sync, backups and
 * public reads such as Bible texts. handle checks the origin, strips the prefix from the path and
 * gives a Ctx to route, which picks the handler; a handler ends early with refuse, and handle
 * turns that into an error reply. Sign-in runs from sendCode to verifyCode, and refresh later
 * swaps the tokens. What push stores as JSON text, pull sends out again page by page.
 */
#include "service.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>

#include "api.hpp"
#include "app_page.hpp"
#include "bible.hpp"
#include "community.hpp"
#include "crypto.hpp"
#include "context.hpp"
#include "files.hpp"

namespace vq::svc {

// Gives milliseconds since 1970 in UTC, the unit of the times and lifetimes below.
Clock systemClock() {
    return [] {
        using namespace std::chrono;
        return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    };
}

// Members are initialised in the order the class declares them, so cfg_ must come before the
// helpers built from it; the parameter cfg is already moved from by then. Slashes at the end of
// the prefix are cut because the path checks add their own: /api/ becomes /api, and / becomes
// empty.
Service::Service(Config cfg, Store& store, Mailer& mailer, Clock clock)
    : cfg_(std::move(cfg)),
      store_(store),
      mailer_(mailer),
      clock_(std::move(clock)),
      lang_(std::make_unique<LangPacks>(cfg_.langDir)),
      releases_(std::make_unique<Releases>(cfg_.releasesDir, cfg_.publicUrl)),
      bible_(std::make_unique<BibleFiles>(cfg_.bibleDir, cfg_.bibleRepo)),
      scanRules_(std::make_unique<ScanRulesFile>(cfg_.scanRulesPath)) {
    while (!cfg_.prefix.empty() && cfg_.prefix.back() == '/') cfg_.prefix.pop_back();
    while (!cfg_.publicUrl.empty() && cfg_.publicUrl.back() == '/') cfg_.publicUrl.pop_back();
}

Service::~Service() = default;

// Lies 65,536 bytes above the larger of the backup and push limits, so a body just past a route's
// limit can still get that route's own refusal.
std::size_t Service::maxBodyBytes() const {
    return std::max<std::size_t>(static_cast<std::size_t>(cfg_.backupMaxBytes), kMaxPushBody) + 64 * 1024;
}

namespace {

void addCors(http::Response& r, const std::string& origin) {
    r.set("Access-Control-Allow-Origin", origin);
    // The allowed origin differs between callers, so a shared cache must keep their replies apart.
    r.set("Vary", "Origin");
}

http::Response errorReply(int status, const std::string& code, const std::string& message) {
    return jsonReply(status, json{{"error", code}, {"message", message}});
}

bool startsWith(const std::string& s, const std::string& p) { return s.compare(0, p.size(), p) == 0; }

const char* const kPushTooLarge = "This upload is too large: send at most 4 MB at once.";

}  // namespace

// Whole-text match: scheme, host and port must equal a configured entry, and a request without an
// origin is never allowed.
bool Service::allowedOrigin(const std::string& origin) const {
    return !origin.empty() && std::find(cfg_.origins.begin(), cfg_.origins.end(), origin) != cfg_.origins.end();
}

// The route's own words for a body past its limit; `path` is below the prefix.
std::string Service::tooLargeMessage(const std::string& path) const {
    if (path == "backup/save")
        return "This backup is too large for the cloud service (at most " + std::to_string(cfg_.backupMaxBytes) +
               " bytes).";
    if (startsWith(path, "sync/push")) return kPushTooLarge;
    return "The request is too large.";
}

// Builds an error reply from the head of a request alone, so it repeats the path and origin steps
// of handle. The path serves only to choose the words for a 413.
http::Response Service::refusal(int status, const http::Request& head) const {
    std::string path;
    if (http::targetPath(head.target, path) && startsWith(path, cfg_.prefix + "/")) path = path.substr(cfg_.prefix.size() + 1);
    http::Response out;
    switch (status) {
        case 413: out = errorReply(413, "too_large", tooLargeMessage(path)); break;
        case 431: out = errorReply(431, "headers_too_large", "The request headers are too large."); break;
        case 503: out = errorReply(503, "busy", "The service is busy. Please try again in a moment."); break;
        default: out = errorReply(status, "bad_request", "The request could not be read."); break;
    }
    const std::string& origin = head.header("origin");
    if (allowedOrigin(origin)) addCors(out, origin);
    return out;
}

http::Response Service::handle(const http::Request& req) {
    const std::string& origin = req.header("origin");
    const bool allowed = allowedOrigin(origin);

    if (req.method == "OPTIONS") {
        // Preflight, also for keepalive requests that carry a bearer token.
        http::Response r;
        r.status = 204;
        // A foreign origin gets a 403 without CORS headers; a request with no origin gets a plain
        // 204 with Allow.
        if (!origin.empty() && !allowed) return errorReply(403, "origin_not_allowed", "This origin may not call the service.");
        if (allowed) {
            addCors(r, origin);
            r.set("Access-Control-Allow-Methods", "GET, POST, OPTIONS");
            r.set("Access-Control-Allow-Headers", "authorization, content-type, x-qvx-file, accept");
            r.set("Access-Control-Max-Age", "600");
        }
        r.set("Allow", "GET, POST, OPTIONS");
        return r;
    }

    http::Response out;
    std::string path;
    const bool readable = http::targetPath(req.target, path);
    // Outside the prefix the app page has the first chance. With an empty prefix, a readable path
    // beginning with / belongs to the functions and appPage is not asked.
    if (readable && !startsWith(path, cfg_.prefix + "/"))
        if (auto page = appPage(req.method, path)) return *page;
    if (!readable || !startsWith(path, cfg_.prefix + "/")) {
        out = errorReply(404, "not_found", "There is no such function.");
    } else {
        // The clock is read once here, so the expiry and limit checks of one request use the same
        // moment.
        Ctx ctx{req, path.substr(cfg_.prefix.size() + 1), clock_(), store_, std::nullopt};
        try {
            out = route(ctx);
        } catch (const ApiError& e) {
            out = errorReply(e.status, e.code, e.message);
        } catch (const std::exception& e) {
            // Only the exception text: never the request body or its headers.
            std::fprintf(stderr, "error: %s %s: %s\n", req.method.c_str(), ctx.path.c_str(), e.what());
            out = errorReply(500, "server_error", "The service had a problem. Please try again later.");
        }
    }
    // Added after the error branches, so a page from an allowed origin can read refusals as well
    // as results.
    if (allowed) addCors(out, origin);
    return out;
}

// Compares the exact POST paths first, then the sync paths, then the GET paths. refuse leaves the
// function, so nothing runs after it.
http::Response Service::route(Ctx& ctx) {
    const std::string& p = ctx.path;
    const std::string& m = ctx.req.method;
    const bool get = m == "GET" || m == "HEAD";
    struct PostRoute {
        const char* path;
        http::Response (Service::*fn)(Ctx&);
    };
    static const PostRoute posts[] = {
        {"auth/send-code", &Service::sendCode},     {"auth/verify-code", &Service::verifyCode},
        {"auth/refresh", &Service::refresh},        {"auth/sign-out", &Service::signOut},
        {"backup/save", &Service::backupSave},      {"backup/list", &Service::backupList},
        {"backup/get", &Service::backupGet},        {"community/submit", &Service::communitySubmit},
    };
    for (const auto& r : posts) {
        if (p != r.path) continue;
        if (m != "POST") refuse(405, "method_not_allowed", "Use POST for this function.");
        return (this->*r.fn)(ctx);
    }
    if (p == "sync/pull" || p == "sync/pull-studio" || p == "sync/push" || p == "sync/push-studio") {
        if (m != "POST") refuse(405, "method_not_allowed", "Use POST for this function.");
        const bool studio = p.ends_with("-studio");
        return startsWith(p, "sync/pull") ? pull(ctx, studio) : push(ctx, studio);
    }

    // The handler is only chosen here and runs after the checks below, so an unknown path gives
    // 404 whatever the method, and a known one gives 405 before any work.
    std::function<http::Response()> getRoute;
    if (p == "community/sermons") getRoute = [&] { return communityList(ctx); };
    else if (p == "community/scan-rules") getRoute = [&] { return communityScanRules(ctx); };
    else if (startsWith(p, "community/sermons/")) getRoute = [&] { return communityOne(ctx, p.substr(18)); };
    else if (p == "lang/list") getRoute = [&] { return langList(ctx); };
    else if (startsWith(p, "lang/pack/")) getRoute = [&] { return langPack(ctx, p.substr(10)); };
    else if (startsWith(p, "bible/") || startsWith(p, "bible-repo/") || startsWith(p, "strongs/"))
        getRoute = [&] { return bible(ctx); };
    else if (startsWith(p, "update/")) {
        // update/latest and update/download/F serve Windows; update/{platform}/... any platform.
        std::string rest = p.substr(7), platform = "windows";
        // linux/download/app becomes platform linux and rest download/app, from which substr(9)
        // leaves app; download/app alone keeps windows.
        for (std::string pf : {"windows", "linux"}) {
            if (startsWith(rest, pf + "/")) {
                platform = pf;
                rest = rest.substr(pf.size() + 1);
            }
        }
        // Platform and file are captured as copies because these locals end before getRoute is
        // called.
        if (rest == "latest") getRoute = [this, &ctx, platform] { return updateLatest(ctx, platform); };
        else if (startsWith(rest, "download/"))
            getRoute = [this, &ctx, platform, file = rest.substr(9)] { return updateDownload(ctx, platform, file); };
    }
    if (!getRoute) refuse(404, "not_found", "There is no such function.");
    if (!get) refuse(405, "method_not_allowed", "Use GET for this function.");
    http::Response r = getRoute();
    // HEAD runs the GET handler in full so that its headers are the same; only the body is held
    // back.
    if (m == "HEAD") r.omitBody = true;
    return r;
}

// ---- Bible ----

// Ready files: public text, so any page may read them and caches may keep them.
http::Response Service::bible(Ctx& ctx) {
    const std::string& target = ctx.req.target;
    const auto file = bible_->get(ctx.path, target.substr(0, target.find_first_of("?#")));
    if (!file) refuse(404, "not_found", "There is no such Bible text.");
    http::Response r;
    r.set("ETag", file->etag);
    r.set("Cache-Control", "public, max-age=3600");
    r.set("Access-Control-Allow-Origin", "*");
    // Compared as one text, so a header listing several tags gets the full body. The tag and cache
    // headers are already set and go out with the 304.
    if (ctx.req.header("if-none-match") == file->etag) {
        r.status = 304;
        return r;
    }
    r.set("Content-Type", "application/json; charset=utf-8");
    r.body = file->body;
    return r;
}

// ---- accounts ----

namespace {

// Trimmed and lower-cased; empty when it does not look like an address.
std::string normalEmail(const json& v) {
    // Anything but text counts as no address. Case and outer spaces are dropped so that two
    // spellings of one address reach the same account.
    if (!v.is_string()) return "";
    std::string e = trimSpace(v.get<std::string>());
    for (auto& c : e) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (e.empty() || e.size() > 254) return "";
    for (unsigned char c : e)
        if (c <= 0x20 || c == 0x7f) return "";
    auto at = e.rfind('@');
    if (at == std::string::npos || at == 0) return "";
    std::string domain = e.substr(at + 1);
    auto dot = domain.rfind('.');
    // The last label needs two characters: a domain of b.co passes (4 - 1 - 1 = 2) and b.c does
    // not (1). A domain of .co alone fails because nothing stands before the dot.
    if (dot == std::string::npos || dot == 0 || domain.size() - dot - 1 < 2) return "";
    return e;
}

std::string requireEmail(const json& body) {
    std::string e = normalEmail(body.value("email", json()));
    if (e.empty()) refuse(400, "bad_email", "Enter a valid e-mail address.");
    return e;
}

// The salt makes equal codes hash differently. sendCode and verifyCode must both build the text
// this way, or no code would match.
std::string codeHash(const std::string& salt, const std::string& code) { return sha256Hex(salt + ":" + code); }

// The caller's IP address without its port ("ip:port", IPv6 addresses unbracketed).
std::string clientAddress(const http::Request& req) {
    // Splits at the last colon, since IPv6 has colons of its own: ::1:8080 gives ::1. The peer has
    // to carry a port for that.
    const auto colon = req.peer.rfind(':');
    return colon == std::string::npos ? req.peer : req.peer.substr(0, colon);
}

}  // namespace

http::Response Service::sendCode(Ctx& ctx) {
    ctx.limitBody(4096, "The request is too large.");
    const std::string email = requireEmail(ctx.body());
    // Each code gets a new salt. The code itself goes into the mail only; the store receives its
    // hash.
    const std::string code = randomDigits(6), salt = toHex(randomBytes(16));
    const CodeGrant grant =
        store_.requestCode(email, clientAddress(ctx.req), {codeHash(salt, code), salt, ctx.now + cfg_.codeTtlMs, 0},
                           ctx.now, {cfg_.codeGapMs, cfg_.codesPerHour, cfg_.codesPerClientHour});
    switch (grant.outcome) {
        case CodeGrant::Granted: break;
        case CodeGrant::TooSoon:
            // Rounded up, so 30,001 ms is shown as 31 seconds and nobody is told to come back too
            // early.
            refuse(429, "too_many_requests",
                   "A code was just sent. Please wait " + std::to_string((grant.waitMs + 999) / 1000) +
                       " seconds before asking for a new one.");
        case CodeGrant::AddressHour:
            refuse(429, "too_many_requests", "Too many codes were asked for this address. Please wait an hour and try again.");
        case CodeGrant::ClientHour:
            refuse(429, "too_many_requests", "Too many codes were asked from your network. Please wait an hour and try again.");
    }
    const auto minutes = cfg_.codeTtlMs / 60000;
    try {
        mailer_.send({email, "Your Velquora sign-in code: " + code,
                      "Your sign-in code for Velquora is:\n\n    " + code + "\n\nIt works for " +
                          std::to_string(minutes) +
                          " minutes. If you did not ask for it, you can ignore this e-mail.\n"});
    } catch (const std::exception& e) {
        // A code that was not delivered is dropped again. The mail error goes to the log, while
        // the caller gets a general text.
        store_.dropCode(email);
        std::fprintf(stderr, "error: sign-in mail not sent: %s\n", e.what());
        refuse(503, "mail_failed", "The code could not be sent. Please try again later.");
    }
    return jsonReply(200, {{"ok", true}, {"message", "We sent a code to " + email + "."}});
}

http::Response Service::session(const User& user, const std::string& access, std::int64_t accessExp,
                                const std::string& refresh) {
    return jsonReply(200, {{"accessToken", access},
                           {"refreshToken", refresh},
                           {"expiresAt", isoTime(accessExp)},
                           {"user", {{"id", user.id}, {"email", user.email}}}});
}

// The checks run in a fixed order: form of the code, one counted attempt, expiry, tries, hash, and
// last the claim. Account and session are created only after all of them.
http::Response Service::verifyCode(Ctx& ctx) {
    ctx.limitBody(4096, "The request is too large.");
    const json body = ctx.body();
    const std::string email = requireEmail(body);
    // White space typed or pasted into the code is dropped: 123 456 becomes 123456.
    std::string code;
    if (body.contains("code") && body["code"].is_string())
        for (char c : body["code"].get<std::string>())
            if (!std::isspace(static_cast<unsigned char>(c))) code += c;
    if (code.size() < 6 || code.size() > 10 || !std::all_of(code.begin(), code.end(), ::isdigit))
        refuse(400, "bad_code", "Enter the code from the e-mail.");

    // The attempt is counted before the comparison, so racing guesses use up tries too.
    auto pending = store_.attemptCode(email);
    if (!pending) refuse(400, "code_invalid", "That code is no longer valid. Ask for a new one.");
    if (pending->expires <= ctx.now) {
        store_.dropCode(email);
        refuse(400, "code_expired", "That code has expired. Ask for a new one.");
    }
    // With a limit of 5, the fifth attempt is still compared; a sixth that raced past is refused
    // even with the right code.
    if (pending->tries > cfg_.codeTries) {
        store_.dropCode(email);
        refuse(429, "too_many_tries", "Too many wrong codes. Ask for a new one.");
    }
    const std::string hash = codeHash(pending->salt, code);
    if (!sameText(hash, pending->hash)) {
        // A wrong guess that uses the last try ends the code at once, so the caller is not invited
        // to try it again.
        if (pending->tries >= cfg_.codeTries) {
            store_.dropCode(email);
            refuse(429, "too_many_tries", "Too many wrong codes. Ask for a new one.");
        }
        refuse(400, "code_wrong", "That code did not work. Check it, or ask for a new one.");
    }
    // The code is claimed before account and session are made; when the store says it is gone, the
    // request ends here.
    if (!store_.takeCode(email, hash)) refuse(400, "code_invalid", "That code is no longer valid. Ask for a new one.");

    const User user = store_.userForEmail(email, ctx.now);
    const std::string access = newToken(), refreshTok = newToken();
    const std::int64_t accessExp = ctx.now + cfg_.accessTtlMs;
    // The store gets hashes of the tokens and the plain ones go into the reply, so they cannot be
    // read back from the store.
    store_.createSession(user.id, sha256Hex(access), accessExp, sha256Hex(refreshTok), ctx.now + cfg_.refreshTtlMs,
                         ctx.now);
    return session(user, access, accessExp, refreshTok);
}

http::Response Service::refresh(Ctx& ctx) {
    ctx.limitBody(4096, "The request is too large.");
    const json body = ctx.body();
    const json& t = body.contains("refreshToken") ? body["refreshToken"] : json();
    if (!t.is_string() || t.get<std::string>().empty() || t.get<std::string>().size() > 200)
        refuse(400, "bad_request", "The refresh token is missing.");
    const std::string access = newToken(), refreshTok = newToken();
    const std::int64_t accessExp = ctx.now + cfg_.accessTtlMs;
    User user;
    // Finds the old token by its hash and passes the hashes of the new pair in the same call,
    // along with a grace time. rotate fills in user, and Gone is the only outcome that gives no
    // tokens.
    auto outcome = store_.rotate(sha256Hex(t.get<std::string>()), ctx.now, cfg_.refreshGraceMs, sha256Hex(access),
                                 accessExp, sha256Hex(refreshTok), ctx.now + cfg_.refreshTtlMs, user);
    if (outcome == RefreshOutcome::Gone) refuse(401, "session_ended", "Your session has ended. Please sign in again.");
    return session(user, access, accessExp, refreshTok);
}

http::Response Service::signOut(Ctx& ctx) {
    ctx.limitBody(4096, "The request is too large.");
    store_.revokeSession(ctx.user().sessionId);
    return jsonReply(200, {{"ok", true}});
}

// ---- sync ----

namespace {

const char* const kCollections[] = {"sermons", "churches", "categories", "stories", "events", "projects", "series"};

bool knownCollection(const std::string& c) {
    return std::any_of(std::begin(kCollections), std::end(kCollections), [&](const char* k) { return c == k; });
}

// A record id: a non-empty text of at most 200 characters, or a finite number.
bool readId(const json& v, std::string& out) {
    if (v.is_string()) {
        out = v.get<std::string>();
        return !out.empty() && charCount(out) <= 200;
    }
    if (v.is_number_integer()) {
        // The number 42 becomes the text 42, so a number and its text name the same record.
        out = v.dump();
        return true;
    }
    if (v.is_number_float() && std::isfinite(v.get<double>())) {
        out = numberText(v.get<double>());
        return true;
    }
    return false;
}

// A missing or null time counts as 0. The range is checked before the cast, as converting a double
// that does not fit is undefined; fractions are cut, so 1500.9 gives 1500.
std::int64_t readTime(const json& v, const std::string& field) {
    std::int64_t ms = 0;
    if (v.is_null()) return 0;
    // Up to the largest time a JavaScript date can hold.
    if (v.is_number() && v.get<double>() >= 0 && v.get<double>() <= 8.64e15) return static_cast<std::int64_t>(v.get<double>());
    if (v.is_string() && parseIsoTime(v.get<std::string>(), ms)) return ms;
    refuse(400, "bad_request", "`" + field + "` must be an ISO time.");
}

// Invalid UTF-8 becomes the replacement character; by default dump would throw and the whole page
// would be lost.
std::string jsonStr(const std::string& s) { return json(s).dump(-1, ' ', false, json::error_handler_t::replace); }

}  // namespace

// Pages through one user's records: since sets the start, after continues behind the last row
// sent, and the reply's last is the after of the next call.
http::Response Service::pull(Ctx& ctx, bool studio) {
    ctx.limitBody(4096, "The request is too large.");
    const json body = ctx.body();
    const std::string userId = ctx.user().user.id;
    const std::int64_t maxLimit = studio ? 20 : 500;

    const std::int64_t since = readTime(body.value("since", json()), "since");
    Cursor after;
    const json a = body.value("after", json());
    if (!a.is_null()) {
        if (!a.is_object()) refuse(400, "bad_request", "`after` must be the `last` cursor of the previous page.");
        after.t = readTime(a.value("t", json()), "after.t");
        const json c = a.value("c", json(""));
        // The studio variant has no collections: c must still be text there, but its value is
        // ignored.
        if (!c.is_string() || (!studio && !c.get<std::string>().empty() && !knownCollection(c.get<std::string>())))
            refuse(400, "bad_request", "`after.c` is not a collection.");
        if (!studio) after.c = c.get<std::string>();
        if (!readId(a.value("id", json()), after.id)) refuse(400, "bad_request", "`after.id` is not a valid id.");
    }
    std::int64_t limit = maxLimit;
    if (body.contains("limit") && !body["limit"].is_null()) {
        const json& l = body["limit"];
        if (!l.is_number_integer() || l.get<std::int64_t>() < 1) refuse(400, "bad_request", "`limit` must be a positive whole number.");
        // Larger requests are lowered, not refused: 1000 becomes 500, or 20 for studio.
        limit = std::min(l.get<std::int64_t>(), maxLimit);
    }

    // Asks for one row more than wanted to learn whether another page exists: with limit 500, a
    // 501st row sets more and is then cut, to be fetched with the next page.
    auto rows = store_.pull(userId, studio, since, after, limit + 1);
    const bool more = static_cast<std::int64_t>(rows.size()) > limit;
    if (more) rows.resize(static_cast<std::size_t>(limit));

    // Built by hand: the stored records are JSON already and need no second parse.
    std::string out = studio ? "{\"docs\":[" : "{\"items\":[";
    out.reserve(rows.size() * 256 + 128);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& it = rows[i];
        if (i) out += ',';
        out += '{';
        if (!studio) out += "\"c\":" + jsonStr(it.c) + ",";
        out += "\"id\":" + jsonStr(it.id) + ",\"u\":" + numberText(it.u) + ",\"deleted\":" + (it.deleted ? "true" : "false");
        // The stored text is pasted in as it is, so it has to be valid JSON, which push ensures by
        // writing it with dump. A deleted row has no such field.
        if (!it.deleted) out += (studio ? ",\"studio\":" : ",\"data\":") + it.data;
        out += '}';
    }
    out += "],\"last\":";
    // Taken after the cut, so it names the last row really sent. An empty page returns the
    // caller's own cursor, which keeps its place for the next call.
    if (!rows.empty()) {
        const auto& l = rows.back();
        out += "{\"t\":" + jsonStr(isoTime(l.t)) + (studio ? "" : ",\"c\":" + jsonStr(l.c)) + ",\"id\":" + jsonStr(l.id) + "}";
    } else if (after.t >= 0) {
        out += "{\"t\":" + jsonStr(isoTime(after.t)) + (studio ? "" : ",\"c\":" + jsonStr(after.c)) + ",\"id\":" + jsonStr(after.id) + "}";
    } else {
        out += "null";
    }
    out += ",\"more\":";
    out += more ? "true" : "false";
    out += ",\"epoch\":" + std::to_string(store_.epoch(userId)) + "}";
    return rawJsonReply(200, std::move(out));
}

// Checks and converts the whole list before one store call, so a single bad record stops the
// upload with nothing written. Numbering in the messages starts at 1: index 0 is Record 1.
http::Response Service::push(Ctx& ctx, bool studio) {
    ctx.limitBody(kMaxPushBody, kPushTooLarge);
    const json body = ctx.body();
    const std::string userId = ctx.user().user.id;
    const char* listKey = studio ? "docs" : "items";
    const std::size_t maxCount = studio ? kMaxDocs : kMaxItems, maxBytes = studio ? kMaxDocBytes : kMaxItemBytes;

    const json device = body.value("device", json(""));
    if (!device.is_string() || charCount(device.get<std::string>()) > 100)
        refuse(400, "bad_request", "`device` must be a text of at most 100 characters.");
    const json list = body.value(listKey, json());
    if (!list.is_array()) refuse(400, "bad_request", std::string("`") + listKey + "` must be a list.");
    if (list.size() > maxCount)
        refuse(413, "too_many_items", "Send at most " + std::to_string(maxCount) + (studio ? " manuscripts" : " records") + " at once.");

    std::vector<SyncItem> items;
    items.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        const json& x = list[i];
        const std::string at = std::string(studio ? "Manuscript " : "Record ") + std::to_string(i + 1) + ": ";
        if (!x.is_object()) refuse(400, "bad_item", at + "not an object.");
        SyncItem it;
        if (!studio) {
            const json c = x.value("c", json());
            if (!c.is_string() || !knownCollection(c.get<std::string>())) refuse(400, "bad_item", at + "unknown collection `c`.");
            it.c = c.get<std::string>();
        }
        if (!readId(x.value("id", json()), it.id)) refuse(400, "bad_item", at + "`id` must be a text of 1 to 200 characters or a number.");
        const json u = x.value("u", json());
        if (!u.is_null() && !(u.is_number() && std::isfinite(u.get<double>())))
            refuse(400, "bad_item", at + "`u` must be a time in milliseconds.");
        it.u = u.is_null() ? 0 : u.get<double>();
        const json del = x.value("deleted", json(false));
        if (!del.is_boolean() && !del.is_null()) refuse(400, "bad_item", at + "`deleted` must be true or false.");
        it.deleted = del.is_boolean() && del.get<bool>();
        // Content sent along with a deletion is ignored, and it.data stays as it was made.
        if (!it.deleted) {
            const json data = x.value(studio ? "studio" : "data", json());
            if (!data.is_object()) refuse(400, "bad_item", at + (studio ? "`studio` must be an object." : "`data` must be an object."));
            // Written again in compact form, so the limit below counts these bytes and not the
            // spacing of the request.
            it.data = data.dump(-1, ' ', false, json::error_handler_t::replace);
            if (it.data.size() > maxBytes)
                refuse(413, "item_too_large", at + "larger than " + std::to_string(maxBytes) + " bytes.");
        }
        items.push_back(std::move(it));
    }
    std::int64_t written = 0;
    try {
        written = store_.push(userId, device.get<std::string>(), items, studio, ctx.now, {cfg_.syncMaxRows, cfg_.syncMaxBytes});
    } catch (const OverQuota&) {
        // The text promises that nothing was kept, so the store has to undo the whole push when it
        // throws OverQuota. The size is shown in whole millions: 50,000,000 bytes gives 50 MB.
        refuse(413, "account_full",
               "Your cloud copy is full (at most " + std::to_string(cfg_.syncMaxRows) + " records and " +
                   std::to_string(cfg_.syncMaxBytes / 1000000) + " MB). Nothing of this upload was kept.");
    }
    return jsonReply(200, {{"written", written}});
}

// ---- backups ----

http::Response Service::backupSave(Ctx& ctx) {
    const std::string userId = ctx.user().user.id;
    // The body is the raw file, not JSON, and its limit comes from the configuration. The user is
    // checked first, so a caller without a session learns nothing about the size.
    if (ctx.req.body.size() > static_cast<std::size_t>(cfg_.backupMaxBytes))
        refuse(413, "too_large", tooLargeMessage(ctx.path));
    if (ctx.req.body.empty()) refuse(400, "bad_request", "The backup is empty.");
    const std::string name = trimSpace(ctx.req.header("x-qvx-file"));
    // Length is counted in characters, not bytes. Separators, control characters and the names .
    // and .. are refused so that the name cannot point at a folder.
    bool nameOk = !name.empty() && charCount(name) <= 200 && name != "." && name != "..";
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7f || c == '/' || c == '\\') nameOk = false;
    if (!nameOk) refuse(400, "bad_file_name", "The backup needs a file name (x-qvx-file) without folders.");
    std::string type = trimSpace(ctx.req.header("content-type"));
    // A backup without a type counts as plain bytes, and backupGet returns it as base64.
    if (type.empty()) type = "application/octet-stream";
    if (type.size() > 100) refuse(400, "bad_request", "The content type is too long.");
    const std::string id = store_.saveBackup(userId, name, type, ctx.req.body, ctx.now, cfg_.backupsKept);
    return jsonReply(200, {{"status", "success"}, {"message", "Backup saved."}, {"id", id}});
}

http::Response Service::backupList(Ctx& ctx) {
    ctx.limitBody(4096, "The request is too large.");
    const std::string userId = ctx.user().user.id;
    json list = json::array();
    for (const auto& b : store_.listBackups(userId))
        list.push_back({{"id", b.id}, {"fileName", b.fileName}, {"size", b.size}, {"timestamp", isoTime(b.created)}});
    return jsonReply(200, {{"status", "success"}, {"snapshots", list}});
}

http::Response Service::backupGet(Ctx& ctx) {
    ctx.limitBody(4096, "The request is too large.");
    const json body = ctx.body();
    const std::string userId = ctx.user().user.id;
    const json id = body.value("id", json());
    if (!id.is_string() || id.get<std::string>().empty() || id.get<std::string>().size() > 100)
        refuse(400, "bad_request", "`id` must name a backup.");
    auto found = store_.getBackup(userId, id.get<std::string>());
    // Someone else's backup answers exactly like a missing one.
    if (!found) refuse(404, "not_found", "That backup was not found.");
    const auto& [info, bytes] = *found;
    // Type and bytes must agree: a file marked JSON that does not parse goes out as base64. In the
    // JSON case payload is still a text, not a nested object, so the caller parses it once more.
    const bool jsonBody = startsWith(info.contentType, "application/json") &&
                          json::accept(bytes);  // checks without building a value
    return jsonReply(200, {{"status", "success"},
                           {"id", info.id},
                           {"fileName", info.fileName},
                           {"contentType", info.contentType},
                           {"encoding", jsonBody ? "json" : "base64"},
                           {"payload", jsonBody ? bytes : base64(bytes)}});
}

}  // namespace vq::svc
