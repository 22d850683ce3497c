// Bible answers: the files the importer writes from the Debian modules, served by path.
#include "bible.hpp"
#include "fixture.hpp"

namespace vq::svc::test {
namespace {

TEST(BibleText, OsisBecomesPlainText) {
    const std::pair<const char*, const char*> cases[] = {
        {R"(<w lemma="strong:H0430">God</w><note placement="foot"><reference>1:1 </reference>The word “God”.</note><w>created</w> it.)",
         "God created it."},
        {R"(<w>earth</w><note n="a">x</note>. And)", "earth. And"},
        {"\xC2\xB6 For God so loved", "For God so loved"},
        {R"(<title type="x-chapterLabel">Psalm 3</title><title canonical="true" type="psalm">A Psalm of David.</title>LORD, how)",
         "A Psalm of David. LORD, how"},
        {R"(<q marker="“">Tom &amp; Jerry &lt;b&gt; &#233;&#x4E2D; &bogus; & end</q>)", "Tom & Jerry <b> é中 &bogus; & end"},
        {"  line\n  two\t<lb/>three  ", "line two three"},
        {R"(<note>never closed)", ""},
        {R"(broken <tag)", "broken"},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(osisPlain(in), want) << in;
    EXPECT_EQ(commentaryText("  Chapter 3\r\n   Outline  here \n\n\n\nNext\xC2\xB6  \n"), "Chapter 3\nOutline here\n\nNext");
}

TEST(BibleText, PathsMapOnlyToKnownAnswers) {
    BibleFiles f("/nowhere", "velquora/bibles");
    const std::pair<const char*, const char*> cases[] = {
        {"bible/api/available_translations.json", "api/available_translations.json"},
        {"bible/api/available_commentaries.json", "api/available_commentaries.json"},
        {"bible/api/eng_kjv/JHN/3.simple.json", "api/eng_kjv/JHN/3.simple.json"},
        {"bible/api/ENGWEBP/complete.simple.json", "api/ENGWEBP/complete.simple.json"},
        {"bible/api/c/mhcc/PSA/119.simple.json", "api/c/mhcc/PSA/119.simple.json"},
        {"bible-repo/api/repos/velquora/bibles/contents/json", "repo/contents.json"},
        {"bible-repo/raw/velquora/bibles/master/json/es_rv1909.json", "repo/json/es_rv1909.json"},
        {"bible/api/eng_kjv/JHN/0.simple.json", ""},
        {"bible/api/eng_kjv/JHN/03.simple.json", ""},
        {"bible/api/eng_kjv/JHN/1000.simple.json", ""},
        {"bible/api/eng_kjv/jhn/3.simple.json", ""},
        {"bible/api/eng_kjv/JHN/3.json", ""},
        {"bible/api/eng_asv/JHN/3.simple.json", ""},
        {"bible/api/c/tyndale/JHN/3.simple.json", ""},
        {"bible/api/c/../JHN/3.simple.json", ""},
        {"bible/api/../../etc/passwd", ""},
        {"bible/api/eng_kjv/JHN/3.simple.json/", ""},
        {"bible/api//available_translations.json", ""},
        {"bible-repo/raw/velquora/bibles/master/json/../contents.json", ""},
        {"bible-repo/raw/other/bibles/master/json/en_kjv.json", ""},
        {"bible-repo/raw/velquora/bibles/main/json/en_kjv.json", ""},
        {"bible-repo/api/repos/velquora/bibles/contents", ""},
    };
    for (const auto& [path, want] : cases) EXPECT_EQ(f.fileFor(path), want) << path;
}

class BibleServiceTest : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        if (!fs::exists(fs::path(VQ_BIBLE_DIR) / "stamp")) GTEST_SKIP() << "no Bible answers in " VQ_BIBLE_DIR;
        cfg.bibleDir = VQ_BIBLE_DIR;
        restart();
    }
};
INSTANTIATE_TEST_SUITE_P(Backends, BibleServiceTest, ::testing::Values(Backend::Sqlite), backendName);

TEST_P(BibleServiceTest, ChapterAndWholeTranslation) {
    auto r = call("GET", "bible/api/eng_kjv/JHN/3.simple.json");
    ASSERT_EQ(r.status, 200);
    const json& v16 = r.body["chapter"]["content"][15];
    EXPECT_EQ(v16["type"], "verse");
    EXPECT_EQ(v16["number"], 16);
    EXPECT_EQ(v16["text"], "For God so loved the world, that he gave his only begotten Son, that whosoever believeth in him "
                           "should not perish, but have everlasting life.");
    EXPECT_EQ(r.body["chapter"]["content"].size(), 36u);

    auto web = call("GET", "bible/api/ENGWEBP/GEN/1.simple.json");
    ASSERT_EQ(web.status, 200);
    EXPECT_EQ(web.body["chapter"]["content"][0]["text"], "In the beginning, God created the heavens and the earth.");

    auto all = call("GET", "bible/api/eng_kjv/complete.simple.json");
    ASSERT_EQ(all.status, 200);
    ASSERT_EQ(all.body["books"].size(), 66u);
    std::size_t verses = 0, chapters = 0;
    for (const auto& b : all.body["books"])
        for (const auto& c : b["chapters"]) {
            ++chapters;
            for (const auto& it : c["chapter"]["content"]) {
                const std::string t = it["text"];
                EXPECT_TRUE(t.find('<') == std::string::npos && t.find("\xC2\xB6") == std::string::npos) << t;
                ++verses;
            }
        }
    EXPECT_EQ(chapters, 1189u);
    EXPECT_EQ(verses, 31102u);
    EXPECT_EQ(all.body["books"][42]["id"], "JHN");
}

TEST_P(BibleServiceTest, ListsAnswerWithEveryIdTheyName) {
    auto t = call("GET", "bible/api/available_translations.json");
    ASSERT_EQ(t.status, 200);
    std::vector<std::string> ids;
    for (const auto& x : t.body["translations"]) {
        ids.push_back(x["id"]);
        EXPECT_EQ(call("GET", "bible/api/" + ids.back() + "/GEN/1.simple.json").status, 200) << ids.back();
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"eng_kjv", "ENGWEBP", "spa_rv1909"}));
    EXPECT_EQ(t.body["translations"][2]["language"], "spa");
    EXPECT_EQ(t.body["translations"][0]["totalNumberOfVerses"], 31102);

    auto c = call("GET", "bible/api/available_commentaries.json");
    ASSERT_EQ(c.status, 200);
    ASSERT_EQ(c.body["commentaries"].size(), 3u);
    for (const auto& x : c.body["commentaries"]) {
        EXPECT_FALSE(x["name"].get<std::string>().empty());
        EXPECT_FALSE(x["credit"].get<std::string>().empty());
    }

    auto l = call("GET", "bible-repo/api/repos/velquora/bibles/contents/json?ref=master");
    ASSERT_EQ(l.status, 200);
    EXPECT_EQ(l.body, json::parse(R"([{"type":"file","name":"en_kjv.json"},{"type":"file","name":"en_web.json"},
                                      {"type":"file","name":"es_rv1909.json"}])"));
    auto raw = call("GET", "bible-repo/raw/velquora/bibles/master/json/es_rv1909.json");
    ASSERT_EQ(raw.status, 200);
    ASSERT_TRUE(raw.body.is_array());
    ASSERT_EQ(raw.body.size(), 66u);
    EXPECT_EQ(raw.body[42]["book"], "Juan");
    EXPECT_EQ(raw.body[42]["chapters"][2][15].get<std::string>().rfind("Porque de tal manera", 0), 0u);
}

TEST_P(BibleServiceTest, CommentaryChapters) {
    auto m = call("GET", "bible/api/c/mhcc/JHN/3.simple.json");
    ASSERT_EQ(m.status, 200);
    const json& content = m.body["chapter"]["content"];
    ASSERT_GE(content.size(), 2u);
    // One note for verses 1 to 21, given once at verse 1; the next starts at 22.
    EXPECT_EQ(content[0]["number"], 1);
    EXPECT_EQ(content[1]["number"], 22);
    EXPECT_TRUE(m.body["chapter"].contains("introduction"));

    auto ps = call("GET", "bible/api/c/tdavid/PSA/23.simple.json");
    ASSERT_EQ(ps.status, 200);
    EXPECT_NE(ps.body["chapter"]["content"][0]["text"].get<std::string>().find("shepherd"), std::string::npos);
    // The Treasury of David covers the Psalms only.
    EXPECT_EQ(call("GET", "bible/api/c/tdavid/JHN/3.simple.json").status, 404);
    EXPECT_EQ(call("GET", "bible/api/c/scofield/JHN/3.simple.json").status, 200);
}

TEST_P(BibleServiceTest, UnknownPathsAndEscapesAre404) {
    for (const char* p : {"bible/api/eng_kjv/JHN/0.simple.json", "bible/api/eng_kjv/JHN/22.simple.json",
                          "bible/api/eng_kjv/XYZ/1.simple.json", "bible/api/BSB/JHN/3.simple.json",
                          "bible/api/c/tyndale/JHN/3.simple.json", "bible/api/eng_kjv/../ENGWEBP/JHN/3.simple.json",
                          "bible/api/eng_kjv%2FJHN/3.simple.json", "bible/api/eng_kjv/JHN%2F3.simple.json",
                          "bible/api/eng_kjv/JHN/%33.simple.json", "bible/api/%2e%2e/stamp", "bible/stamp",
                          "bible-repo/raw/velquora/bibles/master/json/%2e%2e%2fcontents.json",
                          "bible-repo/raw/velquora/bibles/master/json/fr_lsg.json"}) {
        auto r = call("GET", p);
        EXPECT_EQ(r.status, 404) << p;
        EXPECT_EQ(r.body["error"], "not_found") << p;
    }
    EXPECT_EQ(call("POST", "bible/api/available_translations.json").status, 405);
}

TEST_P(BibleServiceTest, EtagAndHead) {
    auto r = call("GET", "bible/api/eng_kjv/JHN/3.simple.json");
    const std::string etag = [&] {
        for (const auto& [k, v] : r.raw.headers)
            if (k == "ETag") return v;
        return std::string();
    }();
    ASSERT_FALSE(etag.empty());
    EXPECT_EQ(call("GET", "bible/api/eng_kjv/JHN/4.simple.json").raw.headers.empty(), false);
    auto again = call("GET", "bible/api/eng_kjv/JHN/3.simple.json", "", {{"if-none-match", etag}});
    EXPECT_EQ(again.status, 304);
    EXPECT_TRUE(again.raw.body.empty());
    auto head = call("HEAD", "bible/api/eng_kjv/JHN/3.simple.json");
    EXPECT_EQ(head.status, 200);
    EXPECT_TRUE(head.raw.omitBody);
}

}  // namespace
}  // namespace vq::svc::test
