/*
 * Reads request bodies as JSON, builds JSON replies, and converts times, numbers and text. A body
 * passes through parseJson, which limits nesting, and then parseObject, which turns each kind of
 * bad input into a 400 refusal. The functions keep no state between calls.
 */
#include "api.hpp"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace vq::svc {

namespace {
// Thrown from the parser callback to stop at once; parseJson catches it, so callers do not see it.
struct TooDeep {};
}  // namespace

// Returns a discarded value for both bad syntax and too much nesting; the optional flag tells the
// two apart.
json parseJson(const std::string& text, bool* tooDeep) {
    if (tooDeep) *tooDeep = false;
    // The parser itself does not recurse, but copying, comparing and dumping a value do:
    // a deep value is refused here, before anything else touches it.
    const json::parser_callback_t limit = [](int depth, json::parse_event_t ev, json&) {
        // The outermost container has depth 0, so kMaxJsonDepth levels pass and one more throws.
        if ((ev == json::parse_event_t::object_start || ev == json::parse_event_t::array_start) && depth >= kMaxJsonDepth)
            throw TooDeep{};
        return true;
    };
    try {
        // The last argument turns syntax errors into a discarded value instead of an exception.
        return json::parse(text, limit, false);
    } catch (const TooDeep&) {
        if (tooDeep) *tooDeep = true;
        return json(json::value_t::discarded);
    }
}

json parseObject(const std::string& body) {
    // A blank body counts as an object without members, so a request may leave it out.
    if (body.find_first_not_of(" \t\r\n") == std::string::npos) return json::object();
    bool deep = false;
    json j = parseJson(body, &deep);
    // Must come before the next check, since a body that is too deep is discarded as well.
    if (deep)
        refuse(400, "bad_json", "The request body is nested more than " + std::to_string(kMaxJsonDepth) + " levels deep.");
    if (j.is_discarded()) refuse(400, "bad_json", "The request body is not valid JSON.");
    if (!j.is_object()) refuse(400, "bad_json", "The request body must be a JSON object.");
    return j;
}

http::Response rawJsonReply(int status, std::string body) {
    http::Response r;
    r.status = status;
    r.set("Content-Type", "application/json; charset=utf-8");
    r.set("Cache-Control", "no-store");
    r.body = std::move(body);
    return r;
}

http::Response jsonReply(int status, const json& j) {
    // Invalid UTF-8 is replaced in the output; the default handler would throw while the reply is
    // being written.
    return rawJsonReply(status, j.dump(-1, ' ', false, json::error_handler_t::replace));
}

std::string isoTime(std::int64_t ms) {
    // Rounds down for times before 1970 too, so the fraction stays in 0 to 999: -1 gives second -1
    // and 999, thus 23:59:59.999.
    std::time_t secs = static_cast<std::time_t>(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
    int frac = static_cast<int>(ms - static_cast<std::int64_t>(secs) * 1000);
    std::tm tm{};
    gmtime_r(&secs, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, frac);
    return buf;
}

// Accepts the form isoTime writes, with the fraction and the Z optional. On failure ms is left
// unchanged.
bool parseIsoTime(const std::string& s, std::int64_t& ms) {
    int y, mo, d, h, mi, sec, used = 0;
    // Requiring 19 characters read refuses shortened fields such as "2024-1-5".
    if (std::sscanf(s.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &y, &mo, &d, &h, &mi, &sec, &used) != 6 || used != 19)
        return false;
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || sec > 60) return false;
    std::size_t i = 19;
    std::int64_t frac = 0;
    if (i < s.size() && s[i] == '.') {
        int digits = 0;
        // Digits after the third are read but dropped, and fewer are filled up: ".5" is 500 and
        // ".123456" is 123.
        for (++i; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i, ++digits)
            if (digits < 3) frac = frac * 10 + (s[i] - '0');
        if (digits == 0) return false;
        for (; digits < 3; ++digits) frac *= 10;
    }
    if (i < s.size() && s[i] == 'Z') ++i;
    if (i != s.size()) return false;
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = sec;
    ms = static_cast<std::int64_t>(timegm(&tm)) * 1000 + frac;
    return true;
}

std::string numberText(double v) {
    // Below 2^53 a whole double is exact and fits the integer, so 3.0 prints as "3". The bound
    // also keeps infinity away from the cast.
    if (std::floor(v) == v && std::fabs(v) < 9007199254740992.0) return std::to_string(static_cast<std::int64_t>(v));
    char buf[40];
    // 17 digits are enough to read the same double back.
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

// Length of the UTF-8 sequence starting with byte c (1 for stray continuation bytes).
static std::size_t seqLen(unsigned char c) {
    if (c >= 0xF0) return 4;
    if (c >= 0xE0) return 3;
    if (c >= 0xC0) return 2;
    return 1;
}

std::string cutChars(const std::string& s, std::size_t maxChars) {
    std::size_t i = 0, n = 0;
    while (i < s.size() && n < maxChars) {
        i += seqLen(static_cast<unsigned char>(s[i]));
        ++n;
    }
    // A sequence cut off at the end of the text can push i past it, hence the min. "é€x" cut to 2
    // gives 2 + 3 = 5 bytes.
    return s.substr(0, std::min(i, s.size()));
}

std::size_t charCount(const std::string& s) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size(); i += seqLen(static_cast<unsigned char>(s[i]))) ++n;
    return n;
}

static bool isSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

std::string trimSpace(const std::string& s) {
    std::size_t a = 0, b = s.size();
    while (a < b && isSpace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && isSpace(static_cast<unsigned char>(s[b - 1]))) --b;
    return s.substr(a, b - a);
}

// A run of blanks or control bytes becomes one space, written only when another character follows,
// so none is left at either end: " a\n\tb " gives "a b".
std::string collapseSpace(const std::string& s) {
    std::string out;
    bool space = false;
    for (unsigned char c : s) {
        if (isSpace(c) || c < 0x20) {
            space = true;
            continue;
        }
        if (space && !out.empty()) out += ' ';
        space = false;
        out += static_cast<char>(c);
    }
    return out;
}

}  // namespace vq::svc
