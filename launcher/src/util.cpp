/*
 * Turns text, bytes, versions and paths from one form into another without keeping state between
 * calls. One UTF-8 decoder feeds both the UTF-16 conversion and the JSON and log quoting, so
 * malformed input is split into bad bytes in the same way for them. The path functions pass
 * through one normaliser that works on text alone and takes the system as a parameter, so Windows
 * paths can be handled on Linux too. The signature and Base64 decoders report failure by returning
 * false, and their output counts only after true.
 */
#include "util.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>

namespace vq {

namespace {
// Fixed ASCII set, so trimming does not depend on the C locale as std::isspace would.
bool isSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
}  // namespace

// A failure to start wins over the exit code, which means nothing if the program never ran. Empty
// text stands for success; code 3 gives "exit status 3".
std::string ProcResult::error() const {
    if (!startError.empty()) return startError;
    if (exitCode != 0) return "exit status " + std::to_string(exitCode);
    return "";
}

// The comparison is exact, so the stored names must already be lower-case. The first match wins,
// and a missing header looks the same as an empty one.
std::string HttpReply::header(std::string_view lowerName) const {
    for (const auto& [k, v] : headers)
        if (k == lowerName) return v;
    return "";
}

// The end scan stops at b, so text made only of white space gives an empty string.
std::string trim(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && isSpace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && isSpace(static_cast<unsigned char>(s[e - 1]))) --e;
    return std::string(s.substr(b, e - b));
}

std::string lower(std::string_view s) {
    std::string r(s);
    // The cast matters: a negative char passed to tolower is undefined behaviour.
    for (auto& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

bool iequals(std::string_view a, std::string_view b) { return a.size() == b.size() && lower(a) == lower(b); }
// substr clamps the length, so an s shorter than p compares unequal instead of failing.
bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
// The size test must come first, because the unsigned subtraction would otherwise wrap and substr
// would throw.
bool endsWith(std::string_view s, std::string_view p) { return s.size() >= p.size() && s.substr(s.size() - p.size()) == p; }

// Keeps empty pieces: n separators give n + 1 pieces, so "a..b" split at '.' gives "a", "" and
// "b", and empty text gives one empty piece. parseVer relies on this count, while cleanPath skips
// the empty pieces itself.
std::vector<std::string> split(std::string_view s, char sep) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        auto i = s.find(sep, start);
        out.emplace_back(s.substr(start, i == std::string_view::npos ? std::string_view::npos : i - start));
        if (i == std::string_view::npos) return out;
        start = i + 1;
    }
}

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
    std::string r;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) r += sep;
        r += parts[i];
    }
    return r;
}

std::string base64(std::string_view in) {
    static const char* t = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Four characters for each started group of three bytes: 4 bytes give (4 + 2) / 3 * 4 = 8.
    out.reserve((in.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Written as i + 2 < size because size - 2 would wrap for inputs shorter than two bytes.
    for (; i + 2 < in.size(); i += 3) {
        // The casts to unsigned char keep bytes from 0x80 up from being sign-extended over their
        // neighbours. "Man" becomes 0x4d616e, which gives "TWFu".
        unsigned v = (unsigned char)in[i] << 16 | (unsigned char)in[i + 1] << 8 | (unsigned char)in[i + 2];
        out += {t[v >> 18], t[(v >> 12) & 63], t[(v >> 6) & 63], t[v & 63]};
    }
    // One byte left fills two digits, with four zero bits at the end: "M" gives "TQ==".
    if (i + 1 == in.size()) {
        unsigned v = (unsigned char)in[i] << 16;
        out += {t[v >> 18], t[(v >> 12) & 63], '=', '='};
    } else if (i + 2 == in.size()) {
        unsigned v = (unsigned char)in[i] << 16 | (unsigned char)in[i + 1] << 8;
        out += {t[v >> 18], t[(v >> 12) & 63], t[(v >> 6) & 63], '='};
    }
    return out;
}

// Empty text decodes to no bytes and succeeds. On failure out may already hold the groups decoded
// so far.
bool base64Decode(std::string_view in, std::string& out) {
    out.clear();
    if (in.size() % 4 != 0) return false;
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        return c == '+' ? 62 : c == '/' ? 63 : -1;
    };
    for (std::size_t i = 0; i < in.size(); i += 4) {
        const bool last = i + 4 == in.size();
        // Padding is recognised only at the end of the last group. An '=' anywhere else goes
        // through value(), which gives -1 and rejects the text.
        const int pad = last ? (in[i + 3] == '=') + (in[i + 2] == '=' && in[i + 3] == '=') : 0;
        unsigned v = 0;
        for (int k = 0; k < 4; ++k) {
            // Padded places count as zero so the real digits still land in the top bits of the 24.
            // For "TQ==" the first byte is then 0x4d, "M"; "TR==" leaves 0x1000 in the low 16 bits
            // and is refused below.
            int d = k >= 4 - pad ? 0 : value(in[i + k]);
            if (d < 0) return false;
            v = v << 6 | unsigned(d);
        }
        // Bits that padding leaves unused must be zero, so each byte string has one text.
        if ((pad == 1 && (v & 0xff)) || (pad == 2 && (v & 0xffff))) return false;
        out += char(v >> 16);
        if (pad < 2) out += char(v >> 8 & 0xff);
        if (pad < 1) out += char(v & 0xff);
    }
    return true;
}

// Checks the outer header, then reads r and s in the same loop, widening each to exactly 32 bytes
// so that raw is 64 bytes on success.
bool ecdsaDerToRaw(std::string_view der, std::string& raw) {
    raw.clear();
    // Short-form lengths only: the longest P-256 signature is 72 bytes.
    if (der.size() < 8 || der.size() > 72 || der[0] != 0x30 || std::size_t(std::uint8_t(der[1])) != der.size() - 2)
        return false;
    // Skips the sequence tag and its length byte, both checked above.
    std::size_t at = 2;
    for (int n = 0; n < 2; ++n) {
        if (at + 2 > der.size() || der[at] != 0x02) return false;
        // Read as unsigned, so a long-form length byte (0x80 and up) exceeds 33 and is refused.
        std::size_t len = std::uint8_t(der[at + 1]);
        at += 2;
        // 33 allows 32 value bytes plus the zero byte that DER puts in front when the top bit is
        // set. The bound on at + len must hold before v[0] is read.
        if (len == 0 || len > 33 || at + len > der.size()) return false;
        std::string_view v = der.substr(at, len);
        if (std::uint8_t(v[0]) & 0x80) return false;                                  // negative
        if (v[0] == 0 && (len == 1 || !(std::uint8_t(v[1]) & 0x80))) return false;   // not minimal, or zero
        if (v[0] == 0) v.remove_prefix(1);
        if (v.size() > 32) return false;
        // Pads on the left because the numbers are big-endian: a 31-byte value gets one zero byte
        // in front.
        raw.append(32 - v.size(), '\0');
        raw.append(v);
        at += len;
    }
    // Both integers may be well formed and still leave bytes over; those make the whole signature
    // invalid.
    if (at != der.size()) {
        raw.clear();
        return false;
    }
    return true;
}

namespace {
// Decodes one UTF-8 sequence at s[i]; returns the code point and advances i, or
// returns -1 and advances by one byte when the sequence is invalid.
long decodeUtf8(std::string_view s, std::size_t& i) {
    unsigned char c = s[i];
    // n is the number of continuation bytes that should follow. A stray continuation byte (0x80 to
    // 0xbf) matches no pattern and gives -1.
    int n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    if (n == 0) {
        ++i;
        return c;
    }
    // Also catches a sequence cut off by the end of the text, before the loop reads past it.
    if (n < 0 || i + n >= s.size()) {
        ++i;
        return -1;
    }
    // Keeps the payload bits of the lead byte: 5, 4 or 3 bits for n of 1, 2 or 3. C3 A9 gives 3 <<
    // 6 | 0x29 = 0xe9.
    long cp = c & (0x3f >> n);
    for (int k = 1; k <= n; ++k) {
        unsigned char d = s[i + k];
        if ((d >> 6) != 2) {
            // Moves on by one byte only, so a valid character right after a broken lead byte is
            // still decoded.
            ++i;
            return -1;
        }
        cp = cp << 6 | (d & 0x3f);
    }
    // Smallest code point for each length; anything below is an overlong form. C0 80 would decode
    // to 0, but two bytes must give at least 0x80.
    static const long minFor[] = {0, 0x80, 0x800, 0x10000};
    if (cp < minFor[n] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) {
        ++i;
        return -1;
    }
    i += n + 1;
    return cp;
}
}  // namespace

std::u16string toUtf16(std::string_view s) {
    std::u16string out;
    for (std::size_t i = 0; i < s.size();) {
        long cp = decodeUtf8(s, i);
        if (cp < 0) cp = 0xfffd;
        if (cp >= 0x10000) {
            // Above U+FFFF a surrogate pair is needed. U+1F600 leaves 0xf600, which splits into
            // D83D and DE00.
            cp -= 0x10000;
            out += static_cast<char16_t>(0xd800 + (cp >> 10));
            out += static_cast<char16_t>(0xdc00 + (cp & 0x3ff));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

// Splits each unit by shifting, so the byte order does not depend on the host: "A" gives 41 00.
std::string utf16le(std::string_view s) {
    std::string out;
    for (char16_t u : toUtf16(s)) {
        out += static_cast<char>(u & 0xff);
        out += static_cast<char>(u >> 8);
    }
    return out;
}

std::string fromUtf16(std::u16string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        unsigned long cp = s[i];
        // Only a high surrogate directly followed by a low one forms a pair. A lone surrogate of
        // either kind becomes U+FFFD, so the result is valid UTF-8.
        if (cp >= 0xd800 && cp < 0xdc00 && i + 1 < s.size() && s[i + 1] >= 0xdc00 && s[i + 1] < 0xe000) {
            cp = 0x10000 + ((cp - 0xd800) << 10) + (s[i + 1] - 0xdc00);
            // The low half has been used up here and must not be read again as a lone surrogate.
            ++i;
        } else if (cp >= 0xd800 && cp < 0xe000) {
            cp = 0xfffd;
        }
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += {static_cast<char>(0xc0 | cp >> 6), static_cast<char>(0x80 | (cp & 0x3f))};
        } else if (cp < 0x10000) {
            out += {static_cast<char>(0xe0 | cp >> 12), static_cast<char>(0x80 | ((cp >> 6) & 0x3f)),
                    static_cast<char>(0x80 | (cp & 0x3f))};
        } else {
            out += {static_cast<char>(0xf0 | cp >> 18), static_cast<char>(0x80 | ((cp >> 12) & 0x3f)),
                    static_cast<char>(0x80 | ((cp >> 6) & 0x3f)), static_cast<char>(0x80 | (cp & 0x3f))};
        }
    }
    return out;
}

namespace {
void hexEscape(std::string& out, const char* prefix, unsigned v, int digits) {
    static const char* h = "0123456789abcdef";
    out += prefix;
    for (int k = digits - 1; k >= 0; --k) out += h[(v >> (4 * k)) & 15];
}

// Double-quotes UTF-8 text: `esc` appends an escape for a code point and returns true,
// or returns false to keep the character; `bad` escapes a byte that is not UTF-8.
template <class Esc, class Bad>
std::string quoteText(std::string_view s, Esc esc, Bad bad) {
    std::string out = "\"";
    for (std::size_t i = 0; i < s.size();) {
        // Remembers where the character began, since decodeUtf8 moves i. The original bytes from
        // there are copied when no escape applies.
        std::size_t at = i;
        long cp = decodeUtf8(s, i);
        if (cp < 0) bad(out, static_cast<unsigned char>(s[at]));
        else if (!esc(out, cp)) out.append(s.substr(at, i - at));
    }
    return out + "\"";
}

// Returns null when there is no short form. With `all` false the last four fall through to the
// caller's numeric escape, which keeps \a and \v, unknown to JSON, out of JSON text.
const char* namedEscape(long cp, bool all) {
    switch (cp) {
        case '"': return "\\\"";
        case '\\': return "\\\\";
        case '\n': return "\\n";
        case '\r': return "\\r";
        case '\t': return "\\t";
        case '\a': return all ? "\\a" : nullptr;
        case '\b': return all ? "\\b" : nullptr;
        case '\f': return all ? "\\f" : nullptr;
        case '\v': return all ? "\\v" : nullptr;
        default: return nullptr;
    }
}

}  // namespace

// With "<" escaped, text such as "</script>" cannot close a script element that holds the literal.
// U+2028 and U+2029 are escaped because older JavaScript treats them as line ends inside strings.
std::string jsonString(std::string_view s) {
    return quoteText(
        s,
        [](std::string& out, long cp) {
            if (const char* e = namedEscape(cp, false)) out += e;
            else if (cp < 0x20 || cp == '<' || cp == '>' || cp == '&' || cp == 0x2028 || cp == 0x2029)
                hexEscape(out, "\\u", static_cast<unsigned>(cp), 4);
            else return false;
            return true;
        },
        [](std::string& out, unsigned char) { out += "\\ufffd"; });
}

// Line breaks and other ASCII control characters are escaped, so a value stays on one log line. A
// byte that is not UTF-8 keeps its value: 0xff appears as \xff.
std::string logQuote(std::string_view s) {
    return quoteText(
        s,
        [](std::string& out, long cp) {
            if (const char* e = namedEscape(cp, true)) out += e;
            else if (cp < 0x20 || cp == 0x7f) hexEscape(out, "\\x", static_cast<unsigned>(cp), 2);
            else return false;
            return true;
        },
        [](std::string& out, unsigned char b) { hexEscape(out, "\\x", b, 2); });
}

std::string psQuote(std::string_view s) {
    // PowerShell ends a single-quoted string at U+2018 to U+201B as well as at "'"
    // (UTF-8 E2 80 98 to E2 80 9B); each is doubled like the apostrophe.
    std::string out = "'";
    for (std::size_t i = 0; i < s.size(); ++i) {
        out += s[i];
        if (s[i] == '\'') {
            out += '\'';
        } else if (s.substr(i, 2) == "\xE2\x80" && i + 2 < s.size() && std::uint8_t(s[i + 2]) >= 0x98 &&
                   std::uint8_t(s[i + 2]) <= 0x9B) {
            // The first byte is already written, so this adds the other two, then the whole
            // character again. Skipping two more bytes keeps the loop from scanning them a second
            // time.
            out.append(s.substr(i + 1, 2));
            out.append(s.substr(i, 3));
            i += 2;
        }
    }
    return out + "'";
}

// Lower-cased first, because schemes ignore case and "HTTPS:" must count as https.
const char* redirectSchemes(std::string_view url) { return startsWith(lower(url), "https:") ? "https" : "http,https"; }

std::string winQuoteArg(std::string_view a) {
    // An empty argument still needs quotes, or it would vanish from the command line.
    if (!a.empty() && a.find_first_of(" \t\n\v\"") == std::string_view::npos) return std::string(a);
    std::string out = "\"";
    std::size_t slashes = 0;
    for (char c : a) {
        // Backslashes are held back, because how they are written depends on whether a quote
        // follows.
        if (c == '\\') {
            ++slashes;
            continue;
        }
        // Before a quote each backslash is doubled and one more escapes the quote itself: one
        // backslash and a quote become three backslashes and a quote.
        if (c == '"') out.append(slashes * 2 + 1, '\\');
        else out.append(slashes, '\\');
        slashes = 0;
        out += c;
    }
    // The closing quote follows, so trailing backslashes are doubled too; otherwise the last one
    // would escape it.
    out.append(slashes * 2, '\\');
    return out + "\"";
}

// Non-empty rawArgs replaces args entirely and is added unquoted, so its quoting must already be
// right.
std::string winCommandLine(const Command& cmd) {
    std::string line = winQuoteArg(cmd.program);
    if (!cmd.rawArgs.empty()) return line + " " + cmd.rawArgs;
    for (const auto& a : cmd.args) line += " " + winQuoteArg(a);
    return line;
}

std::optional<std::array<int, 3>> parseVer(std::string_view s) {
    auto parts = split(trim(s), '.');
    if (parts.size() != 3) return std::nullopt;
    std::array<int, 3> v{};
    for (int i = 0; i < 3; ++i) {
        const auto& p = parts[i];
        // Four digits at most cannot overflow an int, so the from_chars result needs no check. The
        // digit test also refuses "-1", which from_chars would accept.
        if (p.empty() || p.size() > 4 ||
            !std::all_of(p.begin(), p.end(), [](unsigned char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        std::from_chars(p.data(), p.data() + p.size(), v[i]);
    }
    return v;
}

// Compares numbers from left to right, so 0.95.10 is newer than 0.95.2. Equal or unreadable
// versions give false.
bool newer(std::string_view a, std::string_view b) {
    auto va = parseVer(a), vb = parseVer(b);
    return va && vb && *va > *vb;
}

char pathSep(OsKind k) { return k == OsKind::Windows ? '\\' : '/'; }

// Resolves "." and ".." by text alone without looking at the disk, so links are not followed.
std::string cleanPath(OsKind k, std::string_view in) {
    const char sep = pathSep(k);
    std::string p(in);
    if (k == OsKind::Windows) std::replace(p.begin(), p.end(), '/', '\\');
    std::string prefix;
    std::size_t i = 0;
    // A drive without a separator after it is relative to that drive: "C:a" keeps its prefix but
    // is not rooted.
    if (k == OsKind::Windows && p.size() >= 2 && p[1] == ':') {
        prefix = p.substr(0, 2);
        i = 2;
    } else if (k == OsKind::Windows && startsWith(p, "\\\\")) {
        prefix = "\\";  // a UNC name keeps both leading separators
        i = 1;
    }
    bool rooted = i < p.size() && p[i] == sep;
    std::vector<std::string> parts;
    for (const auto& seg : split(std::string_view(p).substr(i), sep)) {
        if (seg.empty() || seg == ".") continue;
        if (seg == "..") {
            // A ".." removes the part before it. Above a root it is dropped; in a relative path it
            // stays, so "a/../../b" gives "../b".
            if (!parts.empty() && parts.back() != "..") parts.pop_back();
            else if (!rooted) parts.push_back(seg);
            continue;
        }
        parts.push_back(seg);
    }
    std::string out = prefix + (rooted ? std::string(1, sep) : "") + join(parts, std::string(1, sep));
    // A path with nothing left becomes ".", and a bare "C:" becomes "C:.", while "C:\" stays as it
    // is.
    if (out.empty() || out == prefix) out += prefix.empty() || !rooted ? "." : "";
    return out;
}

std::string joinPath(OsKind k, std::string_view a, std::string_view b) {
    // Without this an empty first part would leave a leading separator and turn a relative path
    // into a rooted one.
    if (a.empty()) return cleanPath(k, b);
    if (b.empty()) return cleanPath(k, a);
    return cleanPath(k, std::string(a) + pathSep(k) + std::string(b));
}

std::string joinPath(OsKind k, std::string_view a, std::string_view b, std::string_view c) {
    return joinPath(k, joinPath(k, a, b), c);
}

// The parent of a root is the root itself, so a loop that walks upwards must stop when the path no
// longer changes. A plain name gives ".".
std::string parentDir(OsKind k, std::string_view p) {
    std::string c = cleanPath(k, p);
    auto i = c.find_last_of(k == OsKind::Windows ? "\\:" : "/");
    if (i == std::string::npos) return ".";
    if (c[i] == ':') return c.substr(0, i + 1) + ".";
    // Keeps the separator so that "/a" gives "/" and not empty text; cleanPath removes it where it
    // is not the root.
    std::string d = c.substr(0, i + 1);
    return cleanPath(k, d);
}

// A root has no last part and gives empty text; "C:a" gives "a".
std::string baseName(OsKind k, std::string_view p) {
    std::string c = cleanPath(k, p);
    auto i = c.find_last_of(k == OsKind::Windows ? "\\:" : "/");
    return i == std::string::npos ? c : c.substr(i + 1);
}

}  // namespace vq
