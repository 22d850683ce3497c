// Sign-in by e-mail code, refresh rotation, sign-out and the bearer check.
#include <set>
#include <atomic>
#include <thread>

#include "fixture.hpp"

namespace vq::svc::test {
namespace {

using AuthTest = ServiceTest;
VQ_BACKENDS(AuthTest);

// Each case must end in a 400 with its own error code and a non-empty message, and none may get as
// far as the mailer.
TEST_P(AuthTest, SendCodeRefusesAddressesThatAreNotOne) {
    // The bodies are raw text because one case does not parse and so could not be written as a
    // json value. The too-long address is 250 letters plus the eleven characters from the at sign
    // on, 261 in all.
    struct Case {
        const char* name;
        std::string body;
        const char* error;
    } cases[] = {
        {"missing", R"({})", "bad_email"},
        {"no at sign", R"({"email":"pastor.example.org"})", "bad_email"},
        {"no dot in domain", R"({"email":"a@localhost"})", "bad_email"},
        {"one-letter ending", R"({"email":"a@b.c"})", "bad_email"},
        {"space inside", R"({"email":"a b@church.org"})", "bad_email"},
        {"not a text", R"({"email":42})", "bad_email"},
        {"too long", R"({"email":")" + std::string(250, 'a') + R"(@church.org"})", "bad_email"},
        {"not JSON", "{email:", "bad_json"},
        {"JSON list", "[]", "bad_json"},
    };
    for (const auto& c : cases) {
        auto r = call("POST", "auth/send-code", c.body);
        EXPECT_EQ(r.status, 400) << c.name;
        EXPECT_EQ(r.body.value("error", ""), c.error) << c.name;
        EXPECT_FALSE(r.body.value("message", "").empty()) << c.name;
    }
    // Checked once after the loop, so it covers all nine cases together.
    EXPECT_TRUE(mail.sent.empty());
}

TEST_P(AuthTest, SignInGivesTheSessionShapeAndKeepsOneAccountPerAddress) {
    // The padding and capitals are deliberate: the mail must go to the trimmed, lower-case
    // address, and the verify below, sent with that form, must find the same code.
    auto r = post("auth/send-code", {{"email", "  Pastor@Church.ORG "}});
    ASSERT_EQ(r.status, 200);
    ASSERT_EQ(mail.sent.size(), 1u);
    EXPECT_EQ(mail.sent[0].to, "pastor@church.org");
    const std::string code = mail.lastCode();
    ASSERT_EQ(code.size(), 6u);

    // Typed with a space in the middle: only the digits count.
    r = post("auth/verify-code", {{"email", "pastor@church.org"}, {"code", code.substr(0, 3) + " " + code.substr(3)}});
    ASSERT_EQ(r.status, 200) << r.raw.body;
    const json s = r.body;
    EXPECT_GE(s["accessToken"].get<std::string>().size(), 40u);
    EXPECT_GE(s["refreshToken"].get<std::string>().size(), 40u);
    EXPECT_NE(s["accessToken"], s["refreshToken"]);
    // A fixed text, not isoTime(now + cfg.accessTtlMs), so this line depends on both the fixture's
    // starting clock and the access lifetime; changing either one breaks it.
    EXPECT_EQ(s["expiresAt"], "2026-01-01T01:00:00.000Z");
    EXPECT_EQ(s["user"]["email"], "pastor@church.org");

    // A minute is longer than the gap between two codes for one address, so the second sign-in is
    // not refused as too soon.
    now += 60000;
    const json again = signIn("PASTOR@church.org");
    EXPECT_EQ(again["user"]["id"], s["user"]["id"]);
    EXPECT_NE(again["accessToken"], s["accessToken"]);
}

TEST_P(AuthTest, CodesAndTokensAreStoredOnlyAsHashes) {
    post("auth/send-code", {{"email", "a@church.org"}});
    const std::string code = mail.lastCode();
    auto s = post("auth/verify-code", {{"email", "a@church.org"}, {"code", code}}).body;
    // The first code was used up by the sign-in, so a second address asks for one and leaves it
    // unused; that puts a live code in the store for the scan below.
    post("auth/send-code", {{"email", "b@church.org"}});
    const std::string pending = mail.lastCode();
    auto c = store->db().lease();
    // All cells of the five tables go into one set as text, so the check does not depend on column
    // names. A new table that holds secrets has to be added to the list by hand.
    std::set<std::string> cells;
    for (const char* t : {"codes", "access_tokens", "refresh_tokens", "sessions", "users"}) {
        auto rows = c->query(std::string("SELECT * FROM ") + t);
        for (std::size_t i = 0; i < rows.size(); ++i)
            for (std::size_t k = 0; k < rows.cols(); ++k) cells.insert(rows.text(i, k));
    }
    EXPECT_FALSE(cells.count(s["accessToken"]));
    EXPECT_FALSE(cells.count(s["refreshToken"]));
    EXPECT_FALSE(cells.count(pending));
    // The hashes must be present, which also proves that the scan read the token rows; without
    // this the three checks above would pass on empty tables.
    EXPECT_TRUE(cells.count(sha256Hex(s["accessToken"].get<std::string>())));
    EXPECT_TRUE(cells.count(sha256Hex(s["refreshToken"].get<std::string>())));
}

TEST_P(AuthTest, RepeatedCodeRequestsGet429) {
    ASSERT_EQ(post("auth/send-code", {{"email", "a@church.org"}}).status, 200);
    // Five seconds into the gap the message must promise 25 more, which fixes the gap at 30
    // seconds.
    now += 5000;
    auto r = post("auth/send-code", {{"email", "a@church.org"}});
    EXPECT_EQ(r.status, 429);
    EXPECT_EQ(r.body["error"], "too_many_requests");
    EXPECT_NE(r.body["message"].get<std::string>().find("25 seconds"), std::string::npos) << r.body["message"];
    // Another address is not held up.
    EXPECT_EQ(post("auth/send-code", {{"email", "b@church.org"}}).status, 200);

    // Starts at 1 because the first request of the test already counts towards the hour. The
    // refused one must not count, or the last round of this loop would fail.
    for (int i = 1; i < cfg.codesPerHour; ++i) {
        now += cfg.codeGapMs;
        EXPECT_EQ(post("auth/send-code", {{"email", "a@church.org"}}).status, 200) << i;
    }
    // The gap has passed again, so this refusal can only come from the hourly limit; the word
    // looked for in the message tells the two apart.
    now += cfg.codeGapMs;
    r = post("auth/send-code", {{"email", "a@church.org"}});
    EXPECT_EQ(r.status, 429);
    EXPECT_NE(r.body["message"].get<std::string>().find("hour"), std::string::npos);
    now += 3600 * 1000;
    EXPECT_EQ(post("auth/send-code", {{"email", "a@church.org"}}).status, 200);
}

TEST_P(AuthTest, VerifyRefusesExpiredReusedWrongAndReplacedCodes) {
    const std::string email = "a@church.org";
    auto verify = [&](const std::string& code) { return post("auth/verify-code", {{"email", email}, {"code", code}}); };
    // Changes only the first digit, so the result is still six digits but never the real code:
    // 123456 becomes 923456, and 987654 becomes 187654.
    auto wrongOf = [](const std::string& code) { return std::string(1, code[0] == '9' ? '1' : '9') + code.substr(1); };

    // Expired: one millisecond past its ten minutes.
    post("auth/send-code", {{"email", email}});
    std::string code = mail.lastCode();
    // Moves the clock by exactly the lifetime, so a code must already count as expired when its
    // age equals codeTtlMs.
    now += cfg.codeTtlMs;
    auto r = verify(code);
    EXPECT_EQ(r.status, 400);
    EXPECT_EQ(r.body["error"], "code_expired");

    // Reused: a code works once.
    now += cfg.codeGapMs;
    post("auth/send-code", {{"email", email}});
    code = mail.lastCode();
    EXPECT_EQ(verify(code).status, 200);
    // The answer is code_invalid, not code_wrong, because the successful sign-in removed the code
    // and nothing is left to compare with.
    r = verify(code);
    EXPECT_EQ(r.status, 400);
    EXPECT_EQ(r.body["error"], "code_invalid");

    // Replaced: asking again voids the earlier code.
    now += cfg.codeGapMs;
    post("auth/send-code", {{"email", email}});
    const std::string older = mail.lastCode();
    now += cfg.codeGapMs;
    post("auth/send-code", {{"email", email}});
    code = mail.lastCode();
    // Two random codes can happen to be equal; the older text would then sign in and use up the
    // code that the next part needs.
    if (older != code) {
        EXPECT_EQ(verify(older).body["error"], "code_wrong");
    }

    // Wrong: counted; the fifth wrong try ends the code, and the right one fails after it.
    for (int i = 1; i < cfg.codeTries - (older != code ? 1 : 0); ++i) {
        // The try spent on the older code already counts against the new one, so the loop is one
        // shorter when that check ran. With five tries: one spent above, three here, and the guess
        // after the loop is the fifth.
        r = verify(wrongOf(code));
        EXPECT_EQ(r.status, 400) << i;
        EXPECT_EQ(r.body["error"], "code_wrong") << i;
    }
    r = verify(wrongOf(code));
    EXPECT_EQ(r.status, 429);
    EXPECT_EQ(r.body["error"], "too_many_tries");
    EXPECT_EQ(verify(code).status, 400);

    // Malformed codes never reach the comparison.
    for (const char* bad : {"", "12345", "12345678901", "12a456"}) {
        // The code was ended above, yet the answer is bad_code and not code_invalid, so the shape
        // is checked before any stored code is looked up.
        r = verify(bad);
        EXPECT_EQ(r.status, 400) << bad;
        EXPECT_EQ(r.body["error"], "bad_code") << bad;
    }
}

TEST_P(AuthTest, FailedMailLeavesNoCodeAndLogsNoSecret) {
    mail.fail = true;
    ::testing::internal::CaptureStderr();
    auto r = post("auth/send-code", {{"email", "a@church.org"}});
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(r.status, 503);
    EXPECT_EQ(r.body["error"], "mail_failed");
    EXPECT_NE(log.find("relay refused"), std::string::npos);
    EXPECT_FALSE(store->code("a@church.org").has_value());
    // Any run of six digits fails this, not just the code itself, so a log line on this path must
    // not carry long numbers either.
    EXPECT_EQ(std::regex_search(log, std::regex("[0-9]{6}")), false) << log;
}

TEST_P(AuthTest, RefreshRotatesWithGraceAndEndsCopiedSessions) {
    const json first = signIn("a@church.org");
    const std::string r1 = first["refreshToken"];

    now += 1000;
    auto second = post("auth/refresh", {{"refreshToken", r1}});
    ASSERT_EQ(second.status, 200) << second.raw.body;
    EXPECT_NE(second.body["refreshToken"], r1);
    EXPECT_NE(second.body["accessToken"], first["accessToken"]);
    EXPECT_EQ(second.body["user"], first["user"]);
    // The new expiry counts from the moment of the refresh, not from the first sign-in.
    EXPECT_EQ(second.body["expiresAt"], isoTime(now + cfg.accessTtlMs));

    // A second caller with the same, just-used token (two windows at once) still gets in.
    now += cfg.refreshGraceMs;
    // This is exactly refreshGraceMs after the token was first used, so the end of the grace
    // period is inclusive.
    auto raced = post("auth/refresh", {{"refreshToken", r1}});
    ASSERT_EQ(raced.status, 200);
    EXPECT_EQ(post("sync/pull", json::object(), raced.body["accessToken"]).status, 200);

    // Past the grace the used token is a copy: the whole session ends.
    now += 1;
    // One millisecond later the same token is refused. The grace therefore runs from the first
    // use: had the second use restarted it, this call would still be allowed.
    auto late = post("auth/refresh", {{"refreshToken", r1}});
    EXPECT_EQ(late.status, 401);
    EXPECT_EQ(late.body["error"], "session_ended");
    // This token was never used and is well within its lifetime, so its refusal shows that the
    // session itself ended and not just the copied token.
    EXPECT_EQ(post("auth/refresh", {{"refreshToken", second.body["refreshToken"]}}).status, 401);
    EXPECT_EQ(post("sync/pull", json::object(), second.body["accessToken"]).status, 401);
}

TEST_P(AuthTest, RefreshAnswers401OnlyWhenTheSessionIsGone) {
    const json s = signIn("a@church.org");
    struct Case {
        // A malformed request gets 400, while 401 is kept for a session that cannot be renewed, so
        // a client can tell its own mistake from a sign-out.
        const char* name;
        json body;
        int status;
    } cases[] = {
        {"missing token", json::object(), 400},
        {"token not a text", {{"refreshToken", 5}}, 400},
        {"unknown token", {{"refreshToken", "x" + s["refreshToken"].get<std::string>()}}, 401},
    };
    for (const auto& c : cases) EXPECT_EQ(post("auth/refresh", c.body).status, c.status) << c.name;

    // An hour-old access token is refused, but its refresh token still renews the session.
    now += cfg.accessTtlMs;
    // The access token is exactly accessTtlMs old here and must already be refused; the refresh
    // token is checked at the same kind of edge below.
    EXPECT_EQ(post("sync/pull", json::object(), s["accessToken"]).status, 401);
    auto renewed = post("auth/refresh", {{"refreshToken", s["refreshToken"]}});
    ASSERT_EQ(renewed.status, 200);

    // A refresh token older than its lifetime is gone.
    now += cfg.refreshTtlMs;
    EXPECT_EQ(post("auth/refresh", {{"refreshToken", renewed.body["refreshToken"]}}).status, 401);
}

TEST_P(AuthTest, SignOutEndsTheSessionOnly) {
    const json a = signIn("a@church.org");
    const json other = signIn("a@church.org");  // the same person on a phone
    auto r = post("auth/sign-out", json::object(), a["accessToken"]);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body["ok"], true);
    EXPECT_EQ(post("sync/pull", json::object(), a["accessToken"]).status, 401);
    EXPECT_EQ(post("auth/refresh", {{"refreshToken", a["refreshToken"]}}).status, 401);
    // The other session belongs to the same account, so this shows that sign-out works on one
    // session and not on the user.
    EXPECT_EQ(post("sync/pull", json::object(), other["accessToken"]).status, 200);
}

TEST_P(AuthTest, EveryBearerRouteRefusesMissingOrWrongTokens) {
    const std::string good = tokenFor("a@church.org");
    // A new route that needs a bearer token belongs in this list. Each of the nine is tried with
    // all five header sets.
    const char* routes[] = {"auth/sign-out", "sync/pull", "sync/pull-studio", "sync/push", "sync/push-studio",
                            "backup/save", "backup/list", "backup/get", "community/submit"};
    const std::vector<std::pair<std::string, std::string>> headers[] = {
        {},
        {{"authorization", "Bearer "}},
        {{"authorization", "Basic " + good}},
        {{"authorization", "Bearer " + good + "x"}},
        {{"authorization", "Bearer " + std::string(300, 'a')}},
    };
    for (const char* route : routes) {
        for (const auto& h : headers) {
            // The body lacks what some routes require, such as the id for backup/get, so a 401
            // here also shows that the token is checked before the input.
            auto r = call("POST", route, "{}", h);
            EXPECT_EQ(r.status, 401) << route << " " << (h.empty() ? "" : h[0].second.substr(0, 12));
            EXPECT_EQ(r.body.value("error", ""), "unauthorized") << route;
        }
    }
}

// Runs f(i) for i in [0, n) on n threads started together.
template <class F>
void together(int n, F f) {
    std::vector<std::thread> threads;
    // The index is captured by value because the loop goes on changing it. The function is
    // captured by reference, which holds because every thread is joined before this returns.
    for (int i = 0; i < n; ++i) threads.emplace_back([&, i] { f(i); });
    for (auto& t : threads) t.join();
}

TEST_P(AuthTest, SimultaneousCodeRequestsSendOneMail) {
    std::atomic<int> ok{0}, refused{0};
    together(30, [&](int) {
        auto r = post("auth/send-code", {{"email", "a@church.org"}});
        if (r.status == 200) {
            ++ok;
        } else {
            ++refused;
            EXPECT_EQ(r.status, 429) << r.raw.body;
        }
    });
    // The test never moves the clock, so all thirty requests fall within one gap and just one may
    // pass, whichever thread gets there first.
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(refused, 29);
    EXPECT_EQ(mail.sent.size(), 1u);
}

TEST_P(AuthTest, SimultaneousGuessesUseUpTheTriesExactly) {
    ASSERT_EQ(post("auth/send-code", {{"email", "a@church.org"}}).status, 200);
    const std::string code = mail.lastCode();
    const std::string wrong = std::string(1, code[0] == '9' ? '1' : '9') + code.substr(1);
    std::atomic<int> checked{0}, other{0};
    together(50, [&](int) {
        auto r = post("auth/verify-code", {{"email", "a@church.org"}, {"code", wrong}});
        // With five tries, four guesses read code_wrong, one gets the 429 that ends the code, and
        // the other 45 find no code. A reply of any other kind is counted nowhere and breaks the
        // sums below.
        if (r.body.value("error", "") == "code_wrong") ++checked;
        else if (r.status == 429 || r.body.value("error", "") == "code_invalid") ++other;
    });
    // Every guess is counted before it is compared: only the allowed number were checked
    // (the last allowed one ends the code with a 429).
    EXPECT_EQ(checked, cfg.codeTries - 1);
    EXPECT_EQ(other, 50 - (cfg.codeTries - 1));
    EXPECT_EQ(post("auth/verify-code", {{"email", "a@church.org"}, {"code", code}}).status, 400);
}

TEST_P(AuthTest, OneCallerCannotUseUpOtherAddressesCodes) {
    for (int i = 0; i < cfg.codesPerClientHour; ++i)
        EXPECT_EQ(post("auth/send-code", {{"email", "p" + std::to_string(i) + "@church.org"}}).status, 200) << i;
    auto r = post("auth/send-code", {{"email", "victim@church.org"}});
    EXPECT_EQ(r.status, 429);
    // Every request so far used a fresh address, so neither the gap nor the hourly limit per
    // address can be the cause; the message must name the client limit.
    EXPECT_NE(r.body["message"].get<std::string>().find("network"), std::string::npos);
    // The address itself is untouched: its owner, calling from elsewhere, still gets a code.
    peer = "198.51.100.7:40000";
    EXPECT_EQ(post("auth/send-code", {{"email", "victim@church.org"}}).status, 200);
    // The limit must go by the host part of the peer alone, or a caller could start afresh with
    // each new connection.
    peer = "192.0.2.10:50001";  // the same caller on another port
    EXPECT_EQ(post("auth/send-code", {{"email", "other@church.org"}}).status, 429);
    // The clock stood still until now, so this single step takes all the counted requests out of
    // the hour.
    now += 3600 * 1000 + 1;
    EXPECT_EQ(post("auth/send-code", {{"email", "other@church.org"}}).status, 200);
}

}  // namespace
}  // namespace vq::svc::test
