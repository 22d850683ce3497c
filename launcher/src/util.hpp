// Small pure helpers: text, encodings, versions and paths of either system.
#pragma once
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform.hpp"

namespace vq {

std::string trim(std::string_view s);
std::string lower(std::string_view s);
bool iequals(std::string_view a, std::string_view b);
bool startsWith(std::string_view s, std::string_view prefix);
bool endsWith(std::string_view s, std::string_view suffix);
std::vector<std::string> split(std::string_view s, char sep);
std::string join(const std::vector<std::string>& parts, std::string_view sep);

std::string base64(std::string_view bytes);
// Strict Base64: the standard alphabet, padded to whole groups of four, unused bits
// zero. False on anything else.
bool base64Decode(std::string_view text, std::string& out);
// An ECDSA P-256 signature in DER (a SEQUENCE of two minimal positive INTEGERs of at
// most 32 bytes, nothing after it) as the 64 bytes r || s; false when it is not that.
bool ecdsaDerToRaw(std::string_view der, std::string& raw);
// UTF-8 to UTF-16 little-endian bytes (invalid input bytes become U+FFFD).
std::string utf16le(std::string_view utf8);
std::u16string toUtf16(std::string_view utf8);
std::string fromUtf16(std::u16string_view s);

// A JSON string literal; <, > and & as \u003c, \u003e, \u0026.
std::string jsonString(std::string_view s);
// A double-quoted literal with backslash escapes for the log (%q).
std::string logQuote(std::string_view s);
// A PowerShell single-quoted literal: single quotes (also U+2018 to U+201B) inside doubled.
std::string psQuote(std::string_view s);
// Schemes a redirect from this address may lead to, as a list for libcurl: a request
// that starts on https never falls back to plain http.
const char* redirectSchemes(std::string_view url);
// One argument quoted by the usual Windows command-line rules.
std::string winQuoteArg(std::string_view arg);
std::string winCommandLine(const Command& cmd);

// Three dot-separated decimal numbers, each 0..9999, after trimming.
std::optional<std::array<int, 3>> parseVer(std::string_view s);
// True when both parse and a is greater than b.
bool newer(std::string_view a, std::string_view b);

// Paths of the given system: "\" on Windows (either slash accepted), "/" elsewhere.
char pathSep(OsKind k);
std::string cleanPath(OsKind k, std::string_view p);
std::string joinPath(OsKind k, std::string_view a, std::string_view b);
std::string joinPath(OsKind k, std::string_view a, std::string_view b, std::string_view c);
std::string parentDir(OsKind k, std::string_view p);
std::string baseName(OsKind k, std::string_view p);

}  // namespace vq
