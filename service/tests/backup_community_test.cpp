// Cloud backups and the community catalogue, with its admin review.
#include "community.hpp"
#include "fixture.hpp"

#include <chrono>
#include <map>

namespace vq::svc::test {
namespace {

class BackupTest : public ServiceTest {
protected:
    // Uploads do not go through post(): the body is the file's raw bytes, and the type and file
    // name travel in headers.
    Reply save(const std::string& body, const std::string& type, const std::string& name, const std::string& tok) {
        return call("POST", "backup/save", body,
                    {{"authorization", "Bearer " + tok}, {"content-type", type}, {"x-qvx-file", name}});
    }
};
VQ_BACKENDS(BackupTest);

TEST_P(BackupTest, SavedBackupsListNewestFirstAndComeBackAsSent) {
    const std::string tok = tokenFor("a@church.org");
    const char zipBytes[] = "PK\x03\x04\x00\xff binary \x00 bytes";
    // The length is given because the text holds zero bytes: built from the pointer alone, the
    // string would stop after its first four. The minus one drops the terminator.
    const std::string zip(zipBytes, sizeof zipBytes - 1);
    const std::string js = R"({"format":"tarnvesh-backup","sermons":[]})";
    auto r = save(js, "application/json", "tarnvesh-sync_2026-01-01_00-00-00.json", tok);
    ASSERT_EQ(r.status, 200) << r.raw.body;
    EXPECT_EQ(r.body["status"], "success");
    EXPECT_FALSE(r.body["message"].get<std::string>().empty());
    // Gives the two backups different creation times, so that newest first has a single right
    // answer.
    now += 1000;
    ASSERT_EQ(save(zip, "application/zip", "tarnvesh-sync_2026-01-01_00-00-01.zip", tok).status, 200);

    auto list = post("backup/list", json::object(), tok);
    ASSERT_EQ(list.status, 200);
    EXPECT_EQ(list.body["status"], "success");
    const auto& snaps = list.body["snapshots"];
    ASSERT_EQ(snaps.size(), 2u);
    EXPECT_EQ(snaps[0]["fileName"], "tarnvesh-sync_2026-01-01_00-00-01.zip");
    // The size is that of the bytes as sent, not of the longer base64 text in which a zip is
    // returned.
    EXPECT_EQ(snaps[0]["size"], zip.size());
    EXPECT_EQ(snaps[0]["timestamp"], isoTime(now));
    EXPECT_EQ(snaps[1]["size"], js.size());

    auto got = post("backup/get", {{"id", snaps[0]["id"]}}, tok);
    ASSERT_EQ(got.status, 200);
    EXPECT_EQ(got.body["status"], "success");
    // A zip comes back as base64 because its bytes, such as 0xff, are not valid UTF-8 and could
    // not stand in a JSON string.
    EXPECT_EQ(got.body["payload"], base64(zip));
    got = post("backup/get", {{"id", snaps[1]["id"]}}, tok);
    EXPECT_EQ(got.body["payload"], js);  // JSON travels as its text
}

TEST_P(BackupTest, OthersCannotReachABackupAndBadRequestsAreRefused) {
    const std::string a = tokenFor("a@church.org"), b = tokenFor("b@church.org");
    ASSERT_EQ(save("{}", "application/json", "a.json", a).status, 200);
    const std::string id = post("backup/list", json::object(), a).body["snapshots"][0]["id"];

    // Another account's backup gets the same 404 as an id that does not exist, so the reply does
    // not reveal that the backup is there.
    auto r = post("backup/get", {{"id", id}}, b);
    EXPECT_EQ(r.status, 404);
    EXPECT_EQ(r.body["error"], "not_found");
    EXPECT_TRUE(post("backup/list", json::object(), b).body["snapshots"].empty());

    struct Case {
        const char* name;
        std::string body, fileName;
        int status;
    } cases[] = {
        {"no file name", "{}", "", 400},
        {"file name with a folder", "{}", "../a.json", 400},
        {"file name with a control character", "{}", "a\x01.json", 400},
        {"empty body", "", "a.json", 400},
        {"one byte past the limit", std::string(static_cast<std::size_t>(cfg.backupMaxBytes) + 1, 'z'), "a.zip", 413},
    };
    // All cases run as the account that owns a valid backup, so each refusal comes from the
    // request and not from the token.
    for (const auto& c : cases) {
        r = save(c.body, "application/zip", c.fileName, a);
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_FALSE(r.body.value("message", "").empty()) << c.name;
    }
    // Exactly backupMaxBytes must be accepted, and the last case above, one byte more, gets 413;
    // together they pin the limit as inclusive.
    EXPECT_EQ(save(std::string(static_cast<std::size_t>(cfg.backupMaxBytes), 'z'), "application/zip", "max.zip", a).status, 200);
    // An id of the wrong type is a bad request, while a well-formed id that matches nothing is
    // merely not found.
    EXPECT_EQ(post("backup/get", {{"id", 5}}, a).status, 400);
    EXPECT_EQ(post("backup/get", {{"id", "bk_nothing"}}, a).status, 404);
}

TEST_P(BackupTest, OnlyTheNewestBackupsAreKept) {
    // The setting is changed before restart(), an order kept by every test here that alters cfg.
    cfg.backupsKept = 3;
    restart();
    const std::string tok = tokenFor("a@church.org");
    for (int i = 0; i < 5; ++i) {
        // A second between saves makes the age of each backup distinct. Of b0 to b4 the three
        // newest stay, so the list runs b4, b3, b2.
        now += 1000;
        ASSERT_EQ(save("{}", "application/json", "b" + std::to_string(i) + ".json", tok).status, 200);
    }
    auto snaps = post("backup/list", json::object(), tok).body["snapshots"];
    ASSERT_EQ(snaps.size(), 3u);
    EXPECT_EQ(snaps[0]["fileName"], "b4.json");
    EXPECT_EQ(snaps[2]["fileName"], "b2.json");
}

using CommunityTest = ServiceTest;
VQ_BACKENDS(CommunityTest);

TEST_P(CommunityTest, SubmissionsAppearOnlyOnceApproved) {
    const std::string tok = tokenFor("a@church.org");
    // Each field tests one clean-up rule: a padded title, topics split at both semicolon and comma
    // with a repeat in another case, a summary 100 characters too long, and a number where text is
    // expected.
    json entry = {{"title", "  The Prodigal  "},
                  {"passage", "Luke 15:11-32"},
                  {"topics", "Grace; grace, Hope"},
                  {"summary", std::string(700, 's')},
                  {"author", 42},
                  {"owner", "someone-else"},
                  {"studio", {{"o", {{"intro", "Begin"}, {"points", json::array()}}}, {"ms", "<p>Text</p>"}}}};
    auto r = post("community/submit", {{"entry", entry}}, tok);
    ASSERT_EQ(r.status, 200) << r.raw.body;
    EXPECT_EQ(r.body["ok"], true);
    const std::string id = r.body["id"];

    // Until it is approved the entry is missing from the list and also cannot be fetched by its
    // id, even by someone who knows it.
    EXPECT_TRUE(call("GET", "community/sermons").body["items"].empty());
    EXPECT_EQ(call("GET", "community/sermons/" + id).status, 404);

    ASSERT_TRUE(store->setCommunityStatus(id, "approved", now));
    auto list = call("GET", "community/sermons");
    ASSERT_EQ(list.status, 200);
    ASSERT_EQ(list.body["items"].size(), 1u);
    const json light = list.body["items"][0];
    EXPECT_EQ(light["id"], id);
    EXPECT_EQ(light["title"], "The Prodigal");
    // Duplicates are found without regard to case, and the first spelling is the one that stays.
    EXPECT_EQ(light["topics"], json({"Grace", "Hope"}));
    EXPECT_EQ(light["summary"].get<std::string>().size(), 600u);
    EXPECT_EQ(light["author"], "42");
    // The outline has an intro but an empty list of points, so an intro alone is enough to count
    // as an outline.
    EXPECT_EQ(light["hasOutline"], true);
    EXPECT_EQ(light["hasManuscript"], true);
    EXPECT_EQ(light["at"], now);
    EXPECT_FALSE(light.contains("studio"));
    // This owner contains a hyphen, which is reason enough for normaliseEntry to drop it; an owner
    // made of letters and digits is kept, as the next test shows.
    EXPECT_FALSE(light.contains("owner"));  // who submitted is never published

    auto full = call("GET", "community/sermons/" + id);
    ASSERT_EQ(full.status, 200);
    EXPECT_EQ(full.body["studio"]["ms"], "<p>Text</p>");
    EXPECT_EQ(full.body["studio"]["o"]["intro"], "Begin");

    // Approval is not final: a later rejection takes the entry out of the list and makes its page
    // answer 404 again.
    ASSERT_TRUE(store->setCommunityStatus(id, "rejected", now));
    EXPECT_TRUE(call("GET", "community/sermons").body["items"].empty());
    EXPECT_EQ(call("GET", "community/sermons/" + id).status, 404);
}

TEST_P(CommunityTest, TheSubmitterAloneSeesTheirEntriesInReviewAndABadTokenIsRefused) {
    cfg.communityPerDay = 100;
    restart();
    const std::string a = tokenFor("a@church.org"), b = tokenFor("b@church.org");
    // Submits an entry that differs only in its title and returns its id, which the test needs to
    // approve or reject it.
    auto submit = [&](const std::string& title, const std::string& tok) {
        auto r = post("community/submit", {{"entry", {{"title", title}, {"owner", "Browser1234"}}}}, tok);
        EXPECT_EQ(r.status, 200) << r.raw.body;
        return r.body["id"].get<std::string>();
    };
    const std::string pending = submit("Pending", a), rejected = submit("Rejected", a), approved = submit("Approved", a);
    const std::string others = submit("Of b", b);
    // Separates submission from review by five seconds, so the dates checked below show which of
    // the two moments was used.
    now += 5000;
    ASSERT_TRUE(store->setCommunityStatus(approved, "approved", now));
    ASSERT_TRUE(store->setCommunityStatus(rejected, "rejected", now));

    // Reduces the list to a map from title to review state, which makes the order of the items
    // irrelevant. An empty token sends no header at all, which is not the same as sending a bad
    // one.
    auto titles = [&](const std::string& tok) {
        std::vector<std::pair<std::string, std::string>> h;
        if (!tok.empty()) h.emplace_back("authorization", "Bearer " + tok);
        auto r = call("GET", "community/sermons", "", h);
        std::map<std::string, std::string> out;
        // The default empty array matters for refused calls, whose replies need not carry items;
        // the map is then simply empty.
        for (const auto& e : r.body.value("items", json::array())) out[e["title"]] = e["mod"]["s"];
        return std::make_pair(r.status, out);
    };
    using M = std::map<std::string, std::string>;
    EXPECT_EQ(titles(""), std::make_pair(200, M{{"Approved", "approved"}}));
    EXPECT_EQ(titles(a), std::make_pair(200, M{{"Approved", "approved"}, {"Pending", "pending"}, {"Rejected", "rejected"}}));
    EXPECT_EQ(titles(b), std::make_pair(200, M{{"Approved", "approved"}, {"Of b", "pending"}}));
    // The list is public, but a token that is sent must be valid: a wrong one gets 401 instead of
    // the anonymous view, and so does another scheme.
    EXPECT_EQ(titles("not-a-token").first, 401);
    EXPECT_EQ(call("GET", "community/sermons", "", {{"authorization", "Basic x"}}).status, 401);

    auto items = call("GET", "community/sermons", "", {{"authorization", "Bearer " + a}}).body["items"];
    for (const auto& e : items) {
        EXPECT_EQ(e["owner"], "Browser1234");
        EXPECT_EQ(e["upd"], e["mod"]["at"]);
        // published at its approval, not at its submission
        if (e["title"] == "Approved") { EXPECT_EQ(e["at"], now); }
        // An entry still in review carries its submission time, which lies five seconds before
        // now.
        if (e["title"] == "Pending") { EXPECT_EQ(e["at"], now - 5000); }
    }
    // the full entry stays for approved ones, whoever asks
    EXPECT_EQ(call("GET", "community/sermons/" + pending, "", {{"authorization", "Bearer " + a}}).status, 404);
    // Asked without a token, an entry in review is hidden just as it is from its own author in the
    // line above.
    EXPECT_EQ(call("GET", "community/sermons/" + others).status, 404);
}

TEST_P(CommunityTest, ScanRulesComeFromTheDataFolderCheckedWhenRead) {
    cfg.scanRulesPath = (dir / "scan-rules.json").string();
    restart();
    auto rules = [&] {
        auto r = call("GET", "community/scan-rules");
        EXPECT_EQ(r.status, 200);
        return r.body;
    };
    EXPECT_EQ(rules(), emptyScanRules()) << "no file";

    json many = json::array();
    // Writes 100 words more than the 5000 that are kept, to show that a long list is cut and not
    // refused.
    for (int i = 0; i < 5100; ++i) many.push_back("w" + std::to_string(i));
    writeFile(dir / "scan-rules.json", json({{"block", {{"words", {"  BadWord ", "badword", "<b>", "{x}", 7, std::string(80, 'q')}},
                                                          {"phrases", {"Evil Scheme"}}}},
                                               {"warn", {{"words", many}}},
                                               {"allow", {"everything"}},
                                               {"blockedDomains", {"Bad.Example"}}})
                                             .dump());
    json got = rules();
    // The first two words become the same one after trimming and lower-casing. The two with angle
    // or curly brackets and the number are dropped, and the 80 letters are cut to 60.
    EXPECT_EQ(got["block"]["words"], json({"badword", std::string(60, 'q')}));
    EXPECT_EQ(got["block"]["phrases"], json({"evil scheme"}));
    EXPECT_EQ(got["warn"]["words"].size(), 5000u);
    // The file gives no phrases for this tier, yet the reply has an empty list, so a client can
    // read every list without checking that it exists.
    EXPECT_EQ(got["warn"]["phrases"], json::array());
    EXPECT_EQ(got["blockedDomains"], json({"bad.example"}));
    EXPECT_FALSE(got.contains("allow")) << "a service list only adds";

    struct Case {
        const char* name;
        std::string text;
    } bad[] = {
        {"not JSON", "{block:"},
        {"a list", "[1,2]"},
        {"words not a list", R"({"block":{"words":"badword"}})"},
        {"tier not an object", R"({"warn":[1]})"},
        {"domains not a list", R"({"blockedDomains":{}})"},
        {"too deep", std::string(200, '[') + std::string(200, ']')},
    };
    // A good file was read just before, so these cases also show that a broken one gives empty
    // rules and does not leave the earlier ones in force.
    for (const auto& c : bad) {
        writeFile(dir / "scan-rules.json", c.text);
        EXPECT_EQ(rules(), emptyScanRules()) << c.name;
        std::string why;
        // The route answers a broken file with plain empty rules, so the reason can only be
        // checked by calling the loader directly.
        loadScanRules(cfg.scanRulesPath, why);
        EXPECT_FALSE(why.empty()) << c.name;
    }

    // Kept between reads, and read again when the file changes, even to the same size.
    const auto file = dir / "scan-rules.json";
    writeFile(file, R"({"block":{"words":["alpha"]}})");
    EXPECT_EQ(rules()["block"]["words"], json({"alpha"}));
    const auto t = std::filesystem::last_write_time(file);
    writeFile(file, R"({"block":{"words":["omega"]}})");
    // Both words have five letters, so the size cannot show the change. Two quick writes may also
    // get the same timestamp, so it is moved two seconds ahead to make the change visible.
    std::filesystem::last_write_time(file, t + std::chrono::seconds(2));
    EXPECT_EQ(rules()["block"]["words"], json({"omega"}));
}

TEST_P(CommunityTest, SubmissionsAreCheckedFieldByField) {
    const std::string tok = tokenFor("a@church.org");
    struct Case {
        const char* name;
        json body;
    } cases[] = {
        {"no entry", json::object()},
        {"entry not an object", {{"entry", "sermon"}}},
        {"no title", {{"entry", {{"passage", "John 3:16"}}}}},
        {"blank title", {{"entry", {{"title", "   "}}}}},
        {"studio not an object", {{"entry", {{"title", "T"}, {"studio", "x"}}}}},
        {"manuscript too long", {{"entry", {{"title", "T"}, {"studio", {{"ms", std::string(600001, 'm')}}}}}}},
    };
    // All the cases share one error code, whichever field is at fault.
    for (const auto& c : cases) {
        auto r = post("community/submit", c.body, tok);
        EXPECT_EQ(r.status, 400) << c.name;
        EXPECT_EQ(r.body.value("error", ""), "bad_entry") << c.name;
    }
    // An empty status lists entries in every state, so this proves that none of the refused ones
    // was stored, not even as pending.
    EXPECT_TRUE(store->community("").empty());
    for (const char* id : {"missing-id", "has%20space", "a%2Fb", "..%2F..%2Fetc"})
        EXPECT_EQ(call("GET", std::string("community/sermons/") + id).status, 404) << id;
}

TEST(CommunityEntry, ListsAreCutCleanedAndDeduplicated) {
    // The topics come to thirteen once the repeat and the empty one are gone: "a b", "7" and the
    // eleven letters c to m. The limit of twelve then drops the last. The only outline point has a
    // blank title and one subpoint.
    json in = {{"title", std::string(250, 't')},
               {"topics", json::array({" a  b ", "A B", "", 7, "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m"})},
               {"series", "One;Two;Three;Four;Five;Six;Seven"},
               {"type", json::object()},
               {"studio", {{"o", {{"points", json::array({{{"t", " "}, {"subs", json::array({{{"t", "sub"}}})}}})}}}}}};
    json out;
    ASSERT_EQ(normaliseEntry(in, out), "");
    EXPECT_EQ(out["title"].get<std::string>().size(), 200u);
    EXPECT_EQ(out["topics"].size(), 12u);
    EXPECT_EQ(out["topics"][0], "a b");
    EXPECT_EQ(out["topics"][1], "7");
    EXPECT_EQ(out["series"].size(), 6u);
    EXPECT_EQ(out["type"], "");
    EXPECT_EQ(out["hasOutline"], true);  // a subpoint alone counts
    EXPECT_EQ(out["hasManuscript"], false);
}

TEST(CommunityEntry, TheOwnerIsKeptOnlyAsLettersAndDigits) {
    struct Case {
        // A json value and not a string, so that a number can be tried as well; it is kept because
        // its text form is all digits.
        json owner;
        bool kept;
    } cases[] = {{"Abc123", true}, {std::string(64, 'a'), true}, {std::string(65, 'a'), false}, {"a-b", false},
                 {"", false}, {"a b", false}, {"ä", false}, {12345, true}};
    for (const auto& c : cases) {
        json out;
        // A bad owner does not make the entry fail: it is accepted and the field is left out.
        ASSERT_EQ(normaliseEntry({{"title", "T"}, {"owner", c.owner}}, out), "");
        EXPECT_EQ(out.contains("owner"), c.kept) << c.owner.dump();
    }
}

TEST_P(CommunityTest, ManuscriptsThatOnceCrashedTheTagStripAreTaken) {
    cfg.communityPerDay = 100;
    restart();
    const std::string tok = tokenFor("a@church.org");
    struct Case {
        const char* name;
        std::string ms;
        // Whether anything counts as text once complete tags and white space are removed. A "<"
        // that is never closed is not a tag, so what follows it counts, and so does a lone ">".
        bool hasText;
    } cases[] = {
        {"an unclosed tag of 590,000 letters", "<" + std::string(590000, 'a'), true},
        {"many unclosed tags", std::string(290000, '<') + "x", true},
        {"only tags and spaces", "<p> </p><br><p>\n</p>", false},
        {"text between tags", "<p> </p>word<br>", true},
        {"a lone greater-than", "> ", true},
    };
    for (const auto& c : cases) {
        auto r = post("community/submit", {{"entry", {{"title", "T"}, {"studio", {{"ms", c.ms}}}}}}, tok);
        ASSERT_EQ(r.status, 200) << c.name << " " << r.raw.body.substr(0, 200);
        // Approval comes first because the full entry is served only in that state; without it the
        // next call would get a 404.
        ASSERT_TRUE(store->setCommunityStatus(r.body["id"], "approved", now));
        EXPECT_EQ(call("GET", "community/sermons/" + r.body["id"].get<std::string>()).body["hasManuscript"], c.hasText)
            << c.name;
    }
}

TEST_P(CommunityTest, SubmissionsPerDayAreCapped) {
    cfg.communityPerDay = 2;
    // The test moves the clock by a whole day and keeps using one token, which would expire on the
    // way with a shorter lifetime.
    cfg.accessTtlMs = 2 * 86400000;
    restart();
    const std::string tok = tokenFor("a@church.org");
    const json entry = {{"entry", {{"title", "T"}}}};
    EXPECT_EQ(post("community/submit", entry, tok).status, 200);
    now += 3600 * 1000;
    EXPECT_EQ(post("community/submit", entry, tok).status, 200);
    auto r = post("community/submit", entry, tok);
    EXPECT_EQ(r.status, 429);
    EXPECT_EQ(r.body["error"], "too_many_submissions");
    // The cap is counted per account, so a second one can still submit while the first is held up.
    EXPECT_EQ(post("community/submit", entry, tokenFor("b@church.org")).status, 200) << "another account";
    // Brings the clock to exactly 24 hours after the first submission, which then no longer
    // counts. The second is 23 hours old and still does, so one place of the two is free.
    now += 86400000 - 3600 * 1000;
    EXPECT_EQ(post("community/submit", entry, tok).status, 200) << "a day after the first";
    // Two from the first account, one from the other and one a day later make four; the refused
    // one was not stored.
    EXPECT_EQ(store->community("").size(), 4u);
}

}  // namespace
}  // namespace vq::svc::test
