/*
 * Serves language packs and launcher releases from folders on disk and offers nothing that has not
 * passed its checks. A language request makes LangPacks rescan its folder under a mutex, parsing
 * again just the files whose time or size changed. An update request goes to Releases::latest,
 * which compares the current record and program file with what the cache saw and validates them
 * again on a difference. Both caches also remember refusals, so a bad file is logged when it
 * changes and not on each request. The Service handlers at the end of each half turn a missing
 * result into a 404.
 */
#include "files.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "api.hpp"
#include "context.hpp"
#include "crypto.hpp"
#include "release.hpp"
#include "service.hpp"

namespace fs = std::filesystem;

namespace vq::svc {
namespace {

// The raw tick count is good for comparing, not for showing. An unreadable time gives -1, so a
// missing file still yields a stable value for the cache comparison.
std::int64_t mtimeOf(const fs::path& p) {
    std::error_code ec;
    auto t = fs::last_write_time(p, ec);
    return ec ? -1 : static_cast<std::int64_t>(t.time_since_epoch().count());
}

// Reads at most max bytes, and success does not mean the whole file was read. Callers that must
// notice a longer file ask for one byte more than they accept. When the file cannot be opened, out
// keeps its old content, which latest relies on to see an empty record.
bool readFile(const fs::path& p, std::string& out, std::size_t max) {
    std::ifstream f(p, std::ios::binary);
    if (!f) return false;
    out.assign(max, '\0');
    f.read(out.data(), static_cast<std::streamsize>(max));
    out.resize(static_cast<std::size_t>(f.gcount()));
    // Reaching the end early sets the eof and fail bits but not bad, so a file shorter than max
    // still counts as read.
    return !f.bad();
}

bool lowerLetters(const std::string& s, std::size_t min, std::size_t max) {
    if (s.size() < min || s.size() > max) return false;
    for (char c : s)
        if (c < 'a' || c > 'z') return false;
    return true;
}

}  // namespace

// ---- language packs ----

std::string checkLangPack(const std::string& text, const std::string& code, LangPack& out) {
    bool deep = false;
    json j = parseJson(text, &deep);
    if (deep) return "nested too deeply";
    if (j.is_discarded() || !j.is_object()) return "not a JSON object";
    if (!j.contains("meta") || !j["meta"].is_object()) return "no \"meta\" object";
    // Indexing a const json with a missing key is undefined, so the reads through meta below come
    // after a contains test.
    const json& meta = j["meta"];
    if (!meta.contains("code") || !meta["code"].is_string() || !lowerLetters(meta["code"].get<std::string>(), 2, 3))
        return "\"meta\".\"code\" is not 2 or 3 lower-case letters";
    if (meta["code"] != code) return "\"meta\".\"code\" differs from the file name";
    if (code == "en") return "English is built in, never a pack";
    if (!j.contains("strings") || !j["strings"].is_object()) return "no \"strings\" object";
    // One value that is not a string refuses the whole pack. The key is shortened because it ends
    // up in a log line.
    for (const auto& [k, v] : j["strings"].items())
        if (!v.is_string()) return "the translation of \"" + cutChars(k, 40) + "\" is not a text";
    if (meta.contains("version") && !meta["version"].is_number()) return "\"meta\".\"version\" is not a number";
    // A value that is not a string equals neither word and is refused too, so the later
    // meta.value("dir", "ltr") cannot throw over a wrong type.
    if (meta.contains("dir") && meta["dir"] != "rtl" && meta["dir"] != "ltr") return "\"meta\".\"dir\" is not rtl or ltr";
    if (meta.contains("name") && !meta["name"].is_string()) return "\"meta\".\"name\" is not a text";
    // The Help window reads "help" member by member; anything but an object is no help.
    if (j.contains("help") && !j["help"].is_object()) return "\"help\" is not an object";
    // The output is written only after every check has passed, so a refused pack leaves the
    // caller's LangPack as it was.
    out.code = code;
    out.name = meta.contains("name") && !meta["name"].get<std::string>().empty() ? meta["name"].get<std::string>() : code;
    out.dir = meta.value("dir", "ltr");
    out.version = meta.contains("version") ? meta["version"].get<double>() : 0;
    // The body is the parsed JSON written out again without white space. The replace handler keeps
    // dump from throwing on invalid UTF-8.
    out.body = j.dump(-1, ' ', false, json::error_handler_t::replace);
    return "";
}

namespace {
// "lang-xx.json" or "lang-xxx.json" (lower-case letters) gives the language code, else "".
std::string langCodeOf(const std::string& fname) {
    const std::string pre = "lang-", post = ".json";
    // With a prefix and suffix of 5 characters each, the name must have 12 or 13: "lang-de.json"
    // has 12 and gives "de". Testing the length first keeps the subtraction in the suffix
    // comparison from wrapping below zero.
    if (fname.size() < pre.size() + 2 + post.size() || fname.size() > pre.size() + 3 + post.size()) return "";
    if (fname.compare(0, pre.size(), pre) != 0 || fname.compare(fname.size() - post.size(), post.size(), post) != 0) return "";
    std::string code = fname.substr(pre.size(), fname.size() - pre.size() - post.size());
    for (char c : code)
        if (c < 'a' || c > 'z') return "";
    return code;
}
}  // namespace

// The caller must hold mu_. The map is built anew and swapped in at the end, so a file that has
// left the folder drops out without separate handling.
void LangPacks::refresh() {
    std::map<std::string, Entry> next;
    std::error_code ec;
    // The error_code forms keep a missing or unreadable folder from throwing; the loop ends and
    // there are simply no packs. A successful increment also clears an error left by the calls in
    // the body.
    for (fs::directory_iterator it(dir_, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string fname = it->path().filename().string();
        const std::string code = langCodeOf(fname);
        if (code.empty() || !it->is_regular_file(ec)) continue;
        Entry e;
        e.mtime = mtimeOf(it->path());
        e.size = static_cast<std::int64_t>(it->file_size(ec));
        auto old = files_.find(code);
        // An unchanged file keeps its earlier entry, whether that holds a pack or a refusal, so
        // neither the parsing nor the log line is repeated. Moving out of files_ is fine because
        // the whole map is replaced below.
        if (old != files_.end() && old->second.mtime == e.mtime && old->second.size == e.size) {
            next[code] = std::move(old->second);
            continue;
        }
        std::string text, why;
        LangPack pack;
        // The size is tested before reading, so an oversized file is never loaded into memory.
        if (e.size > 32 * 1024 * 1024) why = "larger than 32 MB";
        else if (!readFile(it->path(), text, static_cast<std::size_t>(e.size))) why = "cannot be read";
        else why = checkLangPack(text, code, pack);
        if (why.empty()) e.pack = std::move(pack);
        else std::fprintf(stderr, "lang: %s skipped: %s\n", fname.c_str(), why.c_str());
        // A refused file is stored too, with no pack in it; that is what keeps the next scan from
        // checking it again.
        next[code] = std::move(e);
    }
    files_ = std::move(next);
}

// Returns copies made under the lock, so callers can use them while another request refreshes the
// map.
std::vector<LangPack> LangPacks::list() {
    std::lock_guard lk(mu_);
    refresh();
    std::vector<LangPack> out;
    for (const auto& [code, e] : files_)
        if (e.pack) out.push_back(*e.pack);
    return out;
}

std::optional<LangPack> LangPacks::get(const std::string& code) {
    std::lock_guard lk(mu_);
    refresh();
    auto it = files_.find(code);
    if (it == files_.end()) return std::nullopt;
    // The pack is empty for a file that was refused, so to the caller a bad pack looks the same as
    // an absent one.
    return it->second.pack;
}

http::Response Service::langList(Ctx&) {
    json packs = json::array();
    for (const auto& p : lang_->list())
        packs.push_back({{"code", p.code}, {"name", p.name}, {"version", p.version}, {"dir", p.dir}});
    return jsonReply(200, {{"packs", packs}});
}

http::Response Service::langPack(Ctx&, const std::string& code) {
    // A malformed code is turned away before the folder is scanned. The code after each refuse
    // relies on it not returning, as p is used unchecked below.
    if (!lowerLetters(code, 2, 3)) refuse(404, "not_found", "There is no language pack with that code.");
    auto p = lang_->get(code);
    if (!p) refuse(404, "not_found", "There is no language pack with that code.");
    return rawJsonReply(200, p->body);
}

// ---- releases ----

bool parseVersion(const std::string& v, int out[3]) {
    std::string s = trimSpace(v);
    int part = 0;
    std::size_t i = 0;
    // Reads exactly three numbers joined by dots: "1.20.3" gives 1, 20 and 3. "1.2" fails because
    // no dot follows the second number. On failure, out may already hold the leading parts.
    while (part < 3) {
        std::size_t start = i;
        int n = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9' && i - start < 5) n = n * 10 + (s[i++] - '0');
        // The loop above stops after five digits, so n cannot overflow before this test refuses
        // values over 9999.
        if (i == start || n > 9999) return false;
        out[part++] = n;
        if (part < 3) {
            if (i >= s.size() || s[i] != '.') return false;
            ++i;
        }
    }
    return i == s.size();
}

std::string checkProgram(const std::string& head, std::int64_t size, const std::string& platform) {
    // The literal is split because "\x7fE" would be read as one longer hex escape. A head shorter
    // than four bytes compares unequal.
    if (platform == "linux") return head.compare(0, 4, "\x7f" "ELF") == 0 ? "" : "not an ELF program";
    if (head.size() < 64 || head.compare(0, 2, "MZ") != 0) return "not a Windows program (no MZ)";
    // Going through unsigned char keeps bytes of 0x80 and above from being sign-extended.
    const auto b = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(head[i])); };
    // Bytes 60 to 63 hold the PE header's offset, lowest byte first: 10 01 00 00 in hex gives
    // 0x110, or 272. The length test above makes them readable.
    const std::uint32_t off = b(60) | b(61) << 8 | b(62) << 16 | b(63) << 24;
    if (off == 0 || static_cast<std::int64_t>(off) + 4 >= size || off + 4 > head.size())
        return "not a Windows program (bad PE offset)";
    // The length is given explicitly because a plain C string would end at the first zero byte.
    if (head.compare(off, 4, std::string("PE\0\0", 4)) != 0) return "not a Windows program (no PE header)";
    return "";
}

std::string checkReleaseFile(const std::string& path, const std::string& platform, std::int64_t& size,
                             std::string& sha256) {
    std::error_code ec;
    // The size is stored before any check, so it is set even when the file is refused; a file that
    // cannot be sized gives -1.
    size = static_cast<std::int64_t>(fs::file_size(path, ec));
    std::string head;
    if (ec || !fs::is_regular_file(path)) return "is missing";
    if (size < Releases::kMinSize || size > Releases::kMaxSize) return "has a size outside 65,536 to 104,857,600 bytes";
    if (!readFile(path, head, 65536)) return "cannot be read";
    if (auto bad = checkProgram(head, size, platform); !bad.empty()) return "is " + bad;
    // Hashing reads the whole program, so it comes last, after the cheap tests.
    if ((sha256 = sha256File(path)).empty()) return "cannot be read";
    return "";
}

bool plainFileName(const std::string& name) {
    // Refusing a leading dot rules out "." and "..", and without a slash the name cannot leave its
    // folder. The permitted characters also let callers put it into a URL and a quoted header
    // without escaping.
    if (name.empty() || name.size() > 100 || name[0] == '.' || name[0] == '-') return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-') return false;
    return true;
}

Releases::Releases(std::string dir, std::string publicUrl) : dir_(std::move(dir)), publicUrl_(std::move(publicUrl)) {
    while (!publicUrl_.empty() && publicUrl_.back() == '/') publicUrl_.pop_back();
}

std::optional<Release> Releases::latest(const std::string& platform) {
    const fs::path folder = fs::path(dir_) / platform, meta = folder / "release.json";
    std::error_code ec;
    std::string metaText;
    json j;
    // Reading one byte past the limit is enough to tell an oversized record from one of exactly
    // 65,536 bytes. Bad JSON gives a discarded value here and no exception.
    if (readFile(meta, metaText, kMaxRecord + 1)) j = json::parse(metaText, nullptr, false);
    // File times are coarse; the record's own text tells a rewrite apart.
    std::string signature = metaText;
    const std::string file = j.is_object() && j.value("file", json()).is_string() ? j["file"].get<std::string>() : "";
    const bool nameOk = plainFileName(file);
    // Adding the program's time and size means that swapping the program alone also triggers a new
    // check. The file is looked up only when its name is plain, so a record cannot point outside
    // the folder.
    if (nameOk) signature += "/" + file + "/" + std::to_string(mtimeOf(folder / file)) + "/" +
                             std::to_string(fs::file_size(folder / file, ec));

    // The lock is held through the checks, hashing included, so requests that arrive during one
    // wait and then find its result in the cache.
    std::lock_guard lk(mu_);
    auto& entry = cache_[platform];
    if (entry.signature == signature) return entry.release;
    // The entry starts as a refusal for this signature, so each early return below leaves that
    // answer cached.
    entry = {signature, std::nullopt};
    if (metaText.empty()) return std::nullopt;  // nothing published for this platform

    // Gives "" for a missing key or a value that is not a string. On a non-object contains is
    // false, so url can be read before the object test.
    const auto text = [&](const char* key) { return j.contains(key) && j[key].is_string() ? j[key].get<std::string>() : ""; };
    const std::string wantPlatform = releasePlatform(platform);
    const std::string url = text("url");
    std::string why;
    Release r;
    int ver[3];
    // The length comes first because a cut-off record would otherwise be reported as broken JSON.
    // The first failing test supplies the reason.
    if (metaText.size() > kMaxRecord) why = "release.json is over 65,536 bytes, more than launchers read";
    else if (!j.is_object()) why = "release.json is not a JSON object";
    else if (!parseVersion(text("version"), ver)) why = "\"version\" is not three numbers";
    else if (j.contains("notes") && !j["notes"].is_string()) why = "\"notes\" is not a text";
    else if (!nameOk) why = "\"file\" is not a plain file name";
    else if (text("platform") != wantPlatform) why = "\"platform\" is not " + wantPlatform;
    else if (text("sig").empty()) why = "it is not signed (velquora-service release sign)";
    else if (!j.contains("size") || !j["size"].is_number_integer()) why = "\"size\" is not a whole number";
    else {
        r.version = text("version");
        r.notes = text("notes");
        r.file = file;
        r.path = (folder / file).string();
        r.record = metaText;
        // For file app.bin the path after the public address is /update/download/app.bin on
        // windows and /update/linux/download/app.bin on linux.
        const std::string expectedUrl =
            publicUrl_ + "/update/" + (platform == "windows" ? "" : platform + "/") + "download/" + file;
        // Size and hash are taken from the program on disk, then compared with what the record
        // claims.
        if (auto bad = checkReleaseFile(r.path, platform, r.size, r.sha256); !bad.empty()) why = file + " " + bad;
        else if (j["size"] != r.size || text("sha256") != r.sha256) why = file + " is not the program that was signed";
        else if (!url.ends_with("/download/" + file)) why = "\"url\" does not name " + file;
        else if (!publicUrl_.empty() && url != expectedUrl) why = "\"url\" is not this feed's (" + expectedUrl + ")";
    }
    if (!why.empty()) {
        std::fprintf(stderr, "update: %s release not offered: %s\n", platform.c_str(), why.c_str());
        return std::nullopt;
    }
    entry.release = r;
    return r;
}

http::Response Service::updateLatest(Ctx&, const std::string& platform) {
    auto r = releases_->latest(platform);
    if (!r) refuse(404, "no_release", "No release is available.");
    // As signed: the feed cannot change a byte the signature covers.
    return rawJsonReply(200, r->record);
}

http::Response Service::updateDownload(Ctx&, const std::string& platform, const std::string& file) {
    auto r = releases_->latest(platform);
    // Only the published program itself, never another file of the folder.
    if (!r || file != r->file) refuse(404, "not_found", "There is no such file.");
    http::Response out;
    std::string bytes;
    // Asking for one byte more than the checked size reveals a file that has grown since latest
    // looked at it; a shorter one fails the same comparison.
    if (!readFile(r->path, bytes, static_cast<std::size_t>(r->size) + 1) ||
        static_cast<std::int64_t>(bytes.size()) != r->size)
        refuse(503, "unavailable", "The file is being replaced. Please try again.");
    out.set("Content-Type", "application/octet-stream");
    out.set("Content-Disposition", "attachment; filename=\"" + r->file + "\"");
    out.set("Cache-Control", "no-store");
    out.body = std::move(bytes);
    return out;
}

}  // namespace vq::svc
