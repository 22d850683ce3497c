#include "community.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "api.hpp"
#include "context.hpp"
#include "crypto.hpp"

namespace vq::svc {
namespace {

constexpr std::size_t kMaxManuscript = 600000;

// A text field: text, or a number written as text; anything else is empty.
std::string textOf(const json& v, std::size_t max) {
    std::string s;
    if (v.is_string()) s = v.get<std::string>();
    else if (v.is_number_integer()) s = v.dump();
    else if (v.is_number_float()) s = numberText(v.get<double>());
    return cutChars(trimSpace(s), max);
}

std::string field(const json& o, const char* key, std::size_t max) {
    return o.is_object() && o.contains(key) ? textOf(o[key], max) : "";
}

std::string lowerAscii(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A list field: a list, or a text split at ";" and ","; items cleaned, repeats dropped.
json listOf(const json& v, std::size_t count, std::size_t max) {
    std::vector<std::string> raw;
    if (v.is_array()) {
        for (const auto& x : v) raw.push_back(textOf(x, max * 4));
    } else if (v.is_string()) {
        std::string cur;
        for (char c : v.get<std::string>()) {
            if (c == ';' || c == ',') {
                raw.push_back(cur);
                cur.clear();
            } else {
                cur += c;
            }
        }
        raw.push_back(cur);
    }
    json out = json::array();
    std::vector<std::string> seen;
    for (const auto& r : raw) {
        std::string item = collapseSpace(cutChars(r, max));
        if (item.empty()) continue;
        std::string key = lowerAscii(item);
        if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
        seen.push_back(key);
        out.push_back(item);
        if (out.size() == count) break;
    }
    return out;
}

bool blank(const std::string& s) { return s.find_first_not_of(" \t\r\n") == std::string::npos; }

// Each "<...>" becomes a space; a "<" with no ">" after it stays text. One pass.
std::string stripTags(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const std::size_t lt = s.find('<', i);
        const std::size_t gt = lt == std::string::npos ? lt : s.find('>', lt);
        if (gt == std::string::npos) {
            out.append(s, i, std::string::npos);
            break;
        }
        out.append(s, i, lt - i);
        out += ' ';
        i = gt + 1;
    }
    return out;
}

// Ids this service hands out: letters, digits and "_.:-", at most 90.
bool plainId(const std::string& id) {
    if (id.empty() || id.size() > 90) return false;
    for (unsigned char c : id)
        if (!std::isalnum(c) && c != '_' && c != '.' && c != ':' && c != '-') return false;
    return true;
}

bool plainOwner(const std::string& s) {
    if (s.empty() || s.size() > 64) return false;
    for (unsigned char c : s)
        if (!std::isalnum(c)) return false;
    return true;
}

}  // namespace

std::string normaliseEntry(const json& in, json& out) {
    if (!in.is_object()) return "`entry` must be an object.";
    out = json::object();
    out["v"] = 1;
    out["title"] = field(in, "title", 200);
    if (out["title"].get<std::string>().empty()) return "The sermon needs a title.";
    out["passage"] = field(in, "passage", 120);
    out["topics"] = listOf(in.value("topics", json()), 12, 40);
    out["series"] = listOf(in.value("series", json()), 6, 60);
    out["type"] = field(in, "type", 40);
    out["summary"] = field(in, "summary", 600);
    out["author"] = field(in, "author", 80);
    out["church"] = field(in, "church", 100);
    // The sharing browser's id, so its own entries can be marked there.
    // A longer one is not cut: cut, it would name another browser.
    if (const std::string owner = field(in, "owner", 65); plainOwner(owner)) out["owner"] = owner;

    bool hasOutline = false, hasManuscript = false;
    const json st = in.value("studio", json());
    if (!st.is_null()) {
        if (!st.is_object()) return "`studio` must be an object.";
        const json d = st.value("d", json::object()), o = st.value("o", json::object());
        json studio = json::object();
        studio["d"] = {{"type", field(d, "type", 60)},         {"central", field(d, "central", 1000)},
                       {"purpose", field(d, "purpose", 1000)}, {"audience", field(d, "audience", 200)},
                       {"duration", field(d, "duration", 40)}};
        json points = json::array();
        const json inPoints = o.is_object() ? o.value("points", json::array()) : json::array();
        for (const auto& p : inPoints.is_array() ? inPoints : json::array()) {
            if (points.size() == 40) break;
            json subs = json::array();
            const json inSubs = p.is_object() ? p.value("subs", json::array()) : json::array();
            for (const auto& s : inSubs.is_array() ? inSubs : json::array()) {
                if (subs.size() == 20) break;
                subs.push_back({{"t", field(s, "t", 300)}});
                hasOutline = hasOutline || !blank(subs.back()["t"]);
            }
            json pt = {{"t", field(p, "t", 300)}, {"refs", field(p, "refs", 200)}, {"ill", field(p, "ill", 3000)},
                       {"app", field(p, "app", 3000)}, {"subs", subs}};
            for (const char* k : {"t", "refs", "ill", "app"}) hasOutline = hasOutline || !blank(pt[k]);
            points.push_back(pt);
        }
        studio["o"] = {{"intro", field(o, "intro", 3000)}, {"points", points}, {"conclusion", field(o, "conclusion", 3000)}};
        hasOutline = hasOutline || !blank(studio["o"]["intro"]) || !blank(studio["o"]["conclusion"]);
        const json ms = st.value("ms", json(""));
        if (!ms.is_string()) return "`studio.ms` must be a text.";
        if (charCount(ms.get<std::string>()) > kMaxManuscript) return "The manuscript is longer than 600,000 characters.";
        studio["ms"] = ms;
        hasManuscript = !blank(stripTags(ms.get<std::string>()));
        out["studio"] = studio;
    }
    out["hasOutline"] = hasOutline;
    out["hasManuscript"] = hasManuscript;
    return "";
}

json lightEntry(json full) {
    full.erase("studio");
    return full;
}

namespace {

json storedEntry(const CommunityRow& row) {
    json e = parseJson(row.entry);
    if (!e.is_object()) return json();
    e["id"] = row.id;
    // Published when it was approved; a review changes `updated`.
    e["at"] = row.status == "approved" ? row.updated : row.created;
    e["upd"] = row.updated;
    e["mod"] = {{"s", row.status}, {"at", row.updated}};
    return e;
}

}  // namespace

http::Response Service::communityList(Ctx& ctx) {
    std::vector<CommunityRow> rows = store_.community("approved");
    // A signed-in submitter also sees their own entries still in review or turned
    // down; a token that is sent must be good.
    if (!ctx.req.header("authorization").empty()) {
        const std::string userId = ctx.user().user.id;
        for (const char* status : {"pending", "rejected"})
            for (auto& row : store_.communityOf(userId, status)) rows.push_back(std::move(row));
    }
    json items = json::array();
    for (const auto& row : rows) {
        json e = storedEntry(row);
        if (e.is_object()) items.push_back(lightEntry(std::move(e)));
    }
    return jsonReply(200, {{"items", items}});
}

http::Response Service::communityScanRules(Ctx&) {
    return jsonReply(200, scanRules_->get());
}

http::Response Service::communityOne(Ctx&, const std::string& id) {
    if (!plainId(id)) refuse(404, "not_found", "That sermon is not in the Community Library.");
    auto row = store_.communityEntry(id);
    // Pending and rejected entries are not shown to anybody through the catalogue.
    if (!row || row->status != "approved") refuse(404, "not_found", "That sermon is not in the Community Library.");
    json e = storedEntry(*row);
    if (!e.is_object()) refuse(404, "not_found", "That sermon is not in the Community Library.");
    return jsonReply(200, e);
}

http::Response Service::communitySubmit(Ctx& ctx) {
    ctx.limitBody(3 * 1024 * 1024, "This sermon is too large to submit.");
    const json body = ctx.body();
    const std::string userId = ctx.user().user.id;
    json entry;
    if (auto why = normaliseEntry(body.value("entry", json()), entry); !why.empty()) refuse(400, "bad_entry", why);
    CommunityRow row{newId("cm-"), userId, "pending", entry.dump(-1, ' ', false, json::error_handler_t::replace),
                     ctx.now, ctx.now};
    if (!store_.submitCommunity(row, ctx.now - 86400000, cfg_.communityPerDay))
        refuse(429, "too_many_submissions",
               "You can submit at most " + std::to_string(cfg_.communityPerDay) + " sermons a day. Please try again tomorrow.");
    return jsonReply(200, {{"ok", true}, {"id", row.id}, {"status", "pending"},
                           {"message", "Thank you. Your sermon will appear once it has been reviewed."}});
}

namespace {

// One list of a service word list: texts only, trimmed, lower-cased, cut to 60
// characters, without < > { }, repeats dropped, at most 5,000. False when not a list.
bool cleanTerms(const json& in, json& out, std::string& why, const std::string& name) {
    out = json::array();
    if (in.is_null()) return true;
    if (!in.is_array()) {
        why = "`" + name + "` is not a list";
        return false;
    }
    std::vector<std::string> seen;
    for (const auto& x : in) {
        if (out.size() == 5000) break;
        if (!x.is_string()) continue;
        std::string t = trimSpace(cutChars(lowerAscii(trimSpace(x.get<std::string>())), 60));
        if (t.empty() || t.find_first_of("<>{}") != std::string::npos) continue;
        if (std::find(seen.begin(), seen.end(), t) != seen.end()) continue;
        seen.push_back(t);
        out.push_back(t);
    }
    return true;
}

}  // namespace

json emptyScanRules() {
    return {{"v", 1},
            {"block", {{"words", json::array()}, {"phrases", json::array()}}},
            {"warn", {{"words", json::array()}, {"phrases", json::array()}}},
            {"blockedDomains", json::array()}};
}

json cleanScanRules(const json& in, std::string& why) {
    why.clear();
    if (!in.is_object()) {
        why = "not a JSON object";
        return emptyScanRules();
    }
    json out = emptyScanRules();
    for (const char* tier : {"block", "warn"}) {
        const json t = in.value(tier, json());
        if (!t.is_null() && !t.is_object()) {
            why = std::string("`") + tier + "` is not an object";
            return emptyScanRules();
        }
        for (const char* kind : {"words", "phrases"}) {
            json list;
            if (!cleanTerms(t.is_object() ? t.value(kind, json()) : json(), list, why, std::string(tier) + "." + kind))
                return emptyScanRules();
            out[tier][kind] = list;
        }
    }
    json domains;
    if (!cleanTerms(in.value("blockedDomains", json()), domains, why, "blockedDomains")) return emptyScanRules();
    out["blockedDomains"] = domains;
    return out;
}

json loadScanRules(const std::string& path, std::string& why) {
    why.clear();
    if (path.empty()) return emptyScanRules();
    constexpr std::uintmax_t kMaxFile = 4 * 1024 * 1024;
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) return emptyScanRules();  // no file: nothing to add
    if (size > kMaxFile) {
        why = "larger than 4 MiB";
        return emptyScanRules();
    }
    std::ifstream f(path, std::ios::binary);
    if (!f) return emptyScanRules();
    // One byte more than it should hold tells a file that grew since it was measured.
    std::string text(static_cast<std::size_t>(size) + 1, '\0');
    f.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(f.gcount()));
    if (text.size() > kMaxFile) {
        why = "larger than 4 MiB";
        return emptyScanRules();
    }
    bool tooDeep = false;
    const json in = parseJson(text, &tooDeep);
    if (in.is_discarded()) {
        why = tooDeep ? "nested too deeply" : "not valid JSON";
        return emptyScanRules();
    }
    return cleanScanRules(in, why);
}

json ScanRulesFile::get() {
    std::error_code ec;
    const auto t = std::filesystem::last_write_time(path_, ec);
    const std::int64_t mtime = ec ? -1 : static_cast<std::int64_t>(t.time_since_epoch().count());
    const auto sz = std::filesystem::file_size(path_, ec);
    const std::int64_t size = ec ? -1 : static_cast<std::int64_t>(sz);
    std::lock_guard lk(mu_);
    if (mtime != mtime_ || size != size_) {
        std::string why;
        rules_ = loadScanRules(path_, why);
        if (!why.empty()) std::fprintf(stderr, "scan rules: %s left out: %s\n", path_.c_str(), why.c_str());
        mtime_ = mtime;
        size_ = size;
    }
    return rules_;
}

}  // namespace vq::svc
