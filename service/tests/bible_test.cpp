// Bible answers: the files the importer writes from the Debian modules, served by path.
#include "bible.hpp"
#include "fixture.hpp"

#include <map>

namespace vq::svc::test {
namespace {

// Checks the Bible answers at two levels. The plain tests hand literal markup and paths to the
// text and path functions and need no files. The parameterised ones send requests through the
// service's handler and compare the JSON it returns. For those, the fixture points the
// configuration at the folder of generated answers and skips the test when that folder has no
// stamp file. Expected counts and wording therefore depend on the generated texts as well as on
// the code.
TEST(BibleText, OsisBecomesPlainText) {
    // Markup in, plain text out. A note goes with its content but still parts the words around it,
    // so "God" and "created" don't run together, while no space is put before the full stop after
    // "earth". The chapter label title is dropped and the canonical one kept. Entities the parser
    // doesn't know, and a bare ampersand, stay as written. An unclosed note swallows the rest of
    // the input, and an unfinished tag is cut off.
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
    // Unlike osisPlain, commentaryText keeps line breaks. CRLF becomes a single newline, spaces
    // are trimmed and folded within each line, and the four newlines before "Next" (three blank
    // lines) shrink to two (one blank line).
    EXPECT_EQ(commentaryText("  Chapter 3\r\n   Outline  here \n\n\n\nNext\xC2\xB6  \n"), "Chapter 3\nOutline here\n\nNext");
}

TEST(BibleText, PathsMapOnlyToKnownAnswers) {
    // The root folder need not exist: the mapping is worked out from the path's text, so a
    // non-empty result doesn't mean that there is a file to serve. The second argument is the
    // repository name that the bible-repo paths must carry, which is why "other/bibles" is
    // refused.
    BibleFiles f("/nowhere", "velquora/bibles");
    // The right side is relative to the answers folder, and empty means refused. A chapter has one
    // spelling: 3 passes, while 0, 03 and 1000 don't. Strong's paths take either the letter with
    // an unpadded number or exactly five digits, and both lead to the five-digit file: H430 and
    // 00430 give 00430.json. The lexicon instead wants the letter with four digits, so H0430
    // passes there and H430 doesn't.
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
        {"bible/api/d/bsb-interlinear/GEN/1.json", "api/d/bsb-interlinear/GEN/1.json"},
        {"bible/api/d/bsb-interlinear/GEN/01.json", ""},
        {"bible/api/d/bsb-interlinear/gen/1.json", ""},
        {"bible/api/d/bsb-interlinear/GEN/1.simple.json", ""},
        {"bible/api/d/other/GEN/1.json", ""},
        {"bible/api/d/stepbible-lexicon/lexicon/H0430.json", "api/d/stepbible-lexicon/lexicon/H0430.json"},
        {"bible/api/d/stepbible-lexicon/lexicon/H430.json", ""},
        {"bible/api/d/stepbible-lexicon/lexicon/X0430.json", ""},
        {"bible/api/d/stepbible-lexicon/lexicon/H04a0.json", ""},
        {"strongs/v1/strongshebrew/H430.json", "strongs/strongshebrew/00430.json"},
        {"strongs/v1/strongshebrew/00430.json", "strongs/strongshebrew/00430.json"},
        {"strongs/v1/strongsgreek/G3056.json", "strongs/strongsgreek/03056.json"},
        {"strongs/v1/strongsgreek/H430.json", ""},
        {"strongs/v1/strongshebrew/H0430.json", ""},
        {"strongs/v1/strongshebrew/0430.json", ""},
        {"strongs/v1/strongshebrew/00000.json", ""},
        {"strongs/v1/strongshebrew/H123456.json", ""},
        {"strongs/v1/strongshebrew/H43a.json", ""},
        {"strongs/v2/strongshebrew/H430.json", ""},
        {"strongs/v1/naves/H430.json", ""},
    };
    for (const auto& [path, want] : cases) EXPECT_EQ(f.fileFor(path), want) << path;
}

TEST(BibleText, TaggedWordsAndDictionaryEntries) {
    // Text outside a w element, such as "In the", yields no entry. A word with two lemmas takes
    // the first, and a word with none is kept with an empty id. Words inside a note are skipped,
    // tags nested in a word are removed but their text stays, and the unfinished tag at the end
    // adds nothing. That leaves four entries.
    const auto words = taggedWords(
        R"(In the <w lemma="strong:H7225">beginning</w> <w lemma="strong:H0430 strong:H9999">God</w> <w>plain</w> )"
        R"(<note><w lemma="strong:H1">noted</w></note><w lemma="strong:G2316" morph="x">the <transChange>true</transChange> God</w> <w lemma="strong:H)");
    // Stops the test here on a wrong count, since the lines below index up to words[3].
    ASSERT_EQ(words.size(), 4u);
    EXPECT_EQ(words[0].words, "beginning");
    EXPECT_EQ(words[0].strongs, "H7225");
    EXPECT_EQ(words[1].strongs, "H0430");
    EXPECT_EQ(words[2].strongs, "");
    EXPECT_EQ(words[3].words, "the true God");
    EXPECT_EQ(words[3].strongs, "G2316");

    // The entry has two orth elements: the plain one is the headword, and the one marked
    // type="trans" is the transliteration. In the definition, references and highlighting are
    // reduced to their text and the braces around "angels" are dropped.
    const StrongsEntry e = strongsEntry(
        R"(<entryFree n="430"> <orth>אלהים</orth><lb/> <orth rend="bold" type="trans">'ĕlôhîym</orth> <pron rend="italic">el-o-heem'</pron><lb/> )"
        R"(<def>Plural of <ref target="StrongsHebrew:433">H433</ref>; <hi rend="italic">gods</hi> {angels} and <ref target="StrongsHebrew:433">H433</ref>, <ref target="StrongsGreek:2316">G2316</ref> - God.</def></entryFree>)");
    EXPECT_EQ(e.headword, "אלהים");
    EXPECT_EQ(e.transliteration, "'ĕlôhîym");
    EXPECT_EQ(e.pronunciation, "el-o-heem'");
    EXPECT_EQ(e.definition, "Plural of H433; gods angels and H433, G2316 - God.");
    // Numbers come from the ref targets in order of first appearance, each once: 433 is referred
    // to twice but listed once.
    EXPECT_EQ(e.see, (std::vector<int>{433, 2316}));
    // The three head fields are joined by two spaces, then come a blank line, the definition,
    // another blank line and one line per reference. Reference numbers are padded to four digits,
    // so 433 prints as 0433.
    EXPECT_EQ(strongsText(e, false), "אלהים  'ĕlôhîym  el-o-heem'\n\nPlural of H433; gods angels and H433, G2316 - God.\n\n"
                                     "see HEBREW for 0433\nsee HEBREW for 2316");
    // A def without its closing tag gives an empty definition, not the rest of the input.
    EXPECT_EQ(strongsEntry("<entryFree><def>unclosed").definition, "");
}

// Runs the service against the answers built into VQ_BIBLE_DIR. That macro must be a string
// literal, because the skip message joins it to another literal.
class BibleServiceTest : public ServiceTest {
protected:
    // The base must run first: it creates the store and the configuration changed here. The
    // service it started was built with the earlier configuration, so the new bibleDir counts only
    // after restart().
    void SetUp() override {
        ServiceTest::SetUp();
        // The stamp file stands for a filled folder. Without it the tests are skipped rather than
        // failed, so a run without generated answers passes with none of this checked.
        if (!fs::exists(fs::path(VQ_BIBLE_DIR) / "stamp")) GTEST_SKIP() << "no Bible answers in " VQ_BIBLE_DIR;
        cfg.bibleDir = VQ_BIBLE_DIR;
        restart();
    }
};
// SQLite only, since the answers come from files. Adding Postgres would need more than another
// value here: a skip in the base SetUp returns only from the base, and restart() would then run
// without a store.
INSTANTIATE_TEST_SUITE_P(Backends, BibleServiceTest, ::testing::Values(Backend::Sqlite), backendName);

TEST_P(BibleServiceTest, ChapterAndWholeTranslation) {
    auto r = call("GET", "bible/api/eng_kjv/JHN/3.simple.json");
    ASSERT_EQ(r.status, 200);
    // Content starts at verse 1 with no headings in between, so index 15 is verse 16. The
    // reference points into r.body and is valid only as long as r is.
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
    // Counted over the whole translation, so that a dropped or doubled verse shows up even where
    // no single verse is checked.
    std::size_t verses = 0, chapters = 0;
    for (const auto& b : all.body["books"])
        for (const auto& c : b["chapters"]) {
            ++chapters;
            for (const auto& it : c["chapter"]["content"]) {
                const std::string t = it["text"];
                // Neither an opening angle bracket nor a paragraph mark (the two bytes C2 B6) may
                // be left in any verse.
                EXPECT_TRUE(t.find('<') == std::string::npos && t.find("\xC2\xB6") == std::string::npos) << t;
                // Counts each content item whatever its type, so the total below also fails if
                // anything other than verses gets into the content.
                ++verses;
            }
        }
    EXPECT_EQ(chapters, 1189u);
    EXPECT_EQ(verses, 31102u);
    // Books are in canonical order from index 0, so John, the 43rd, is at 42.
    EXPECT_EQ(all.body["books"][42]["id"], "JHN");
}

TEST_P(BibleServiceTest, ListsAnswerWithEveryIdTheyName) {
    auto t = call("GET", "bible/api/available_translations.json");
    ASSERT_EQ(t.status, 200);
    std::vector<std::string> ids;
    // Follows the list as a client would: each id it names must answer for Genesis 1, so a
    // translation can't be listed without its files.
    for (const auto& x : t.body["translations"]) {
        ids.push_back(x["id"]);
        EXPECT_EQ(call("GET", "bible/api/" + ids.back() + "/GEN/1.simple.json").status, 200) << ids.back();
    }
    // The order matters as well as the set, because the next checks pick translations by index.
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

    // The query string must not get in the way of the path match.
    auto l = call("GET", "bible-repo/api/repos/velquora/bibles/contents/json?ref=master");
    ASSERT_EQ(l.status, 200);
    // Compares the whole body, so an extra field or file fails. The order of the array counts, the
    // order of keys within an object doesn't.
    EXPECT_EQ(l.body, json::parse(R"([{"type":"file","name":"en_kjv.json"},{"type":"file","name":"en_web.json"},
                                      {"type":"file","name":"es_rv1909.json"}])"));
    auto raw = call("GET", "bible-repo/raw/velquora/bibles/master/json/es_rv1909.json");
    ASSERT_EQ(raw.status, 200);
    ASSERT_TRUE(raw.body.is_array());
    ASSERT_EQ(raw.body.size(), 66u);
    EXPECT_EQ(raw.body[42]["book"], "Juan");
    // This format has no verse objects: chapters are arrays of plain strings, so [2][15] is
    // chapter 3, verse 16. rfind with position 0 can match only at the start, which makes this a
    // prefix test.
    EXPECT_EQ(raw.body[42]["chapters"][2][15].get<std::string>().rfind("Porque de tal manera", 0), 0u);
}

TEST_P(BibleServiceTest, CommentaryChapters) {
    auto m = call("GET", "bible/api/c/mhcc/JHN/3.simple.json");
    ASSERT_EQ(m.status, 200);
    // A note carries the number of the first verse it covers, so here, unlike in a translation, an
    // index can't be turned into a verse number by adding one.
    const json& content = m.body["chapter"]["content"];
    ASSERT_GE(content.size(), 2u);
    // One note for verses 1 to 21, given once at verse 1; the next starts at 22.
    EXPECT_EQ(content[0]["number"], 1);
    EXPECT_EQ(content[1]["number"], 22);
    EXPECT_TRUE(m.body["chapter"].contains("introduction"));

    auto ps = call("GET", "bible/api/c/tdavid/PSA/23.simple.json");
    ASSERT_EQ(ps.status, 200);
    // Only one telling word is looked for, so the check doesn't hang on the exact wording of a
    // long note.
    EXPECT_NE(ps.body["chapter"]["content"][0]["text"].get<std::string>().find("shepherd"), std::string::npos);
    // The Treasury of David covers the Psalms only.
    EXPECT_EQ(call("GET", "bible/api/c/tdavid/JHN/3.simple.json").status, 404);
    EXPECT_EQ(call("GET", "bible/api/c/scofield/JHN/3.simple.json").status, 200);
}

TEST_P(BibleServiceTest, OriginalWordsOfAVerse) {
    auto gen = call("GET", "bible/api/d/bsb-interlinear/GEN/1.json");
    ASSERT_EQ(gen.status, 200);
    const json& v1 = gen.body["chapter"]["content"][0];
    EXPECT_EQ(v1["verse"], 1);
    // Filled side by side, so that the same index in both lists means the same word.
    std::vector<std::string> strongs, glosses;
    for (const auto& w : v1["words"]) {
        strongs.push_back(w["strongs"]);
        glosses.push_back(w["gloss"]);
        EXPECT_EQ(w["language"], "hebrew");
        EXPECT_EQ(w["parsing"], "");
    }
    // Words follow the order of the English text, as the glosses show, and ids have four digits,
    // the form that the lexicon path takes.
    EXPECT_EQ(strongs, (std::vector<std::string>{"H7225", "H0430", "H1254", "H8064", "H0853", "H0776"}));
    EXPECT_EQ(glosses, (std::vector<std::string>{"beginning", "God", "created", "heaven", "and", "earth"}));
    EXPECT_EQ(v1["words"][1]["text"], "אלהים");
    // pos counts from 1, so the word at index 1 has pos 2.
    EXPECT_EQ(v1["words"][1]["pos"], 2);
    EXPECT_FALSE(v1["words"][1]["transliteration"].get<std::string>().empty());
    EXPECT_NE(gen.body["credit"].get<std::string>().find("Strong"), std::string::npos);

    auto jn = call("GET", "bible/api/d/bsb-interlinear/JHN/1.json");
    ASSERT_EQ(jn.status, 200);
    // John 1:1. Index 3 is the verse's fourth entry, which must join id, gloss and Greek headword
    // correctly.
    const json& w = jn.body["chapter"]["content"][0]["words"];
    EXPECT_EQ(w[3]["strongs"], "G3056");
    EXPECT_EQ(w[3]["gloss"], "Word");
    EXPECT_EQ(w[3]["text"], "λόγος");
    for (const auto& x : w) EXPECT_EQ(x["language"], "greek");

    // Daniel 2:4 turns to Aramaic: "king" there is the Chaldee H4430, the Chaldeans H3778 are Hebrew.
    auto dan = call("GET", "bible/api/d/bsb-interlinear/DAN/2.json");
    ASSERT_EQ(dan.status, 200);
    // Keyed by Strong's id, so if an id came twice in the verse the later word would win. An id
    // that is absent reads as an empty string below and fails the comparison.
    std::map<std::string, std::string> lang;
    for (const auto& v : dan.body["chapter"]["content"])
        if (v["verse"] == 4)
            for (const auto& x : v["words"]) lang[x["strongs"]] = x["language"];
    // Both languages occur within one verse, so the language has to be settled for each word and
    // can't be taken from the book or the verse.
    EXPECT_EQ(lang["H3778"], "hebrew");
    EXPECT_EQ(lang["H4430"], "aramaic");
    EXPECT_EQ(lang["H2493"], "aramaic");
}

TEST_P(BibleServiceTest, StrongsEntriesByEitherIdAndTheLexicon) {
    auto a = call("GET", "strongs/v1/strongshebrew/H430.json");
    auto b = call("GET", "strongs/v1/strongshebrew/00430.json");
    ASSERT_EQ(a.status, 200);
    // Both spellings must give the same body, so id and key don't depend on which one was asked
    // for.
    EXPECT_EQ(a.body, b.body);
    EXPECT_EQ(a.body["id"], "H430");
    EXPECT_EQ(a.body["key"], "00430");
    const std::string text = a.body["text"];
    EXPECT_EQ(text.rfind("אלהים", 0), 0u) << text;
    EXPECT_NE(text.find("see HEBREW for 0433"), std::string::npos) << text;
    // Each reference carries both spellings, and either can be put straight into a strongs path.
    // The list is compared whole, so H433 must be there once and alone.
    EXPECT_EQ(a.body["see_also"], json::parse(R"([{"id":"H433","key":"00433"}])"));
    EXPECT_NE(a.body["credit"].get<std::string>().find("Public domain"), std::string::npos);

    auto g = call("GET", "strongs/v1/strongsgreek/G3056.json");
    ASSERT_EQ(g.status, 200);
    EXPECT_NE(g.body["text"].get<std::string>().find("something said"), std::string::npos);
    EXPECT_EQ(g.body["see_also"][0]["id"], "G3004");

    auto lex = call("GET", "bible/api/d/stepbible-lexicon/lexicon/G3056.json");
    ASSERT_EQ(lex.status, 200);
    // The lexicon wraps its entry in a list of senses. The lemma and "something said" show that it
    // draws on the same entry as the strongs path above.
    const json& sense = lex.body["entry"]["senses"][0];
    EXPECT_EQ(lex.body["entry"]["id"], "G3056");
    EXPECT_EQ(sense["lemma"], "λόγος");
    EXPECT_NE(sense["gloss"].get<std::string>().find("word"), std::string::npos);
    EXPECT_NE(sense["definition"].get<std::string>().find("something said"), std::string::npos);

    // Three kinds of miss give the same 404: well-formed ids without an entry, a Hebrew id under
    // the Greek dictionary, and John 22 when John has 21 chapters.
    for (const char* p : {"strongs/v1/strongshebrew/H9999.json", "strongs/v1/strongsgreek/G9999.json",
                          "strongs/v1/strongsgreek/H430.json", "bible/api/d/stepbible-lexicon/lexicon/H9999.json",
                          "bible/api/d/bsb-interlinear/JHN/22.json"})
        EXPECT_EQ(call("GET", p).status, 404) << p;
}

TEST_P(BibleServiceTest, UnknownPathsAndEscapesAre404) {
    // Escapes are not decoded into a match: %33 stands for "3" and would name a real chapter, yet
    // it is refused. The stamp file does exist in the folder, as SetUp checked, so its 404 shows
    // that being on disk is not enough to be served.
    for (const char* p : {"bible/api/eng_kjv/JHN/0.simple.json", "bible/api/eng_kjv/JHN/22.simple.json",
                          "bible/api/eng_kjv/XYZ/1.simple.json", "bible/api/BSB/JHN/3.simple.json",
                          "bible/api/c/tyndale/JHN/3.simple.json", "bible/api/eng_kjv/../ENGWEBP/JHN/3.simple.json",
                          "bible/api/eng_kjv%2FJHN/3.simple.json", "bible/api/eng_kjv/JHN%2F3.simple.json",
                          "bible/api/eng_kjv/JHN/%33.simple.json", "bible/api/%2e%2e/stamp", "bible/stamp",
                          "bible-repo/raw/velquora/bibles/master/json/%2e%2e%2fcontents.json",
                          "bible-repo/raw/velquora/bibles/master/json/fr_lsg.json"}) {
        auto r = call("GET", p);
        EXPECT_EQ(r.status, 404) << p;
        // The error code is checked too, so that the 404 is the service's own JSON reply.
        EXPECT_EQ(r.body["error"], "not_found") << p;
    }
    // The path is a known one and only the method is wrong, hence 405 and not 404.
    EXPECT_EQ(call("POST", "bible/api/available_translations.json").status, 405);
}

TEST_P(BibleServiceTest, EtagAndHead) {
    auto r = call("GET", "bible/api/eng_kjv/JHN/3.simple.json");
    // Searches the raw headers for this exact spelling and gives an empty string if there is none.
    // The assertion below then stops the test before an empty tag is sent back.
    const std::string etag = [&] {
        for (const auto& [k, v] : r.raw.headers)
            if (k == "ETag") return v;
        return std::string();
    }();
    ASSERT_FALSE(etag.empty());
    EXPECT_EQ(call("GET", "bible/api/eng_kjv/JHN/4.simple.json").raw.headers.empty(), false);
    // Sending the tag back for the unchanged chapter must give 304 without a body.
    auto again = call("GET", "bible/api/eng_kjv/JHN/3.simple.json", "", {{"if-none-match", etag}});
    EXPECT_EQ(again.status, 304);
    EXPECT_TRUE(again.raw.body.empty());
    auto head = call("HEAD", "bible/api/eng_kjv/JHN/3.simple.json");
    EXPECT_EQ(head.status, 200);
    // The handler is called without an HTTP server, so the test looks at the flag that asks for
    // the body to be left out, not at bytes sent.
    EXPECT_TRUE(head.raw.omitBody);
}

}  // namespace
}  // namespace vq::svc::test
