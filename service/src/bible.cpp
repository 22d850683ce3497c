#include "bible.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>
#include <vector>

#include "crypto.hpp"

namespace vq::svc {

const char* const kBookCodes[66] = {
    "GEN", "EXO", "LEV", "NUM", "DEU", "JOS", "JDG", "RUT", "1SA", "2SA", "1KI", "2KI", "1CH", "2CH",
    "EZR", "NEH", "EST", "JOB", "PSA", "PRO", "ECC", "SNG", "ISA", "JER", "LAM", "EZK", "DAN", "HOS",
    "JOL", "AMO", "OBA", "JON", "MIC", "NAM", "HAB", "ZEP", "HAG", "ZEC", "MAL", "MAT", "MRK", "LUK",
    "JHN", "ACT", "ROM", "1CO", "2CO", "GAL", "EPH", "PHP", "COL", "1TH", "2TH", "1TI", "2TI", "TIT",
    "PHM", "HEB", "JAS", "1PE", "2PE", "1JN", "2JN", "3JN", "JUD", "REV"};

namespace {

const char* const kTranslations[] = {"eng_kjv", "ENGWEBP", "spa_rv1909"};
const char* const kCommentaries[] = {"mhcc", "tdavid", "scofield"};
const char* const kRepoFiles[] = {"en_kjv.json", "en_web.json", "es_rv1909.json"};

template <std::size_t N>
bool known(const char* const (&list)[N], std::string_view s) {
    return std::any_of(std::begin(list), std::end(list), [&](const char* x) { return s == x; });
}

bool isBook(std::string_view s) { return known(kBookCodes, s); }

bool digitsOnly(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "1" to "999" without a leading zero.
bool chapterNumber(std::string_view s) {
    if (s.empty() || s.size() > 3 || s[0] == '0') return false;
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::vector<std::string_view> split(std::string_view s) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (true) {
        const auto slash = s.find('/', start);
        out.push_back(s.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
        if (slash == std::string_view::npos) return out;
        start = slash + 1;
    }
}

bool isSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool wordByte(unsigned char c) { return std::isalnum(c) || c >= 0x80; }

void appendCodePoint(std::string& out, unsigned long cp) {
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return;
    if (cp < 0x80) out += static_cast<char>(cp);
    else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Decodes the entity at s[i] ('&'); returns the index after it, or i + 1 with "&" kept.
std::size_t entity(const std::string& s, std::size_t i, std::string& out) {
    const auto semi = s.find(';', i);
    if (semi == std::string::npos || semi - i > 10) {
        out += '&';
        return i + 1;
    }
    const std::string name = s.substr(i + 1, semi - i - 1);
    static const std::pair<const char*, const char*> named[] = {
        {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}, {"nbsp", " "}};
    for (const auto& [n, v] : named)
        if (name == n) {
            out += v;
            return semi + 1;
        }
    if (name.size() > 1 && name[0] == '#') {
        const bool hex = name[1] == 'x' || name[1] == 'X';
        const std::string digits = name.substr(hex ? 2 : 1);
        if (!digits.empty() && digits.size() <= 7 &&
            std::all_of(digits.begin(), digits.end(), [&](char c) { return hex ? std::isxdigit(static_cast<unsigned char>(c)) : std::isdigit(static_cast<unsigned char>(c)); })) {
            appendCodePoint(out, std::stoul(digits, nullptr, hex ? 16 : 10));
            return semi + 1;
        }
    }
    out += '&';
    return i + 1;
}

// The element name of a tag's text ("note" of "<note a='b'>", "/note" of "</note>").
std::string tagName(std::string_view tag) {
    std::size_t i = 1, start = 1;
    if (i < tag.size() && tag[i] == '/') ++i;
    while (i < tag.size() && (std::isalnum(static_cast<unsigned char>(tag[i])) || tag[i] == ':')) ++i;
    return std::string(tag.substr(start, i - start));
}

void dropPilcrows(std::string& s) {
    const std::string p = "\xC2\xB6";  // ¶
    for (auto at = s.find(p); at != std::string::npos; at = s.find(p, at)) s.erase(at, p.size());
}

}  // namespace

std::string osisPlain(const std::string& osis) {
    constexpr char kGap = '\x01';  // where a note was
    std::string text;
    int skip = 0;  // inside notes and non-canonical titles
    std::vector<bool> titles;  // open titles: hidden or not
    std::size_t i = 0;
    while (i < osis.size()) {
        const char c = osis[i];
        if (c == '<') {
            const auto end = osis.find('>', i);
            if (end == std::string::npos) break;
            const std::string_view tag(osis.data() + i, end - i + 1);
            const std::string name = tagName(tag);
            const bool closing = name.size() > 0 && name[0] == '/';
            const bool empty = tag.size() >= 2 && tag[tag.size() - 2] == '/';
            const std::string base = closing ? name.substr(1) : name;
            if (base == "note" && !empty) {
                if (!closing) {
                    if (skip == 0) text += kGap;
                    ++skip;
                } else if (skip > 0) {
                    --skip;
                }
            } else if (base == "title" && !empty) {
                // Headings go; a psalm's canonical title stays, set off by spaces.
                if (!closing) {
                    const bool hide = tag.find("canonical=\"true\"") == std::string_view::npos;
                    titles.push_back(hide);
                    if (hide) ++skip;
                } else if (!titles.empty()) {
                    if (titles.back() && skip > 0) --skip;
                    titles.pop_back();
                }
                text += ' ';
            } else if (base == "lb" || base == "l" || base == "p") {
                text += ' ';
            }
            i = end + 1;
            continue;
        }
        if (skip > 0) {
            ++i;
            continue;
        }
        if (c == '&') i = entity(osis, i, text);
        else text += osis[i++];
    }
    dropPilcrows(text);
    std::string out;
    for (std::size_t k = 0; k < text.size(); ++k) {
        const unsigned char ch = static_cast<unsigned char>(text[k]);
        if (ch == static_cast<unsigned char>(kGap)) {
            std::size_t n = k + 1;
            while (n < text.size() && text[n] == kGap) ++n;
            if (!out.empty() && wordByte(static_cast<unsigned char>(out.back())) && n < text.size() &&
                wordByte(static_cast<unsigned char>(text[n])))
                out += ' ';
            continue;
        }
        if (isSpace(ch)) {
            if (!out.empty() && out.back() != ' ') out += ' ';
            continue;
        }
        out += static_cast<char>(ch);
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

std::string commentaryText(const std::string& rendered) {
    std::string s = rendered;
    dropPilcrows(s);
    std::string out;
    int newlines = 0;
    for (const char c : s) {
        if (c == '\r') continue;
        if (c == '\n') {
            while (!out.empty() && out.back() == ' ') out.pop_back();
            ++newlines;
            continue;
        }
        if (newlines) {
            if (!out.empty()) out += newlines > 1 ? "\n\n" : "\n";
            newlines = 0;
        }
        if (c == ' ' || c == '\t') {
            if (!out.empty() && out.back() != ' ' && out.back() != '\n') out += ' ';
            continue;
        }
        out += c;
    }
    while (!out.empty() && (out.back() == ' ' || out.back() == '\n')) out.pop_back();
    return out;
}

std::vector<TaggedWord> taggedWords(const std::string& osis) {
    std::vector<TaggedWord> out;
    int inNote = 0;
    std::size_t i = 0;
    while ((i = osis.find('<', i)) != std::string::npos) {
        const auto end = osis.find('>', i);
        if (end == std::string::npos) break;
        const std::string_view tag(osis.data() + i, end - i + 1);
        const std::string name = tagName(tag);
        const bool empty = tag.size() >= 2 && tag[tag.size() - 2] == '/';
        if (name == "note" && !empty) ++inNote;
        else if (name == "/note" && inNote > 0) --inNote;
        if (name != "w" || empty || inNote > 0) {
            i = end + 1;
            continue;
        }
        const auto close = osis.find("</w>", end);
        if (close == std::string::npos) break;
        TaggedWord w;
        w.words = osisPlain(osis.substr(end + 1, close - end - 1));
        const auto lemma = tag.find("lemma=\"");
        if (lemma != std::string_view::npos) {
            const auto stop = tag.find('"', lemma + 7);
            const std::string_view value = tag.substr(lemma + 7, stop == std::string_view::npos ? 0 : stop - lemma - 7);
            const auto at = value.find("strong:");
            if (at != std::string_view::npos) {
                std::size_t k = at + 7;
                std::string num;
                if (k < value.size() && (value[k] == 'H' || value[k] == 'G')) num += value[k++];
                while (k < value.size() && std::isdigit(static_cast<unsigned char>(value[k])) && num.size() < 7) num += value[k++];
                if (num.size() >= 2) w.strongs = num;
            }
        }
        if (!w.words.empty() || !w.strongs.empty()) out.push_back(std::move(w));
        i = close + 4;
    }
    return out;
}

namespace {

// The text of the first element whose opening tag satisfies `pick`, markup made plain.
template <class Pick>
std::string elementText(const std::string& raw, const std::string& name, Pick pick) {
    std::size_t i = 0;
    while ((i = raw.find("<" + name, i)) != std::string::npos) {
        const auto end = raw.find('>', i);
        if (end == std::string::npos) return "";
        const std::string_view tag(raw.data() + i, end - i + 1);
        if (tagName(tag) == name && pick(tag)) {
            const auto close = raw.find("</" + name + ">", end);
            if (close == std::string::npos) return "";
            return osisPlain(raw.substr(end + 1, close - end - 1));
        }
        i = end + 1;
    }
    return "";
}

}  // namespace

StrongsEntry strongsEntry(const std::string& raw) {
    StrongsEntry e;
    // The headword is the <orth> without attributes; others are beta code or the transliteration.
    e.headword = elementText(raw, "orth", [](std::string_view t) { return t == "<orth>"; });
    e.transliteration = elementText(raw, "orth", [](std::string_view t) { return t.find("type=\"trans\"") != std::string_view::npos; });
    e.pronunciation = elementText(raw, "pron", [](std::string_view) { return true; });
    std::string def = elementText(raw, "def", [](std::string_view) { return true; });
    // Braces mark the KJV's renderings in the Hebrew entries; they mean nothing in plain text.
    std::erase_if(def, [](char c) { return c == '{' || c == '}'; });
    e.definition = def;
    for (std::size_t i = 0; (i = raw.find("<ref target=\"Strongs", i)) != std::string::npos; ++i) {
        const auto colon = raw.find(':', i);
        const auto quote = raw.find('"', i + 13);
        if (colon == std::string::npos || quote == std::string::npos || colon > quote) continue;
        const std::string digits = raw.substr(colon + 1, quote - colon - 1);
        if (digits.empty() || digits.size() > 5 || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        const int n = std::stoi(digits);
        if (n > 0 && std::find(e.see.begin(), e.see.end(), n) == e.see.end()) e.see.push_back(n);
    }
    return e;
}

std::string strongsText(const StrongsEntry& e, bool greek) {
    std::string head;
    for (const auto* part : {&e.headword, &e.transliteration, &e.pronunciation})
        if (!part->empty()) head += (head.empty() ? "" : "  ") + *part;
    std::string out = head + "\n\n" + e.definition;
    if (!e.see.empty()) out += "\n";
    for (const int n : e.see) {
        char num[8];
        std::snprintf(num, sizeof num, "%04d", n);
        out += std::string("\nsee ") + (greek ? "GREEK" : "HEBREW") + " for " + num;
    }
    return out;
}

BibleFiles::BibleFiles(std::string dir, std::string repo) : dir_(std::move(dir)), repo_(std::move(repo)) {}

std::string BibleFiles::fileFor(const std::string& path) const {
    const auto seg = split(path);
    const auto n = seg.size();
    if (n >= 3 && seg[0] == "bible" && seg[1] == "api") {
        if (n == 3 && (seg[2] == "available_translations.json" || seg[2] == "available_commentaries.json"))
            return "api/" + std::string(seg[2]);
        if (n == 4 && known(kTranslations, seg[2]) && seg[3] == "complete.simple.json")
            return "api/" + std::string(seg[2]) + "/complete.simple.json";
        const bool comm = n == 6 && seg[2] == "c" && known(kCommentaries, seg[3]);
        const bool text = n == 5 && known(kTranslations, seg[2]);
        if (n == 6 && seg[2] == "d" && seg[3] == "bsb-interlinear" && isBook(seg[4]) && seg[5].ends_with(".json") &&
            chapterNumber(seg[5].substr(0, seg[5].size() - 5)))
            return "api/d/bsb-interlinear/" + std::string(seg[4]) + "/" + std::string(seg[5]);
        if (n == 6 && seg[2] == "d" && seg[3] == "stepbible-lexicon" && seg[4] == "lexicon" && seg[5].size() == 10 &&
            (seg[5][0] == 'G' || seg[5][0] == 'H') && seg[5].ends_with(".json") && digitsOnly(seg[5].substr(1, 4)))
            return "api/d/stepbible-lexicon/lexicon/" + std::string(seg[5]);
        if (comm || text) {
            const std::string_view file = seg[n - 1];
            const std::string_view suffix = ".simple.json";
            if (!isBook(seg[n - 2]) || !file.ends_with(suffix)) return "";
            if (!chapterNumber(file.substr(0, file.size() - suffix.size()))) return "";
            std::string rel = "api";
            for (std::size_t k = 2; k < n; ++k) rel += "/" + std::string(seg[k]);
            return rel;
        }
        return "";
    }
    if (n == 4 && seg[0] == "strongs" && seg[1] == "v1" && (seg[2] == "strongsgreek" || seg[2] == "strongshebrew") &&
        seg[3].ends_with(".json")) {
        // "H430" (the letter of this dictionary, no leading zero) and "00430" name one entry.
        const std::string_view id = seg[3].substr(0, seg[3].size() - 5);
        const char letter = seg[2] == "strongsgreek" ? 'G' : 'H';
        std::string_view num;
        if (id.size() == 5 && digitsOnly(id)) num = id;
        else if (id.size() >= 2 && id.size() <= 6 && id[0] == letter && id[1] != '0' && digitsOnly(id.substr(1))) num = id.substr(1);
        if (num.empty() || std::stoi(std::string(num)) == 0) return "";
        char file[16];
        std::snprintf(file, sizeof file, "%05d", std::stoi(std::string(num)));
        return "strongs/" + std::string(seg[2]) + "/" + file + ".json";
    }
    if (n >= 2 && seg[0] == "bible-repo") {
        const auto slash = repo_.find('/');
        if (slash == std::string::npos) return "";
        const std::string_view owner = std::string_view(repo_).substr(0, slash), name = std::string_view(repo_).substr(slash + 1);
        if (n == 7 && seg[1] == "api" && seg[2] == "repos" && seg[3] == owner && seg[4] == name && seg[5] == "contents" &&
            seg[6] == "json")
            return "repo/contents.json";
        if (n == 7 && seg[1] == "raw" && seg[2] == owner && seg[3] == name && seg[4] == "master" && seg[5] == "json" &&
            known(kRepoFiles, seg[6]))
            return "repo/json/" + std::string(seg[6]);
    }
    return "";
}

std::optional<BibleFiles::File> BibleFiles::get(const std::string& path, const std::string& rawPath) {
    // Our ids need no escapes: an escaped byte (an encoded "/" or "." above all) never names a file.
    if (rawPath.find('%') != std::string::npos || dir_.empty()) return std::nullopt;
    const std::string rel = fileFor(path);
    if (rel.empty()) return std::nullopt;
    const std::string full = dir_ + "/" + rel;
    struct stat st {};
    if (::stat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    const std::int64_t mtime = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    const std::int64_t size = st.st_size;
    {
        std::lock_guard lk(mu_);
        auto it = cache_.find(rel);
        if (it != cache_.end() && it->second.mtime == mtime && it->second.size == size) return *it->second.file;
    }
    std::ifstream in(full, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream ss;
    ss << in.rdbuf();
    auto file = std::make_shared<File>();
    file->body = ss.str();
    file->etag = "\"" + sha256Hex(file->body).substr(0, 32) + "\"";
    std::lock_guard lk(mu_);
    auto& e = cache_[rel];
    if (e.file) cached_ -= e.file->body.size();
    e.file = nullptr;
    if (cached_ + file->body.size() <= kCacheBytes) {
        e = Entry{mtime, size, file};
        cached_ += file->body.size();
    } else {
        cache_.erase(rel);
    }
    return *file;
}

}  // namespace vq::svc
