/*
 * Tests the launcher's text helpers with tables of inputs and expected results: encodings, quoting
 * for PowerShell, the log and Windows command lines, versions, paths and the output of reg. The
 * tests share no state and need no platform. Where a helper can refuse its input, the tables hold
 * both accepted and refused forms, often one character or byte apart. Each loop adds the row's
 * input or name to a failure.
 */
#include <gtest/gtest.h>

#include "registry.hpp"
#include "util.hpp"

using namespace vq;

// Text becomes UTF-16 with the low byte first, then Base64: "a" is the bytes 61 00, thus "YQA=".
// U+1F642 needs the pair D83D DE42, stored as 3D D8 42 DE.
TEST(Encoding, Base64OfUtf16) {
    struct Case {
        std::string in, b64;
    } cases[] = {
        {"", ""},
        {"a", "YQA="},
        {"ab", "YQBiAA=="},
        {"é€", "6QCsIA=="},
        {"\xf0\x9f\x99\x82", "PdhC3g=="},  // a surrogate pair
    };
    for (const auto& c : cases) EXPECT_EQ(base64(utf16le(c.in)), c.b64) << c.in;
    EXPECT_EQ(base64("abc"), "YWJj");
    EXPECT_EQ(fromUtf16(toUtf16("Grüße \xf0\x9f\x99\x82")), "Grüße \xf0\x9f\x99\x82");
}

// Only the one canonical spelling of a byte string is accepted: full padding, the standard
// alphabet, no blanks and no unused bits set. "YQ==" is "a", while "YR==" would give the same byte
// with a leftover bit set and is refused.
TEST(Encoding, StrictBase64Decoding) {
    struct Case {
        std::string text;
        bool ok;
        std::string bytes;
    } cases[] = {
        {"", true, ""},          {"YWJj", true, "abc"},  {"YWI=", true, "ab"},   {"YQ==", true, "a"},
        {"/+8=", true, "\xff\xef"}, {"YWJ", false, ""},    {"YQ", false, ""},      {"YW=j", false, ""},
        {"Y===", false, ""},     {"YR==", false, ""},    {"YWN=", false, ""},    {"YW J", false, ""},
        {"YWJj\n", false, ""},   {"YWI=YWJj", false, ""}, {"-_8=", false, ""},
    };
    for (const auto& c : cases) {
        std::string out;
        EXPECT_EQ(base64Decode(c.text, out), c.ok) << c.text;
        // After a refusal the content of out is left open.
        if (c.ok) {
            EXPECT_EQ(out, c.bytes) << c.text;
        }
    }
}

// The DER form is a sequence of two integers of varying length; the raw form is both values padded
// on the left to 32 bytes, 64 in all. Only the shortest DER spelling passes, and zero, negative or
// longer values are refused.
TEST(Encoding, EcdsaSignatureDer) {
    // Both start with a byte below 0x80, so they need no leading zero in DER.
    const std::string r32(32, '\x11'), s32(32, '\x22');
    // One length byte is enough, since no body here reaches 128 bytes.
    const auto seq = [](const std::string& body) { return std::string{0x30, char(body.size())} + body; };
    const auto integer = [](const std::string& v) { return std::string{0x02, char(v.size())} + v; };
    // The top bit is set, so DER reads this as negative unless a zero byte goes before it. The
    // table has it both ways.
    const std::string high = "\x80" + std::string(31, '\x01');
    struct Case {
        const char* name;
        std::string der;
        bool ok;
        std::string raw;
    } cases[] = {
        {"plain", seq(integer(r32) + integer(s32)), true, r32 + s32},
        {"short values padded", seq(integer("\x05") + integer("\x7f\x01")), true,
         std::string(31, '\0') + "\x05" + std::string(30, '\0') + "\x7f\x01"},
        {"leading zero before a high bit", seq(integer(std::string(1, '\0') + high) + integer(s32)), true, high + s32},
        {"negative", seq(integer(high) + integer(s32)), false, ""},
        {"zero", seq(integer(std::string(1, '\0')) + integer(s32)), false, ""},
        {"needless leading zero", seq(integer(std::string(1, '\0') + r32) + integer(s32)), false, ""},
        {"33 bytes of value", seq(integer("\x01" + r32) + integer(s32)), false, ""},
        {"trailing byte", seq(integer(r32) + integer(s32)) + std::string(1, '\0'), false, ""},
        {"byte inside the sequence", seq(integer(r32) + integer(s32) + std::string(1, '\0')), false, ""},
        {"one integer", seq(integer(r32)), false, ""},
        {"truncated", seq(integer(r32) + integer(s32)).substr(0, 69), false, ""},
        {"not a sequence", "\x31" + seq(integer(r32) + integer(s32)).substr(1), false, ""},
        {"empty", "", false, ""},
    };
    for (const auto& c : cases) {
        std::string raw;
        EXPECT_EQ(ecdsaDerToRaw(c.der, raw), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(raw, c.raw) << c.name;
        }
    }
}

TEST(Encoding, JsonStringEscapesHtmlCharacters) {
    EXPECT_EQ(jsonString("<b>&\"\\\n\x01"), R"("\u003cb\u003e\u0026\"\\\n\u0001")");
    EXPECT_EQ(jsonString("é"), "\"é\"");
}

// Bytes that are not valid UTF-8, and the delete character, are written as \x with two digits;
// valid UTF-8 stays readable.
TEST(Encoding, QuotedForTheLog) {
    EXPECT_EQ(logQuote("a\"b\\c\nd\te"), R"("a\"b\\c\nd\te")");
    EXPECT_EQ(logQuote(std::string("x\xff") + "\x7f"), R"("x\xff\x7f")");
    EXPECT_EQ(logQuote("ü"), "\"ü\"");
}

TEST(Encoding, PowerShellSingleQuotes) {
    // An empty value still gives a pair of quotes, so it remains an argument of its own.
    EXPECT_EQ(psQuote(""), "''");
    // PowerShell ends a single-quoted string at any of five quote marks: each is doubled.
    struct Case {
        std::string in, out;
    } cases[] = {
        {"C:\\Users\\O'Brien's", "'C:\\Users\\O''Brien''s'"},
        {"C:\\Users\\O\u2019Brien", "'C:\\Users\\O\u2019\u2019Brien'"},
        {"\u2018a\u201Ab\u201B", "'\u2018\u2018a\u201A\u201Ab\u201B\u201B'"},
        {"C:\\x\u2019; Remove-Item C:\\", "'C:\\x\u2019\u2019; Remove-Item C:\\'"},
        {"\u201C\u2017\u00E9", "'\u201C\u2017\u00E9'"},  // double quotes and neighbours stay single
        {"\xE2\x80", "'\xE2\x80'"},                      // a cut sequence is copied as it is
    };
    for (const auto& c : cases) EXPECT_EQ(psQuote(c.in), c.out) << c.in;
}

// The scheme is compared without regard to case. A request that starts on https may not be
// redirected to http; one that starts on http may go to either.
TEST(Encoding, RedirectsFromHttpsStayOnHttps) {
    EXPECT_STREQ(redirectSchemes("https://updates.example.org/latest"), "https");
    EXPECT_STREQ(redirectSchemes("HTTPS://updates.example.org/latest"), "https");
    EXPECT_STREQ(redirectSchemes("http://127.0.0.1:8787/latest"), "http,https");
}

// Backslashes are doubled only where a quote follows, and that includes the closing quote added
// here: a quoted path ending in one backslash ends in two. Two backslashes before an inner quote
// become four, plus one for the quote itself. Text without blanks or quotes stays as it is, even
// with a backslash at the end.
TEST(Encoding, WindowsArgumentQuoting) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"plain", "plain"},
        {"", "\"\""},
        {"--user-data-dir=C:\\Users\\A B\\Profile", "\"--user-data-dir=C:\\Users\\A B\\Profile\""},
        {"C:\\dir with space\\", "\"C:\\dir with space\\\\\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"a\\\\\"b", "\"a\\\\\\\\\\\"b\""},
        {"C:\\no\\space\\", "C:\\no\\space\\"},
    };
    for (const auto& c : cases) EXPECT_EQ(winQuoteArg(c.in), c.out) << c.in;
    // The third field is a ready command tail: it is used unchanged and the argument list is
    // ignored, as cmd has quoting rules of its own.
    Command raw{"cmd", {"ignored"}, "/c ping 127.0.0.1 -n 3 > nul & rmdir /s /q \"C:\\A B\"", ""};
    EXPECT_EQ(winCommandLine(raw), "cmd /c ping 127.0.0.1 -n 3 > nul & rmdir /s /q \"C:\\A B\"");
    EXPECT_EQ(winCommandLine({"C:\\Program Files\\x.exe", {"a b", "c"}, "", ""}), "\"C:\\Program Files\\x.exe\" \"a b\" c");
}

// Parts are compared as numbers, so 0.95.10 is newer than 0.95.2. A version needs exactly three
// parts of digits, each at most 9999, with blanks allowed around the whole. If either side does
// not parse the answer is false, so garbage does not lead to an update.
TEST(Versions, ParseAndCompare) {
    struct Case {
        const char* a;
        const char* b;
        bool newer;
    } cases[] = {
        {"0.95.10", "0.95.2", true},  {"0.95.2", "0.95.10", false}, {"0.95.2", "0.95.2", false},
        {"1.0.0", "0.99.9999", true}, {" 0.96.0\n", "0.95.2", true}, {"0.96", "0.95.2", false},
        {"0.96.0.1", "0.95.2", false}, {"0.96.10000", "0.95.2", false}, {"0.96.-1", "0.95.2", false},
        {"0.96.x", "0.95.2", false},  {"0.96.", "0.95.2", false},     {"", "0.95.2", false},
        {"0.96.0", "garbage", false}, {"9999.0.0", "0.95.2", true},   {"0.96.+1", "0.95.2", false},
    };
    for (const auto& c : cases) EXPECT_EQ(newer(c.a, c.b), c.newer) << c.a << " vs " << c.b;
    EXPECT_EQ(parseVer("0.95.2"), (std::array<int, 3>{0, 95, 2}));
}

TEST(Paths, CleanJoinAndParent) {
    const auto W = OsKind::Windows, P = OsKind::Posix;
    EXPECT_EQ(cleanPath(W, "C:/Users//Ann\\.\\x\\..\\AppData\\"), "C:\\Users\\Ann\\AppData");
    // The double backslash of a network path must survive, although repeated separators elsewhere
    // are merged.
    EXPECT_EQ(cleanPath(W, "\\\\server\\share\\a"), "\\\\server\\share\\a");
    EXPECT_EQ(cleanPath(P, "/a//b/./c/../d/"), "/a/b/d");
    // A relative path keeps a leading "..", since there is nothing to remove it from; at the root,
    // as in the next line, it is dropped.
    EXPECT_EQ(cleanPath(P, "../x"), "../x");
    EXPECT_EQ(cleanPath(P, "/.."), "/");
    EXPECT_EQ(joinPath(W, "C:\\Local", "Google\\Chrome\\chrome.exe"), "C:\\Local\\Google\\Chrome\\chrome.exe");
    EXPECT_EQ(joinPath(P, "/home/a/", "b"), "/home/a/b");
    EXPECT_EQ(parentDir(W, "C:\\Users\\Ann\\AppData\\Local\\Velquora"), "C:\\Users\\Ann\\AppData\\Local");
    // The parent of a top-level entry keeps its separator, because "C:" alone means the current
    // directory of that drive.
    EXPECT_EQ(parentDir(W, "C:\\x"), "C:\\");
    EXPECT_EQ(parentDir(P, "/x"), "/");
    EXPECT_EQ(baseName(P, "/a/b.txt"), "b.txt");
}

// The first REG_SZ line supplies the value, without the quotes and blanks around it, even when the
// quotes do not balance. A REG_EXPAND_SZ line is not used, so its unexpanded %x% is not taken for
// a path.
TEST(Registry, DefaultValueParsing) {
    struct Case {
        std::string out, value;
    } cases[] = {
        {"\r\nHKEY_CURRENT_USER\\...\\chrome.exe\r\n    (Default)    REG_SZ    C:\\Chrome\\chrome.exe\r\n\r\n",
         "C:\\Chrome\\chrome.exe"},
        {"    (Default)    REG_SZ    \"C:\\Program Files\\Chrome\\chrome.exe\"  \r\n", "C:\\Program Files\\Chrome\\chrome.exe"},
        {"    (Default)    REG_SZ    \"\"\"C:\\x y\\chrome.exe\"\"\r\n", "C:\\x y\\chrome.exe"},
        {"    (Default)    REG_EXPAND_SZ    %x%\r\n", ""},
        {"", ""},
        {"a\n    (Default)    REG_SZ    first\n    Other    REG_SZ    second\n", "first"},
    };
    for (const auto& c : cases) EXPECT_EQ(parseRegSz(c.out), c.value) << c.out;
}
