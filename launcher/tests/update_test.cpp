/*
 * Runs the update check against a fake platform and a release feed built in memory, then looks at
 * the returned error, the snapshot, the files, the log and the fetched addresses. A test changes
 * fields of Feed first and then calls check(); the handler reads them when a request comes in, so
 * changes between two checks count too. A check asks for the latest release, verifies its
 * signature and details, and only then downloads, checks and swaps the program. The default Feed
 * matches the fixture's signature, so altering a signed field ends the check early unless the test
 * forces the verify answer.
 */
#include <gtest/gtest.h>

#include "fake_platform.hpp"
#include "release_fixture.hpp"
#include "updater.hpp"

using namespace vq;
using namespace vq::test;

namespace {

// Part of the signed text by way of Feed::url, so another value here would make the fixture
// signatures fail.
const std::string kBase = "https://feed.example/update";
const std::string kExe = "C:\\Users\\Ann\\AppData\\Local\\Programs\\Velquora\\Velquora.exe";

// Builds the least that passes as a Windows program: "MZ" at the start, and at byte 60 the
// little-endian offset of the PE mark. Only the lowest offset byte is set, so it reads as 0x80 =
// 128, where "PE\0\0" is placed. The length 4 is given because the literal holds zero bytes. The
// size must be at least 132.
std::string peFile(std::size_t size) {
    std::string b(size, '\0');
    b[0] = 'M', b[1] = 'Z';
    b[60] = char(0x80);
    b.replace(0x80, 4, std::string("PE\0\0", 4));
    return b;
}

// Builds a 64-bit little-endian ELF header followed by zeros, with the machine number stored low
// byte first at bytes 18 and 19. The magic is written as two literals because E is a hex digit and
// would otherwise be read as part of the \x7f escape.
std::string elfFile(std::size_t size, unsigned machine) {
    std::string b(size, '\0');
    b.replace(0, 4, "\x7f" "ELF");
    b[4] = 2, b[5] = 1, b[16] = 3;
    b[18] = char(machine & 0xff), b[19] = char(machine >> 8);
    return b;
}

// The release the fake server offers. Left alone it is a newer, correctly signed version; each
// test changes just the field it is about.
struct Feed {
    int latestStatus = 200;
    std::string latest;  // body; empty: built from the fields below
    bool offline = false;
    // An empty sha means the hash of program is computed for each request, so changing program
    // keeps the announced hash right.
    std::string version = "0.96.0", sha, url = kBase + "/download/Velquora-0.96.0.exe";
    // Negative means the length of program is announced. A value set by a test makes the announced
    // size differ from the bytes sent.
    long long size = -1;
    std::string sigJson = "\"" + kSigned + "\"";  // the "sig" value as JSON; empty: no "sig"
    // The signature covers the size and hash of exactly these bytes, so another length or filler
    // would need a new signature.
    std::string program = peFile(70000);
    int downloadStatus = 200;
    bool downloadOffline = false;
    // Reported along with a normal status and the whole body, so a read error must count even when
    // the bytes look complete.
    std::string bodyError;
};

// A harness with an installed program and the feed behind its HTTP handler. The handler holds a
// pointer to this object, so a copy would still answer from the original's Feed.
struct Updating : Harness {
    Feed f;
    explicit Updating(OsKind k = OsKind::Windows) : Harness(k) {
        p.exe = kExe;
        // Known old content, so a test can tell whether the program was replaced or left alone.
        p.file(kExe, "running program");
        p.onGet = [this](const std::string& url, std::size_t) {
            HttpReply r;
            if (url == kBase + "/latest") {
                // The comma expression sets the error and then returns the reply, which stands for
                // a failure below HTTP.
                if (f.offline) return r.error = "Could not resolve host", r;
                std::string sha = f.sha.empty() ? p.sha256Hex(f.program) : f.sha;
                long long size = f.size < 0 ? (long long)f.program.size() : f.size;
                // The "extra" member is unknown to the updater and shows that such members do not
                // spoil a release. A non-empty latest replaces the whole body, for malformed
                // answers.
                return reply(f.latestStatus, !f.latest.empty() ? f.latest
                                                               : "{\"version\":\"" + f.version + "\",\"notes\":\"n\",\"size\":" +
                                                                     std::to_string(size) + ",\"sha256\":\"" + sha +
                                                                     "\",\"url\":\"" + f.url + "\",\"extra\":[1]" +
                                                                     (f.sigJson.empty() ? "" : ",\"sig\":" + f.sigJson) + "}");
            }
            if (url == f.url) {
                if (f.downloadOffline) return r.error = "Connection reset", r;
                r = reply(f.downloadStatus, f.program);
                r.bodyError = f.bodyError;
                return r;
            }
            // An address built wrongly by the updater ends here and shows up as status 404.
            return reply(404, "");
        };
    }
    // Runs one check with the test key in place and returns its error text. Empty means no error,
    // which covers both "nothing newer" and "ready", so tests also read the snapshot's state.
    std::string check(const std::string& base = kBase) {
        Ctx& c = ctx();
        c.releaseKeys = {testReleaseKey()};
        return checkUpdate(c, base, kExe);
    }
};

}  // namespace

TEST(Update, CheckOutcomes) {
    const std::string V = "0.96.0";
    struct Case {
        const char* name;
        std::function<void(Feed&)> setup;
        // err is the returned text with the detail; reason is the short text in the snapshot. The
        // version stays empty when the answer could not be read, and is kept for failures after
        // that.
        std::string err, state, version, reason;
    } cases[] = {
        {"same version", [](Feed& f) { f.version = "0.95.2"; }, "", "none", "0.95.2", ""},
        {"older version", [](Feed& f) { f.version = "0.9.9"; }, "", "none", "0.9.9", ""},
        {"no version", [](Feed& f) { f.latest = "{\"notes\":\"x\"}"; }, "", "none", "", ""},
        {"four-part version", [](Feed& f) { f.version = "0.96.0.1"; }, "", "none", "0.96.0.1", ""},
        {"offline", [](Feed& f) { f.offline = true; }, "Could not resolve host", "error", "", "offline"},
        {"404", [](Feed& f) { f.latestStatus = 404; }, "latest: status 404", "error", "", "bad answer"},
        {"not JSON", [](Feed& f) { f.latest = "<html>"; }, "latest: status 200", "error", "", "bad answer"},
        {"size is text", [](Feed& f) { f.latest = "{\"version\":\"0.96.0\",\"size\":\"70000\"}"; }, "latest: status 200",
         "error", "", "bad answer"},
        {"upper-case hash", [](Feed& f) { f.sha = std::string(64, 'A'); }, "release details look wrong", "error", V,
         "bad release"},
        {"short hash", [](Feed& f) { f.sha = std::string(63, 'a'); }, "release details look wrong", "error", V, "bad release"},
        {"size 65,535", [](Feed& f) { f.size = 65535; }, "release details look wrong", "error", V, "bad release"},
        {"size 104,857,601", [](Feed& f) { f.size = 104857601; }, "release details look wrong", "error", V, "bad release"},
        {"foreign url", [](Feed& f) { f.url = "https://elsewhere.example/update/download/x.exe"; },
         "release details look wrong", "error", V, "bad release"},
        {"url outside download", [](Feed& f) { f.url = kBase + "/downloadx/x.exe"; }, "release details look wrong", "error",
         V, "bad release"},
        {"download transport", [](Feed& f) { f.downloadOffline = true; }, "Connection reset", "error", V, "download failed"},
        {"download 500", [](Feed& f) { f.downloadStatus = 500; }, "download: status 500", "error", V, "download failed"},
        {"one byte short", [](Feed& f) { f.size = 70001; }, "incomplete download", "error", V, "incomplete download"},
        {"one byte long", [](Feed& f) { f.size = 69999; }, "incomplete download", "error", V, "incomplete download"},
        {"read error", [](Feed& f) { f.bodyError = "connection closed"; }, "incomplete download", "error", V,
         "incomplete download"},
        {"hash mismatch", [](Feed& f) { f.sha = std::string(64, 'a'); }, "downloaded file failed its check", "error", V,
         "file check failed"},
        {"hash right, not a program", [](Feed& f) { f.program = std::string(70000, 'x'); },
         "downloaded file failed its check", "error", V, "file check failed"},
    };
    for (const auto& c : cases) {
        // A new machine for each row, so no snapshot, file or request carries over.
        Updating u;
        // Rows that change a signed field would otherwise stop at the signature and not reach the
        // rule they are about.
        u.p.verifyAnswer = true;  // signatures have their own table below
        c.setup(u.f);
        EXPECT_EQ(u.check(), c.err) << c.name;
        UpdSnapshot s = u.upd.snap();
        EXPECT_EQ(s.state, c.state) << c.name;
        EXPECT_EQ(s.version, c.version) << c.name;
        EXPECT_EQ(s.error, c.reason) << c.name;
        // None of these outcomes may touch the installed program.
        EXPECT_EQ(u.p.content(kExe), "running program") << c.name;
    }
}

// Each row but the first and last changes the release, the signature or the platform so that they
// no longer fit together. The last carries a valid signature over a size of 65535, which shows
// that a good signature does not replace the range checks.
TEST(Update, OnlyAReleaseSignedByOurKeyForThisPlatformIsDownloaded) {
    // The raw signature bytes let a row cut or extend the DER and encode it again as valid Base64,
    // so the refusal comes from the DER and not from the Base64.
    std::string der;
    ASSERT_TRUE(base64Decode(kSigned, der));
    // Adds quotes without escaping, so a row can write the two characters \n and the JSON parser
    // turns them into a real line break.
    const auto quoted = [](const std::string& t) { return "\"" + t + "\""; };
    // Well formed, so that the signature and not the hash format is what refuses it.
    const std::string otherSha = std::string(63, 'a') + "b";
    struct Case {
        const char* name;
        std::function<void(Feed&)> setup;
        std::string err, reason;
        // The platform is part of the signed text: the same feed that passes on Windows is refused
        // when the launcher runs as Posix.
        OsKind kind = OsKind::Windows;
    } cases[] = {
        {"signed", [](Feed&) {}, "", ""},
        {"version changed", [](Feed& f) { f.version = "0.96.1"; }, "release signature does not verify", "bad release"},
        {"size changed", [](Feed& f) { f.size = 70001; }, "release signature does not verify", "bad release"},
        {"sha256 changed", [&](Feed& f) { f.sha = otherSha; }, "release signature does not verify", "bad release"},
        {"url changed", [](Feed& f) { f.url = kBase + "/download/Velquora-0.96.0-x.exe"; },
         "release signature does not verify", "bad release"},
        {"platform changed", [](Feed&) {}, "release signature does not verify", "bad release", OsKind::Posix},
        {"another key", [&](Feed& f) { f.sigJson = quoted(kOtherKeySigned); }, "release signature does not verify",
         "bad release"},
        {"signed for the other platform", [&](Feed& f) { f.sigJson = quoted(kLinuxSigned); },
         "release signature does not verify", "bad release"},
        {"no sig", [](Feed& f) { f.sigJson.clear(); }, "release signature does not verify", "bad release"},
        {"empty sig", [&](Feed& f) { f.sigJson = quoted(""); }, "release signature does not verify", "bad release"},
        {"sig not text", [](Feed& f) { f.sigJson = "[1]"; }, "release signature does not verify", "bad release"},
        {"not Base64", [&](Feed& f) { f.sigJson = quoted("MEUCICdF*nT39rt"); }, "release signature does not verify",
         "bad release"},
        {"Base64 with a line break", [&](Feed& f) { f.sigJson = quoted(kSigned.substr(0, 40) + "\\n" + kSigned.substr(40)); },
         "release signature does not verify", "bad release"},
        {"truncated DER", [&](Feed& f) { f.sigJson = quoted(base64(der.substr(0, der.size() - 1))); },
         "release signature does not verify", "bad release"},
        {"extra bytes after the DER", [&](Feed& f) { f.sigJson = quoted(base64(der + std::string(1, '\0'))); },
         "release signature does not verify", "bad release"},
        {"signed, size out of range", [&](Feed& f) { f.size = 65535, f.sigJson = quoted(kSmallSigned); },
         "release details look wrong", "bad release"},
    };
    for (const auto& c : cases) {
        Updating u(c.kind);
        c.setup(u.f);
        EXPECT_EQ(u.check(), c.err) << c.name;
        UpdSnapshot st = u.upd.snap();
        EXPECT_EQ(st.error, c.reason) << c.name;
        // The accepted release replaces the program, so the checks below hold for refusals only.
        if (c.err.empty()) {
            EXPECT_EQ(st.state, "ready") << c.name;
            continue;
        }
        EXPECT_EQ(st.state, "error") << c.name;
        EXPECT_EQ(st.version, u.f.version) << c.name;
        // A single request shows that the refusal came before the download.
        EXPECT_EQ(u.p.urls, std::vector<std::string>{kBase + "/latest"}) << c.name << ": downloaded";
        EXPECT_EQ(u.p.content(kExe), "running program") << c.name;
    }
}

TEST(Update, SignatureCoversTheExactReleaseTextAndAnyCarriedKey) {
    Updating u;
    // Forces a refusal while the fake still records the text it was asked to verify, which is
    // compared below.
    u.p.verifyAnswer = false;
    EXPECT_EQ(u.check(), "release signature does not verify");
    EXPECT_EQ(u.p.verified, std::vector<std::string>{signedReleaseText()});
    EXPECT_EQ(u.p.urls.size(), 1u);

    // While a key is rotated the launcher carries both, and either signature passes.
    const std::vector<std::string> both = {kOtherKey, testReleaseKey()};
    const std::string message = signedReleaseText();
    // A new fake without a forced answer, so the results depend on the keys and signatures.
    FakePlatform p;
    // The matching key is second in the list, so a failure with the first key must not end the
    // search.
    EXPECT_TRUE(releaseSignatureOk(p, both, message, kSigned));
    EXPECT_TRUE(releaseSignatureOk(p, both, message, kOtherKeySigned));
    EXPECT_FALSE(releaseSignatureOk(p, {kOtherKey}, message, kSigned));
    // With no keys carried nothing passes; an empty list does not switch the check off.
    EXPECT_FALSE(releaseSignatureOk(p, {}, message, kSigned));
    EXPECT_EQ(releasePlatform(OsKind::Windows), "windows-x64");
}

TEST(Update, ReadyReplacesTheProgramAndWritesTheVersion) {
    Updating u;
    // Slashes at the end of the base are dropped: the first address fetched below has a single
    // one.
    ASSERT_EQ(u.check(kBase + "//"), "");
    UpdSnapshot s = u.upd.snap();
    EXPECT_EQ(s.state, "ready");
    EXPECT_EQ(s.version, "0.96.0");
    EXPECT_EQ(u.p.content(kExe), u.f.program);
    // The replaced program stays beside the new one under the name .old.
    EXPECT_EQ(u.p.content(kExe + ".old"), "running program");
    EXPECT_EQ(u.p.content("C:\\Users\\Ann\\AppData\\Local\\Programs\\Velquora\\version.txt"), "0.96.0");
    EXPECT_EQ(u.p.logLines.back(), "2024/01/05 09:03:07 update 0.96.0 ready (was 0.95.2)");
    // Exactly two requests, the release details before the download.
    EXPECT_EQ(u.p.urls, (std::vector<std::string>{kBase + "/latest", u.f.url}));
}

TEST(Update, SwapFailureKeepsTheProgram) {
    Updating u;
    // Makes the swap fail after the download has passed its checks. The caller gets the rename
    // error itself, the snapshot a general reason.
    u.p.failRename[kExe] = "rename: access denied";
    EXPECT_EQ(u.check(), "rename: access denied");
    EXPECT_EQ(u.upd.snap().error, "could not replace the program");
    EXPECT_EQ(u.p.content(kExe), "running program");
    // A failed swap must leave no .new file behind.
    EXPECT_FALSE(u.p.has(kExe + ".new"));
}

TEST(Update, BodyLimitsAndTrailingData) {
    Updating u;
    std::vector<std::size_t> limits;
    // Keeps the feed's handler so that the wrapper can note each limit and still give the normal
    // answers.
    auto inner = u.p.onGet;
    u.p.onGet = [&](const std::string& url, std::size_t max) {
        limits.push_back(max);
        return inner(url, max);
    };
    // Text after the JSON object is tolerated; were it a parse error, the check would return
    // "latest: status 200".
    u.f.latest = "{\"version\":\"0.95.2\"} trailing";
    EXPECT_EQ(u.check(), "");
    EXPECT_EQ(u.upd.snap().state, "none");
    u.f.latest.clear();
    u.check();
    // One limit for each of the two latest requests, then the download's: the announced 70000 plus
    // one byte, enough for a body that is too long to show.
    EXPECT_EQ(limits, (std::vector<std::size_t>{65536, 65536, 70001}));
}

// Waits are in milliseconds: 30 seconds before the first check, then 6 hours between checks. A
// ready update ends the task after one wait, while an error leads to another try.
TEST(Update, UpdaterScheduleStopsWhenReady) {
    struct Case {
        int latestStatus;
        std::vector<long long> waits;
        std::string state, lastLog;
    } cases[] = {
        {200, {30000}, "ready", "update 0.96.0 ready (was 0.95.2)"},
        {404, {30000, 21600000, 21600000}, "error", "update check: latest: status 404"},
    };
    for (const auto& c : cases) {
        Updating u;
        u.f.latestStatus = c.latestStatus;
        Ctx& ctx = u.ctx();
        ctx.feedBase = kBase;
        std::vector<long long> waits;
        updater(ctx, kExe, [&](long long ms) {
            waits.push_back(ms);
            return waits.size() < 3;  // the third wait ends the task
        });
        EXPECT_EQ(waits, c.waits);
        EXPECT_EQ(u.upd.snap().state, c.state);
        // Two in both rows for different reasons: details and download when ready, two failed
        // checks of the details otherwise.
        EXPECT_EQ(u.p.urls.size(), 2u);
        EXPECT_EQ(u.p.logLines.back(), "2024/01/05 09:03:07 " + c.lastLog);
    }
}

// A program must be of the format of its platform and, on Posix, for the processor the test is
// built for. The two-byte "MZ" must be refused although it has no offset field at byte 60 to read.
TEST(Update, ProgramFileChecks) {
    const auto W = OsKind::Windows, P = OsKind::Posix;
    std::string pe = peFile(65536);
    // Offset 0 points back at "MZ", where there is no PE mark.
    std::string zeroOffset = pe;
    zeroOffset[60] = 0;
    std::string farOffset = pe;
    farOffset[60] = char(0xfc), farOffset[61] = char(0xff);  // 65532 + 4 is not inside
    // Byte 0x82 is the first zero of "PE\0\0", so matching the two letters alone is not enough.
    std::string notPe = pe;
    notPe[0x82] = 'x';
#if defined(__aarch64__)
    const unsigned own = 183, other = 62;
#else
    const unsigned own = 62, other = 183;
#endif
    struct Case {
        OsKind k;
        std::string bytes;
        bool ok;
    } cases[] = {
        {W, pe, true},           {W, zeroOffset, false},         {W, farOffset, false},
        {W, notPe, false},       {W, "MZ", false},               {W, elfFile(65536, own), false},
        {P, elfFile(65536, own), true}, {P, elfFile(65536, other), false}, {P, pe, false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(isProgramFile(cases[i].k, cases[i].bytes), cases[i].ok) << i;
}

TEST(Update, FeedSetting) {
    struct Case {
        const char* url;
        bool ok;
    } cases[] = {
        {"https://updates.example.org/functions/v1/update", true},
        {"http://127.0.0.1:8787/functions/v1/update", true},
        {"http://localhost:8787/update", true},
        {"http://updates.example.org/update", false},
        {"http://127.0.0.1.evil.example/update", false},
        {"ftp://x/update", false},
        {"https://", false},
        {"HTTPS://Updates.Example.org/Update", true},
        {"https://updates.example.org", true},
        {"https://updates.example.org?x=1", false},
        {"https://updates.example.org/update#x", false},
        {"https://updates.example.org/up date", false},
        {"http://localhost/update", true},
        {"http://localhost:/update", false},
        {"http://localhost:80a/update", false},
        {"http://127.0.0.1@evil.example/update", false},
    };
    for (const auto& c : cases) EXPECT_EQ(acceptableFeed(c.url), c.ok) << c.url;
    FakePlatform p(OsKind::Posix);
    EXPECT_EQ(feedBaseSetting(p), defaultFeedBase(OsKind::Posix));
    EXPECT_TRUE(endsWith(defaultFeedBase(OsKind::Windows), "/update"));
    EXPECT_TRUE(startsWith(defaultFeedBase(OsKind::Windows), "https://"));
    // A refused setting falls back to the built-in address instead of stopping updates.
    p.envs["VQ_UPDATE_FEED"] = "http://insecure.example/update";
    EXPECT_EQ(feedBaseSetting(p), defaultFeedBase(OsKind::Posix));
    p.envs["VQ_UPDATE_FEED"] = "http://127.0.0.1:8787/functions/v1/update/linux";
    EXPECT_EQ(feedBaseSetting(p), "http://127.0.0.1:8787/functions/v1/update/linux");
}
