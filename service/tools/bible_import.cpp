// velquora-bible-import: reads the Bible and commentary modules installed from Debian
// and writes every answer of the service's Bible routes as a ready JSON file, so the
// service only serves files (and a plain web server can serve the same folder).
//
//   velquora-bible-import --out DIR [--modules SWORD_DIR]
//   velquora-bible-import --time-chapters N   (the bench: KJV chapters read through libsword)
//
// DIR/api/... mirrors the routes under "/bible", DIR/repo/... those under "/bible-repo",
// DIR/strongs/... those under "/strongs" (one file per entry, whichever id names it).
#include <swmgr.h>
#include <swmodule.h>
#include <markupfiltmgr.h>
#include <versekey.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bible.hpp"

namespace fs = std::filesystem;
using json = nlohmann::json;
using namespace vq::svc;

namespace {

// OSIS book names in our 66-book order.
const char* const kOsis[66] = {
    "Gen", "Exod", "Lev", "Num", "Deut", "Josh", "Judg", "Ruth", "1Sam", "2Sam", "1Kgs", "2Kgs", "1Chr", "2Chr",
    "Ezra", "Neh", "Esth", "Job", "Ps", "Prov", "Eccl", "Song", "Isa", "Jer", "Lam", "Ezek", "Dan", "Hos",
    "Joel", "Amos", "Obad", "Jonah", "Mic", "Nah", "Hab", "Zeph", "Hag", "Zech", "Mal", "Matt", "Mark", "Luke",
    "John", "Acts", "Rom", "1Cor", "2Cor", "Gal", "Eph", "Phil", "Col", "1Thess", "2Thess", "1Tim", "2Tim", "Titus",
    "Phlm", "Heb", "Jas", "1Pet", "2Pet", "1John", "2John", "3John", "Jude", "Rev"};

// These names go into complete.simple.json and the repository file. One index b runs through
// kOsis, kBookCodes and this table alike, so the order must stay the same in each; a swapped pair
// would put one book's text under another's name.
const char* const kEnglish[66] = {
    "Genesis", "Exodus", "Leviticus", "Numbers", "Deuteronomy", "Joshua", "Judges", "Ruth", "1 Samuel", "2 Samuel",
    "1 Kings", "2 Kings", "1 Chronicles", "2 Chronicles", "Ezra", "Nehemiah", "Esther", "Job", "Psalms", "Proverbs",
    "Ecclesiastes", "Song of Solomon", "Isaiah", "Jeremiah", "Lamentations", "Ezekiel", "Daniel", "Hosea", "Joel",
    "Amos", "Obadiah", "Jonah", "Micah", "Nahum", "Habakkuk", "Zephaniah", "Haggai", "Zechariah", "Malachi",
    "Matthew", "Mark", "Luke", "John", "Acts", "Romans", "1 Corinthians", "2 Corinthians", "Galatians", "Ephesians",
    "Philippians", "Colossians", "1 Thessalonians", "2 Thessalonians", "1 Timothy", "2 Timothy", "Titus", "Philemon",
    "Hebrews", "James", "1 Peter", "2 Peter", "1 John", "2 John", "3 John", "Jude", "Revelation"};

const char* const kSpanish[66] = {
    "Génesis", "Éxodo", "Levítico", "Números", "Deuteronomio", "Josué", "Jueces", "Rut", "1 Samuel", "2 Samuel",
    "1 Reyes", "2 Reyes", "1 Crónicas", "2 Crónicas", "Esdras", "Nehemías", "Ester", "Job", "Salmos", "Proverbios",
    "Eclesiastés", "Cantares", "Isaías", "Jeremías", "Lamentaciones", "Ezequiel", "Daniel", "Oseas", "Joel", "Amós",
    "Abdías", "Jonás", "Miqueas", "Nahúm", "Habacuc", "Sofonías", "Hageo", "Zacarías", "Malaquías", "Mateo",
    "Marcos", "Lucas", "Juan", "Hechos", "Romanos", "1 Corintios", "2 Corintios", "Gálatas", "Efesios",
    "Filipenses", "Colosenses", "1 Tesalonicenses", "2 Tesalonicenses", "1 Timoteo", "2 Timoteo", "Tito",
    "Filemón", "Hebreos", "Santiago", "1 Pedro", "2 Pedro", "1 Juan", "2 Juan", "3 Juan", "Judas", "Apocalipsis"};

// One Bible text and the labels its answers carry. The module name is what libsword looks up, id
// becomes the folder under api, and repoFile the file under repo/json. The books pointer must lead
// to 66 names in kOsis order.
struct TextModule {
    const char* module;
    const char* id;        // the service's translation id
    const char* repoFile;  // the repository's file
    const char* name;
    const char* code;      // ISO 639-3
    const char* langEnglish;
    const char* langName;
    const char* const* books;
};

// The King James entry must stay first: timeChapters reads kTexts[0], and main hands the same
// module to writeInterlinear for its Strong's tags. If one of these modules isn't installed, main
// stops with exit code 1.
const TextModule kTexts[] = {
    {"engKJV2006eb", "eng_kjv", "en_kjv.json", "King James Version", "eng", "English", "English", kEnglish},
    {"engWEB2015eb", "ENGWEBP", "en_web.json", "World English Bible", "eng", "English", "English", kEnglish},
    {"spaRV1909eb", "spa_rv1909", "es_rv1909.json", "Reina-Valera 1909", "spa", "Spanish", "Español", kSpanish},
};

// The id names the folder under api/c. The credit goes into available_commentaries.json only; the
// chapter files don't repeat it.
struct CommModule {
    const char* module;
    const char* id;
    const char* name;
    const char* credit;
};

const CommModule kComms[] = {
    {"MHCC", "mhcc", "Matthew Henry’s Concise Commentary",
     "Matthew Henry’s Concise Commentary on the Whole Bible (1706). Public domain."},
    {"TDavid", "tdavid", "The Treasury of David", "C. H. Spurgeon, The Treasury of David (1869–1885). Public domain."},
    {"Scofield", "scofield", "Scofield Reference Notes", "Scofield Reference Notes (1917 edition). Public domain."},
};

// Writes a temporary file beside the target and renames it into place, so a server reading the
// folder finds the old file or the new one, not a half-written one. Staying in one folder also
// keeps the rename within one file system.
void writeFile(const fs::path& p, const std::string& body) {
    fs::create_directories(p.parent_path());
    const fs::path tmp = p.string() + ".tmp";
    {
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        f.write(body.data(), static_cast<std::streamsize>(body.size()));
        if (!f) throw std::runtime_error("cannot write " + tmp.string());
    }
    fs::rename(tmp, p);
}

void writeJson(const fs::path& p, const json& j) { writeFile(p, j.dump()); }

// A private module folder: the Debian configuration files with the module folders
// linked in, a missing encoding named. Some commentaries are labelled with the 12-byte index driver while their
// index has 10-byte entries, which reads as empty notes; the index size tells.
fs::path privateHome(const fs::path& sword, const fs::path& out) {
    const fs::path home = out / ".sword";
    // A run that stopped midway may have left this folder behind. remove_all deletes the link to
    // the modules without following it, so the installed modules stay as they are.
    fs::remove_all(home);
    fs::create_directories(home / "mods.d");
    // The target must be absolute, because a relative one would be resolved from the folder that
    // holds the link and not from the working directory.
    fs::create_directory_symlink(fs::absolute(sword / "modules"), home / "modules");
    for (const auto& e : fs::directory_iterator(sword / "mods.d")) {
        if (e.path().extension() != ".conf") continue;
        std::ifstream in(e.path());
        std::string conf, line, dataPath;
        while (std::getline(in, line)) {
            if (line.rfind("DataPath=", 0) == 0) dataPath = line.substr(9);
            conf += line + "\n";
        }
        // The Hebrew Strong's dictionary is UTF-8 but doesn't say so; read as Latin-1 its
        // Hebrew letters would be encoded twice.
        if (conf.find("\nEncoding=") == std::string::npos && conf.find("Feature=HebrewDef") != std::string::npos)
            conf += "Encoding=UTF-8\n";
        const auto at = conf.find("ModDrv=zCom4\n");
        if (at != std::string::npos && !dataPath.empty()) {
            // The first index file that exists and isn't empty decides for the whole module, since
            // a commentary may cover one testament only. A missing file is reported through ec
            // instead of being thrown.
            for (const char* idx : {"ot.bzv", "ot.czv", "nt.bzv", "nt.czv"}) {
                std::error_code ec;
                const auto size = fs::file_size(sword / dataPath / idx, ec);
                if (!ec && size > 0) {
                    // An index of 100 ten-byte entries has 1000 bytes, and 1000 % 12 is 4, so the
                    // driver is changed; 1200 bytes leave no remainder and the line stays. The 13
                    // characters replaced are the whole old driver line with its newline.
                    if (size % 12 != 0) conf.replace(at, 13, "ModDrv=zCom\n");
                    break;
                }
            }
        }
        writeFile(home / "mods.d" / e.path().filename(), conf);
    }
    return home;
}

// Builds the answer shape that Bible texts and commentaries share. Empty verses are left out, but
// the others keep their numbers: "a", "", "c" gives verses 1 and 3. A chapter without any text
// gets an empty content array.
json chapterAnswer(const std::string& trId, const std::string& book, int ch, const std::vector<std::string>& verses) {
    json content = json::array();
    for (std::size_t v = 0; v < verses.size(); ++v)
        if (!verses[v].empty()) content.push_back({{"type", "verse"}, {"number", v + 1}, {"text", verses[v]}});
    return {{"translation", {{"id", trId}}}, {"book", {{"id", book}}}, {"chapter", {{"number", ch}, {"content", content}}}};
}

// Verse texts of one book: chapters of verses.
using Book = std::vector<std::vector<std::string>>;

// Returns the texts so that out[c - 1][v - 1] is chapter c, verse v. A book the module doesn't
// know gives an empty result, which main passes over. If intros is given, it receives one entry
// per chapter, so both lists can be read with the same index.
Book readBook(sword::SWModule& mod, int b, bool commentary, std::vector<std::string>* intros) {
    Book out;
    // The caller owns a key made by createKey, hence the unique_ptr. It comes from the module
    // itself, so chapter and verse limits follow that module's versification. The cast holds for
    // Bibles and commentaries, which are keyed by verse.
    std::unique_ptr<sword::VerseKey> vk(static_cast<sword::VerseKey*>(mod.createKey()));
    vk->setIntros(true);
    vk->setText((std::string(kOsis[b]) + " 1:1").c_str());
    // The book name is compared as well as the error flag, in case the key settled on another book
    // than the one asked for.
    if (vk->popError() || vk->getOSISBookName() != std::string(kOsis[b])) return out;
    const int chapters = vk->getChapterMax();
    for (int c = 1; c <= chapters; ++c) {
        vk->setChapter(c);
        vk->setVerse(1);
        const int verses = vk->getVerseMax();
        std::vector<std::string> ch(verses);
        // This starts empty in each chapter, so a note that runs on from the chapter before is
        // given again at verse 1.
        std::string prevRaw;
        if (intros) {
            // Verse 0 holds the chapter's introduction; the key can stand there only because
            // setIntros(true) was called above.
            vk->setVerse(0);
            mod.setKey(*vk);
            intros->push_back(commentaryText(mod.renderText().c_str()));
        }
        for (int v = 1; v <= verses; ++v) {
            vk->setChapter(c);
            vk->setVerse(v);
            mod.setKey(*vk);
            std::string raw = mod.getRawEntry();
            if (commentary) {
                // A note shared by several verses is given once, at its first verse.
                if (!raw.empty() && raw != prevRaw) ch[v - 1] = commentaryText(mod.renderText().c_str());
                // Only the verse directly before is compared: entries A, A, B, A fill verses 1, 3
                // and 4. An empty entry clears the memory too.
                prevRaw = raw;
            } else {
                ch[v - 1] = osisPlain(raw);
            }
        }
        out.push_back(std::move(ch));
    }
    return out;
}

const char* const kKjvStrongsCredit =
    "Original words: the King James Version’s Strong’s numbers with Strong’s Hebrew and Greek dictionaries (public domain).";

// The greek flag chooses G or H in front of the numbers and is passed on to strongsText. The id
// names the folder under strongs.
struct Dictionary {
    const char* module;
    const char* id;  // the dictionary service's name
    bool greek;
    const char* credit;
};

// The order matters: main fills dicts[k] from kDicts[k] and then hands dicts[0] over as Hebrew and
// dicts[1] as Greek.
const Dictionary kDicts[] = {
    {"StrongsHebrew", "strongshebrew", false, "Strong’s Hebrew Bible Dictionary, James Strong (1890). Public domain."},
    {"StrongsGreek", "strongsgreek", true, "Strong’s Greek Bible Dictionary, James Strong (1890). Public domain."},
};

// Entries by number, for the interlinear's words.
using Entries = std::map<int, StrongsEntry>;

// The width is the least number of digits: padded('G', 26, 4) gives "G0026" and width 1 gives
// "G26". With '0' as the letter it rebuilds the five-digit key "00026" that names the files under
// strongs.
std::string padded(char letter, int n, int width) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%c%0*d", letter, width, n);
    return buf;
}

// The KJV's renderings follow ":--" (Greek) or " - " (Hebrew); before them is the definition.
std::pair<std::string, std::string> glossAndDefinition(const std::string& def) {
    // Searching from the end keeps an earlier " - " inside the definition. For example "a father:
    // - chief, father." is split into the gloss "chief, father" and the definition "a father".
    // Without either mark the gloss is empty and the whole text is the definition.
    auto at = def.rfind(":--");
    std::size_t skip = 3;
    if (at == std::string::npos) {
        at = def.rfind(" - ");
        skip = 3;
    }
    if (at == std::string::npos) return {"", def};
    std::string gloss = def.substr(at + skip), rest = def.substr(0, at);
    while (!gloss.empty() && (gloss.back() == '.' || gloss.back() == ' ')) gloss.pop_back();
    while (!gloss.empty() && gloss.front() == ' ') gloss.erase(0, 1);
    // A colon standing before " - " is still at the end of rest and is dropped here; the ":--"
    // mark has already taken its own colon away.
    if (!rest.empty() && rest.back() == ':') rest.pop_back();
    return {gloss, rest};
}

// Writes each entry twice, under its five-digit key for the strongs routes and under a name such
// as H0430 for the lexicon route. The parsed entries are returned by number so that
// writeInterlinear can look up words without reading the module again.
Entries writeDictionary(sword::SWModule& mod, const Dictionary& d, const fs::path& out) {
    Entries entries;
    const char letter = d.greek ? 'G' : 'H';
    for (mod.setPosition(sword::TOP); !mod.popError(); mod++) {
        const std::string key = mod.getKeyText();
        // Keys that aren't exactly five digits are passed over, which also means that std::stoi
        // below can neither throw nor overflow.
        if (key.size() != 5 || !std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
        const int n = std::stoi(key);
        if (n <= 0) continue;
        StrongsEntry e = strongsEntry(mod.getRawEntry());
        if (e.definition.empty() && e.headword.empty()) continue;
        json see = json::array();
        for (const int s : e.see) see.push_back({{"id", padded(letter, s, 1)}, {"key", padded('0', s, 4)}});
        writeJson(out / "strongs" / d.id / (key + ".json"),
                  {{"id", padded(letter, n, 1)}, {"key", key}, {"text", strongsText(e, d.greek)}, {"see_also", see},
                   {"credit", d.credit}});
        const auto [gloss, definition] = glossAndDefinition(e.definition);
        const std::string step = padded(letter, n, 4);
        json sense = {{"id", step}, {"lemma", e.headword}, {"transliteration", e.transliteration},
                      {"partOfSpeech", ""}, {"gloss", gloss}, {"definition", definition}};
        writeJson(out / "api" / "d" / "stepbible-lexicon" / "lexicon" / (step + ".json"),
                  {{"entry", {{"id", step}, {"senses", json::array({sense})}}}, {"credit", d.credit}});
        // The entry is moved away here, so both files and the gloss must be made from it first.
        entries.emplace(n, std::move(e));
    }
    return entries;
}

// The original words of every chapter: one word per tagged word of the KJV, looked up in
// the dictionaries. The module has no morphology, so parsing stays empty.
void writeInterlinear(sword::SWModule& kjv, const Entries& hebrew, const Entries& greek, const fs::path& out) {
    for (int b = 0; b < 66; ++b) {
        std::unique_ptr<sword::VerseKey> vk(static_cast<sword::VerseKey*>(kjv.createKey()));
        vk->setText((std::string(kOsis[b]) + " 1:1").c_str());
        if (vk->popError()) continue;
        // Index 39 is Matthew, so 0 to 38 are the Old Testament. This sets the language label
        // only; the dictionary is chosen by the letter of the Strong's number.
        const bool nt = b >= 39;
        for (int c = 1, chapters = vk->getChapterMax(); c <= chapters; ++c) {
            vk->setChapter(c);
            vk->setVerse(1);
            json content = json::array();
            for (int v = 1, max = vk->getVerseMax(); v <= max; ++v) {
                vk->setChapter(c);
                vk->setVerse(v);
                kjv.setKey(*vk);
                json words = json::array();
                int pos = 0;
                // The tags are part of the markup, so the raw entry is read here; plain rendered
                // text would no longer have them.
                for (const auto& w : taggedWords(kjv.getRawEntry())) {
                    json word = {{"pos", ++pos}, {"language", nt ? "greek" : "hebrew"}, {"text", ""}, {"transliteration", ""},
                                 {"parsing", ""}, {"parsingFull", ""}, {"strongs", nullptr}, {"gloss", w.words}};
                    if (!w.strongs.empty()) {
                        word["strongs"] = w.strongs;
                        const auto& dict = w.strongs[0] == 'G' ? greek : hebrew;
                        // "H430" looks up 430 among the Hebrew entries. A number the dictionary
                        // lacks keeps its strongs id and gloss, while text and transliteration
                        // stay empty.
                        const auto it = dict.find(std::stoi(w.strongs.substr(1)));
                        if (it != dict.end()) {
                            word["text"] = it->second.headword;
                            word["transliteration"] = it->second.transliteration;
                            // An rfind from position 0 tests only the beginning, so a definition
                            // that mentions the word further on doesn't change the label.
                            if (!nt && it->second.definition.rfind("(Chaldee)", 0) == 0) word["language"] = "aramaic";
                        }
                    }
                    words.push_back(std::move(word));
                }
                if (!words.empty()) content.push_back({{"verse", v}, {"words", std::move(words)}});
            }
            writeJson(out / "api" / "d" / "bsb-interlinear" / kBookCodes[b] / (std::to_string(c) + ".json"),
                      {{"book", {{"id", kBookCodes[b]}}}, {"chapter", {{"number", c}, {"content", std::move(content)}}},
                       {"credit", kKjvStrongsCredit}});
        }
    }
}

}  // namespace

// What a request would cost if it read the module: N chapters of the KJV, each verse
// looked up and turned into plain text.
int timeChapters(int n) {
    // The manager takes over the filter manager and deletes it. It finds the modules through
    // libsword's own configuration, so --modules has no effect on this measurement.
    sword::SWMgr mgr(new sword::MarkupFilterMgr(sword::FMT_PLAIN));
    sword::SWModule* mod = mgr.getModule(kTexts[0].module);
    if (!mod) return 1;
    const auto t0 = std::chrono::steady_clock::now();
    int done = 0;
    std::size_t bytes = 0;
    // After Revelation the loop begins again at Genesis, so n may be larger than the number of
    // chapters in the Bible.
    while (done < n) {
        for (int b = 0; b < 66 && done < n; ++b) {
            std::unique_ptr<sword::VerseKey> vk(static_cast<sword::VerseKey*>(mod->createKey()));
            vk->setText((std::string(kOsis[b]) + " 1:1").c_str());
            for (int c = 1; c <= vk->getChapterMax() && done < n; ++c, ++done) {
                vk->setChapter(c);
                vk->setVerse(1);
                for (int v = 1, max = vk->getVerseMax(); v <= max; ++v) {
                    vk->setVerse(v);
                    mod->setKey(*vk);
                    // This is the same raw read and osisPlain step that readBook uses for a Bible
                    // text, so the time is that of the real conversion.
                    bytes += osisPlain(mod->getRawEntry()).size();
                }
            }
        }
    }
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("libsword: %.0f chapters/s (%.2f ms per chapter, %zu bytes of text)\n", done / s, 1000 * s / done, bytes);
    return 0;
}

int main(int argc, char** argv) {
    // The variable named sword doesn't get in the way of sword::SWMgr below, because a name in
    // front of :: is looked up only among namespaces and types.
    fs::path out, sword = "/usr/share/sword";
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // atoi gives 0 for text that isn't a number; raising it to 1 keeps the chapter count above
        // zero for the divisions in timeChapters. The run ends here, so --out isn't needed.
        if (a == "--time-chapters" && i + 1 < argc) return timeChapters(std::max(1, std::atoi(argv[++i])));
        if (a == "--out" && i + 1 < argc) out = argv[++i];
        else if (a == "--modules" && i + 1 < argc) sword = argv[++i];
        else {
            std::fprintf(stderr, "usage: velquora-bible-import --out DIR [--modules SWORD_DIR]\n");
            return 2;
        }
    }
    if (out.empty()) {
        std::fprintf(stderr, "usage: velquora-bible-import --out DIR [--modules SWORD_DIR]\n");
        return 2;
    }
    try {
        fs::create_directories(out);
        const fs::path home = privateHome(sword, out);
        sword::SWMgr mgr(home.c_str(), true, new sword::MarkupFilterMgr(sword::FMT_PLAIN));
        // These options affect what renderText gives, which keeps notes and numbers out of the
        // commentary text. getRawEntry still returns the full markup, so writeInterlinear finds
        // its Strong's tags.
        for (const char* o : {"Footnotes", "Strong's Numbers", "Headings", "Cross-references", "Morphological Tags",
                              "Words of Christ in Red", "Lemmas", "Glosses"})
            mgr.setGlobalOption(o, "Off");

        json translations = json::array();
        json listing = json::array();
        for (const auto& t : kTexts) {
            sword::SWModule* mod = mgr.getModule(t.module);
            if (!mod) {
                std::fprintf(stderr, "bible-import: module %s is not installed\n", t.module);
                return 1;
            }
            json complete = json::array(), repo = json::array();
            std::size_t verses = 0;
            int books = 0;
            for (int b = 0; b < 66; ++b) {
                Book book = readBook(*mod, b, false, nullptr);
                if (book.empty()) continue;
                ++books;
                json chapters = json::array(), repoChapters = json::array();
                for (std::size_t c = 0; c < book.size(); ++c) {
                    // Trailing verses a versification has but this text lacks are left out.
                    auto& vs = book[c];
                    while (!vs.empty() && vs.back().empty()) vs.pop_back();
                    for (const auto& v : vs) verses += v.empty() ? 0 : 1;
                    const int n = static_cast<int>(c + 1);
                    json answer = chapterAnswer(t.id, kBookCodes[b], n, vs);
                    writeJson(out / "api" / t.id / kBookCodes[b] / (std::to_string(n) + ".simple.json"), answer);
                    // The same chapter object goes into the single file and into
                    // complete.simple.json, so the two can't differ.
                    chapters.push_back({{"chapter", answer["chapter"]}});
                    // In the repository file a verse is known by its position alone, so a gap
                    // between verses must stay as an empty string.
                    repoChapters.push_back(vs);
                }
                complete.push_back({{"id", kBookCodes[b]}, {"name", t.books[b]}, {"commonName", t.books[b]},
                                    {"numberOfChapters", book.size()}, {"chapters", chapters}});
                repo.push_back({{"book", t.books[b]}, {"chapters", repoChapters}});
            }
            writeJson(out / "api" / t.id / "complete.simple.json",
                      {{"translation", {{"id", t.id}, {"name", t.name}}}, {"books", complete}});
            writeJson(out / "repo" / "json" / t.repoFile, repo);
            listing.push_back({{"type", "file"}, {"name", t.repoFile}});
            translations.push_back({{"id", t.id}, {"name", t.name}, {"englishName", t.name}, {"language", t.code},
                                    {"languageEnglishName", t.langEnglish}, {"languageName", t.langName},
                                    {"licenseUrl", ""}, {"numberOfBooks", books}, {"totalNumberOfVerses", verses}});
            std::printf("%s: %d books, %zu verses\n", t.id, books, verses);
        }
        writeJson(out / "api" / "available_translations.json", {{"translations", translations}});
        writeJson(out / "repo" / "contents.json", listing);

        json commentaries = json::array();
        for (const auto& c : kComms) {
            sword::SWModule* mod = mgr.getModule(c.module);
            if (!mod) {
                std::fprintf(stderr, "bible-import: module %s is not installed\n", c.module);
                return 1;
            }
            std::size_t notes = 0;
            for (int b = 0; b < 66; ++b) {
                std::vector<std::string> intros;
                Book book = readBook(*mod, b, true, &intros);
                for (std::size_t ch = 0; ch < book.size(); ++ch) {
                    const auto& vs = book[ch];
                    // An introduction alone is enough for a file, even when no verse of the
                    // chapter has a note.
                    bool any = !intros[ch].empty();
                    for (const auto& v : vs) any = any || !v.empty();
                    if (!any) continue;  // no file: the route answers 404
                    json answer = chapterAnswer(c.id, kBookCodes[b], static_cast<int>(ch + 1), vs);
                    answer["chapter"]["introduction"] = intros[ch];
                    // A note shared by neighbouring verses was stored at its first verse only, so
                    // it counts once. Introductions aren't counted.
                    for (const auto& v : vs) notes += v.empty() ? 0 : 1;
                    writeJson(out / "api" / "c" / c.id / kBookCodes[b] / (std::to_string(ch + 1) + ".simple.json"), answer);
                }
            }
            commentaries.push_back({{"id", c.id}, {"name", c.name}, {"credit", c.credit}});
            std::printf("%s: %zu notes\n", c.id, notes);
        }
        writeJson(out / "api" / "available_commentaries.json", {{"commentaries", commentaries}});

        Entries dicts[2];
        for (int k = 0; k < 2; ++k) {
            sword::SWModule* mod = mgr.getModule(kDicts[k].module);
            if (!mod) {
                std::fprintf(stderr, "bible-import: module %s is not installed\n", kDicts[k].module);
                return 1;
            }
            dicts[k] = writeDictionary(*mod, kDicts[k], out);
            std::printf("%s: %zu entries\n", kDicts[k].id, dicts[k].size());
        }
        // The loop over kTexts has already found this module and would have returned otherwise, so
        // the pointer isn't null here.
        writeInterlinear(*mgr.getModule(kTexts[0].module), dicts[0], dicts[1], out);
        // This removes the link, not the modules behind it. A run that ends earlier leaves the
        // folder for privateHome to clear next time.
        fs::remove_all(home);
        // The stamp comes after everything else, so a run that stops earlier doesn't write it.
        writeFile(out / "stamp", "done\n");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bible-import: %s\n", e.what());
        return 1;
    }
    return 0;
}
