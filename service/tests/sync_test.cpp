// Device sync routes: upsert by newer time, tombstones, cursor paging, epochs, limits.
#include "fixture.hpp"

namespace vq::svc::test {
namespace {

class SyncTest : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        // A skip in the base class only returns from its own SetUp, so it has to be noticed here
        // before a token is requested from a service that may not be running.
        if (IsSkipped()) return;
        token = tokenFor("a@church.org");
    }
    // The id is also copied into the data, so what a pull returns for a record contains it even
    // when the test did not list it.
    json item(const std::string& c, const json& id, double u, json data = json::object()) {
        data["id"] = id;
        return {{"c", c}, {"id", id}, {"u", u}, {"deleted", false}, {"data", data}};
    }
    // A list of records (a one-element braced list would otherwise copy its element).
    Reply push(const std::vector<json>& items, const std::string& tok = "") { return pushJson(json(items), tok); }
    Reply pushJson(const json& items, const std::string& tok = "") {
        return post("sync/push", {{"device", "dv_test"}, {"items", items}}, tok.empty() ? token : tok);
    }
    Reply pull(const json& body = json::object(), const std::string& tok = "") {
        return post("sync/pull", body, tok.empty() ? token : tok);
    }
    // Every item, following the cursor page by page.
    std::vector<json> pullAll(int limit, int* pages = nullptr) {
        std::vector<json> out;
        // Starts as null, which the first request sends as "after" to mean the beginning. From
        // then on it is the "last" value of the page before.
        json after;
        for (int n = 1;; ++n) {
            auto r = pull({{"after", after}, {"limit", limit}});
            EXPECT_EQ(r.status, 200) << r.raw.body;
            for (auto& it : r.body["items"]) out.push_back(it);
            after = r.body["last"];
            // The page count is a brake: if "more" never turned false, the loop would still end at
            // page 101.
            if (!r.body["more"].get<bool>() || n > 100) {
                if (pages) *pages = n;
                return out;
            }
        }
    }
    std::string token;
};
VQ_BACKENDS(SyncTest);

TEST_P(SyncTest, PushedRecordsAndTombstonesComeBackInOrder) {
    // The records are sent out of order on purpose, one of them a tombstone with the number 7 as
    // its id and no data. The number comes back as the text "7", and the fractional time 50.5
    // comes back unrounded.
    auto r = push({item("sermons", "s1", 100, {{"title", "Grace"}}),
                   {{"c", "churches"}, {"id", 7}, {"u", 200}, {"deleted", true}},
                   item("categories", "c1", 50.5)});
    ASSERT_EQ(r.status, 200) << r.raw.body;
    EXPECT_EQ(r.body["written"], 3);

    r = pull();
    ASSERT_EQ(r.status, 200);
    ASSERT_EQ(r.body["items"].size(), 3u);
    EXPECT_EQ(r.body["more"], false);
    EXPECT_EQ(r.body["epoch"], 1);
    // One push, one server time: ordered by collection, then id.
    const auto& items = r.body["items"];
    EXPECT_EQ(items[0]["c"], "categories");
    EXPECT_EQ(items[0]["u"], 50.5);
    EXPECT_EQ(items[1]["c"], "churches");
    EXPECT_EQ(items[1]["id"], "7");
    EXPECT_EQ(items[1]["deleted"], true);
    EXPECT_FALSE(items[1].contains("data"));
    EXPECT_EQ(items[2]["data"], json({{"id", "s1"}, {"title", "Grace"}}));
    EXPECT_EQ(items[2]["u"], 100);
    EXPECT_EQ(r.body["last"]["t"], isoTime(now));  // the server's clock at the push
    EXPECT_EQ(r.body["last"]["c"], "sermons");
    EXPECT_EQ(r.body["last"]["id"], "s1");
}

TEST_P(SyncTest, TheNewerEditWinsAndRepeatsWriteNothing) {
    push({item("sermons", "s1", 100, {{"title", "first"}})});
    // Each step builds on the one before. After the deletion at 160, an edit from 155 is older and
    // stays buried, while one from 170 brings the record back. At equal times the content decides:
    // the same content writes nothing, different content replaces what is stored.
    struct Step {
        const char* name;
        double u;
        const char* title;
        bool deleted;
        int written;
        const char* after;  // title afterwards; empty for a tombstone
    } steps[] = {
        {"older edit", 99, "older", false, 0, "first"},
        {"same edit again", 100, "first", false, 0, "first"},
        {"same time, other content", 100, "tie", false, 1, "tie"},
        {"newer edit", 150, "newer", false, 1, "newer"},
        {"newer deletion", 160, "", true, 1, ""},
        {"older edit after deletion", 155, "ghost", false, 0, ""},
        {"newer edit revives", 170, "back", false, 1, "back"},
    };
    for (const auto& s : steps) {
        // Moves only the server's clock. Which edit wins must depend on "u", so the older edits
        // still lose although they arrive later.
        now += 10;
        json it = s.deleted ? json{{"c", "sermons"}, {"id", "s1"}, {"u", s.u}, {"deleted", true}}
                            : item("sermons", "s1", s.u, {{"title", s.title}});
        auto r = push({it});
        EXPECT_EQ(r.body["written"], s.written) << s.name;
        auto all = pullAll(500);
        // A deleted record is still returned as one item, because other devices learn of the
        // deletion from its tombstone.
        ASSERT_EQ(all.size(), 1u) << s.name;
        if (*s.after) {
            EXPECT_EQ(all[0]["data"]["title"], s.after) << s.name;
        } else {
            EXPECT_EQ(all[0]["deleted"], true) << s.name;
        }
    }
}

TEST_P(SyncTest, CursorPagesAcrossEqualServerTimesWithoutGapsOrRepeats) {
    // Eleven records in one push share one server time; later pushes get later times.
    json batch = json::array();
    // Even numbers become sermons and odd ones events, six and five, so the pages of three have to
    // cross from one collection to the other inside a single server time.
    for (int i = 0; i < 11; ++i) batch.push_back(item(i % 2 ? "events" : "sermons", "r" + std::to_string(i), 1));
    pushJson(batch);
    push({item("series", "late", 1)});  // same clock reading, still a later stamp
    now += 1;
    push({item("churches", "later", 1)});

    int pages = 0;
    auto all = pullAll(3, &pages);
    // Thirteen records in pages of three make 3 + 3 + 3 + 3 + 1, hence five pages.
    EXPECT_EQ(pages, 5);
    ASSERT_EQ(all.size(), 13u);
    std::set<std::string> seen;
    for (auto& it : all) seen.insert(it["c"].get<std::string>() + "/" + it["id"].get<std::string>());
    EXPECT_EQ(seen.size(), 13u);
    // "series" sorts before "sermons", so with a shared server time this record would stand
    // between the events and the sermons. Its place after all eleven proves that the second push
    // got a later stamp.
    EXPECT_EQ(all[11]["id"], "late");
    EXPECT_EQ(all[12]["id"], "later");

    // Resuming from the last cursor finds only what came after it.
    auto r = pull({{"after", pull({{"limit", 500}}).body["last"]}});
    EXPECT_TRUE(r.body["items"].empty());
    EXPECT_EQ(r.body["more"], false);
    EXPECT_EQ(r.body["last"]["id"], "later");  // the cursor stays where it was
    now += 1;
    // Changing an old record gives it a new server time, which moves it past the saved cursor and
    // makes it appear again.
    push({item("sermons", "r0", 5)});
    r = pull({{"after", r.body["last"]}});
    ASSERT_EQ(r.body["items"].size(), 1u);
    EXPECT_EQ(r.body["items"][0]["id"], "r0");
}

TEST_P(SyncTest, SinceSkipsOlderServerTimes) {
    push({item("sermons", "old", 1)});
    // The cut lies 60 seconds after the first push and 60 seconds before the second. "since" is
    // accepted both as ISO text and as a number of milliseconds.
    const std::int64_t cut = now + 60000;
    now += 120000;
    push({item("sermons", "new", 1)});
    for (const json& since : {json(isoTime(cut)), json(cut)}) {
        auto r = pull({{"since", since}});
        ASSERT_EQ(r.status, 200) << since;
        ASSERT_EQ(r.body["items"].size(), 1u) << since;
        EXPECT_EQ(r.body["items"][0]["id"], "new");
    }
}

TEST_P(SyncTest, AResetStartsANewEpochWithAnEmptyCopy) {
    push({item("sermons", "s1", 1)});
    EXPECT_EQ(pull().body["epoch"], 1);
    auto user = store->findUser("a@church.org");
    ASSERT_TRUE(user);
    // Returns the new epoch. Records and manuscripts share it, so after a reset both pull routes
    // must report 2.
    EXPECT_EQ(store->resetSync(user->id), 2);
    auto r = pull();
    EXPECT_EQ(r.body["epoch"], 2);
    EXPECT_TRUE(r.body["items"].empty());
    EXPECT_EQ(post("sync/pull-studio", json::object(), token).body["epoch"], 2);
}

TEST_P(SyncTest, AccountsNeverSeeEachOthersRecords) {
    const std::string other = tokenFor("b@church.org");
    push({item("sermons", "s1", 10, {{"title", "mine"}})});
    // The second account uses the same collection and id with a newer time. With ids not kept
    // apart by account, this would overwrite the first one's record.
    EXPECT_EQ(push({item("sermons", "s1", 20, {{"title", "theirs"}})}, other).body["written"], 1);
    auto mine = pull().body["items"];
    ASSERT_EQ(mine.size(), 1u);
    EXPECT_EQ(mine[0]["data"]["title"], "mine");
    auto theirs = pull(json::object(), other).body["items"];
    ASSERT_EQ(theirs.size(), 1u);
    EXPECT_EQ(theirs[0]["data"]["title"], "theirs");
}

TEST_P(SyncTest, ManuscriptsSyncOnTheirOwnRoute) {
    json docs = json::array();
    for (int i = 0; i < 25; ++i) docs.push_back({{"id", i}, {"u", 5}, {"studio", {{"ms", "<p>" + std::to_string(i) + "</p>"}}}});
    auto r = post("sync/push-studio", {{"device", "dv"}, {"docs", docs}}, token);
    ASSERT_EQ(r.status, 200) << r.raw.body;
    EXPECT_EQ(r.body["written"], 25);

    // 20 at most per page, whatever is asked.
    r = post("sync/pull-studio", {{"limit", 500}}, token);
    // A limit above 20 is lowered and not refused, so the 25 manuscripts arrive as 20 and then 5.
    ASSERT_EQ(r.body["docs"].size(), 20u);
    EXPECT_EQ(r.body["more"], true);
    EXPECT_FALSE(r.body["docs"][0].contains("c"));
    EXPECT_TRUE(r.body["docs"][0]["studio"].contains("ms"));
    r = post("sync/pull-studio", {{"after", r.body["last"]}}, token);
    EXPECT_EQ(r.body["docs"].size(), 5u);
    EXPECT_EQ(r.body["more"], false);
    // Manuscripts are not records.
    EXPECT_TRUE(pull().body["items"].empty());
}

TEST_P(SyncTest, PushRefusesBadItemsAndWritesNothingOfThatRequest) {
    // The text alone fills the limit, so the JSON around it takes the record over.
    const std::string big(Service::kMaxItemBytes, 'x');
    struct Case {
        const char* name;
        json bad;
        int status;
        const char* error;
    } cases[] = {
        {"unknown collection", {{"c", "members"}, {"id", "m"}, {"u", 1}, {"data", json::object()}}, 400, "bad_item"},
        {"empty id", {{"c", "sermons"}, {"id", ""}, {"u", 1}, {"data", json::object()}}, 400, "bad_item"},
        {"id of 201 characters", {{"c", "sermons"}, {"id", std::string(201, 'i')}, {"u", 1}, {"data", json::object()}}, 400, "bad_item"},
        {"id an object", {{"c", "sermons"}, {"id", json::object()}, {"u", 1}, {"data", json::object()}}, 400, "bad_item"},
        {"time as text", {{"c", "sermons"}, {"id", "x"}, {"u", "yesterday"}, {"data", json::object()}}, 400, "bad_item"},
        {"deleted as text", {{"c", "sermons"}, {"id", "x"}, {"u", 1}, {"deleted", "yes"}, {"data", json::object()}}, 400, "bad_item"},
        {"live without data", {{"c", "sermons"}, {"id", "x"}, {"u", 1}}, 400, "bad_item"},
        {"not an object", "sermons", 400, "bad_item"},
        {"record too large", {{"c", "sermons"}, {"id", "x"}, {"u", 1}, {"data", {{"t", big}}}}, 413, "item_too_large"},
    };
    for (const auto& c : cases) {
        // The good record comes first and the bad one second, so the message must say "Record 2",
        // counting from 1. The empty pull after the loop shows that the good one was not stored
        // either.
        auto r = push({item("sermons", "good", 1), c.bad});
        EXPECT_EQ(r.status, c.status) << c.name << ": " << r.raw.body;
        EXPECT_EQ(r.body.value("error", ""), c.error) << c.name;
        EXPECT_NE(r.body.value("message", "").find("Record 2"), std::string::npos) << c.name;
    }
    EXPECT_TRUE(pull().body["items"].empty());

    json many = json::array();
    // The "<=" makes one item too many. Removing the last one then lands exactly on the limit,
    // which must be accepted.
    for (std::size_t i = 0; i <= Service::kMaxItems; ++i) many.push_back(item("sermons", "s" + std::to_string(i), 1));
    EXPECT_EQ(pushJson(many).status, 413);
    many.erase(many.size() - 1);
    EXPECT_EQ(pushJson(many).body["written"], static_cast<int>(Service::kMaxItems));

    json docs = json::array();
    for (std::size_t i = 0; i <= Service::kMaxDocs; ++i) docs.push_back({{"id", i}, {"u", 1}, {"studio", json::object()}});
    EXPECT_EQ(post("sync/push-studio", {{"docs", docs}}, token).status, 413);
    auto r = post("sync/push-studio", {{"docs", {{{"id", "s"}, {"u", 1}, {"studio", {{"ms", std::string(Service::kMaxDocBytes, 'm')}}}}}}}, token);
    EXPECT_EQ(r.status, 413);
    EXPECT_EQ(r.body["error"], "item_too_large");

    // One byte over the limit and not valid JSON, so an answer of 413 instead of 400 shows that
    // the size is judged first.
    r = call("POST", "sync/push", std::string(Service::kMaxPushBody + 1, ' '), {{"authorization", "Bearer " + token}});
    EXPECT_EQ(r.status, 413);
    EXPECT_EQ(pushJson("not a list").status, 400);
    EXPECT_EQ(post("sync/push", {{"device", 5}, {"items", json::array()}}, token).status, 400);
}

TEST_P(SyncTest, PullRefusesMalformedCursorsAndLimits) {
    // 1e300 is a valid number but far outside what a 64-bit time can hold. The cursor rows each
    // spoil one part: an unknown collection, a missing id, a time that does not parse. A limit of
    // 0 or one given as text is refused, not adjusted.
    const json cases[] = {
        {{"since", "last week"}},
        {{"since", -5}},
        {{"since", 1e300}},
        {{"after", "abc"}},
        {{"after", {{"t", "2026-01-01T00:00:00.000Z"}, {"c", "members"}, {"id", "x"}}}},
        {{"after", {{"t", "2026-01-01T00:00:00.000Z"}, {"c", "sermons"}}}},
        {{"after", {{"t", "noon"}, {"c", "sermons"}, {"id", "x"}}}},
        {{"limit", 0}},
        {{"limit", "500"}},
    };
    for (const auto& body : cases) {
        auto r = pull(body);
        EXPECT_EQ(r.status, 400) << body;
        EXPECT_EQ(r.body.value("error", ""), "bad_request") << body;
    }
}

TEST_P(SyncTest, EachAccountHasACapOnStoredRowsAndBytes) {
    // The two records and one manuscript pushed below fill the three rows exactly.
    cfg.syncMaxRows = 3;
    cfg.syncMaxBytes = 2000;
    restart();
    ASSERT_EQ(push({item("sermons", "a", 1), item("sermons", "b", 1)}).status, 200);
    ASSERT_EQ(post("sync/push-studio", {{"device", "d"}, {"docs", {{{"id", "m"}, {"u", 1}, {"studio", {{"ms", "x"}}}}}}}, token).status, 200);
    // Records and manuscripts count together: a fourth row is refused, and nothing of it is kept.
    auto r = push({item("sermons", "a", 2, {{"t", "changed"}}), item("sermons", "c", 1)});
    EXPECT_EQ(r.status, 413);
    EXPECT_EQ(r.body["error"], "account_full");
    EXPECT_EQ(pullAll(500).size(), 2u);
    // The change to "a" would have been fine by itself, but it shared a request with the row over
    // the cap and so must not have been stored.
    EXPECT_EQ(pullAll(500)[0]["data"].value("t", ""), "");
    // Changing and deleting stored rows still works at the cap.
    EXPECT_EQ(push({item("sermons", "a", 2, {{"t", "changed"}})}).status, 200);
    EXPECT_EQ(pushJson(json::array({{{"c", "sermons"}, {"id", "b"}, {"u", 3}, {"deleted", true}}})).status, 200);
    // Bytes: a record that would take the account past the cap is refused, a small one is not.
    r = push({item("sermons", "a", 4, {{"t", std::string(2000, 'x')}})});
    EXPECT_EQ(r.status, 413) << r.raw.body;
    EXPECT_EQ(push({item("sermons", "a", 4, {{"t", std::string(100, 'x')}})}).status, 200);
    // Another account has its own allowance, and a reset frees this one.
    EXPECT_EQ(push({item("sermons", "z", 1)}, tokenFor("b@church.org")).status, 200);
    store->resetSync(store->findUser("a@church.org")->id);
    // Three new rows fit only if the reset freed all three, the manuscript's row included.
    EXPECT_EQ(push({item("sermons", "c", 1), item("sermons", "d", 1), item("sermons", "e", 1)}).status, 200);
}

TEST_P(SyncTest, DeeplyNestedRecordsAreRefusedBeforeTheyAreCopied) {
    auto nested = [](int depth) {
        return std::string(static_cast<std::size_t>(depth), '[') + std::string(static_cast<std::size_t>(depth), ']');
    };
    // Takes the total depth wanted and subtracts the four levels of the wrapping, so
    // body(kMaxJsonDepth) sits exactly at the limit and one more is refused.
    auto body = [&](int depth) {
        // The body, the list, the item and its data object are four levels.
        return R"({"device":"d","items":[{"c":"sermons","id":"x","u":1,"data":{"deep":)" + nested(depth - 4) + "}}]}";
    };
    const std::vector<std::pair<std::string, std::string>> h = {{"authorization", "Bearer " + token}};
    EXPECT_EQ(call("POST", "sync/push", body(kMaxJsonDepth), h).status, 200);
    auto r = call("POST", "sync/push", body(kMaxJsonDepth + 1), h);
    EXPECT_EQ(r.status, 400);
    EXPECT_EQ(r.body["error"], "bad_json");
    // Half a million levels in one megabyte once ended the service.
    r = call("POST", "sync/push", body(500000), h);
    // Nearly a million brackets still fit within the 4 MB allowed for a push, so the size check
    // does not catch this body and the depth check has to.
    EXPECT_EQ(r.status, 400);
    EXPECT_EQ(r.body["error"], "bad_json");
    // Only the push at the permitted depth left a record; the two refused ones stored nothing.
    EXPECT_EQ(pullAll(500).size(), 1u);
}

}  // namespace
}  // namespace vq::svc::test
