/*
 * Keeps an installed launcher up to date. updater calls checkUpdate in a loop until a release is
 * ready or its wait reports a stop. checkUpdate reads the feed's latest entry, compares versions,
 * checks the stated hash, size and address, verifies the signature over those details, and only
 * then downloads. The bytes must match the signed details before swapIn gets them. Progress goes
 * to UpdState for the status route, and the returned text, empty when nothing went wrong, goes to
 * the log.
 */
#include "updater.hpp"

#include <cstdint>
#include <algorithm>
#include <sstream>

#include <nlohmann/json.hpp>

#include "install.hpp"
#include "util.hpp"
#include "version.hpp"

// The release public keys, hexadecimal uncompressed points separated by commas.
#ifndef VQ_RELEASE_KEYS
#define VQ_RELEASE_KEYS ""
#endif

#ifndef VQ_FUNCTIONS_BASE
#define VQ_FUNCTIONS_BASE "https://functions.velquora.app/functions/v1"
#endif

namespace vq {

namespace {

constexpr long long kFeedTimeoutMs = 20'000;
constexpr std::size_t kFeedBodyLimit = 65'536;
constexpr long long kDownloadTimeoutMs = 900'000;
constexpr std::uint64_t kMinSize = 65'536, kMaxSize = 104'857'600;

// Keeps the joined addresses at a single slash, which the later test on the download prefix also
// needs.
std::string noTrailingSlash(std::string s) {
    while (!s.empty() && s.back() == '/') s.pop_back();
    return s;
}

// Each byte is made unsigned first, since a signed char of 0x80 would spread its sign bit over the
// result. Bytes 78 56 34 12 give 0x12345678. The caller must make sure o + 3 lies inside b.
std::uint32_t le32(std::string_view b, std::size_t o) {
    return std::uint32_t(std::uint8_t(b[o])) | std::uint32_t(std::uint8_t(b[o + 1])) << 8 |
           std::uint32_t(std::uint8_t(b[o + 2])) << 16 | std::uint32_t(std::uint8_t(b[o + 3])) << 24;
}

#if defined(__aarch64__)
constexpr unsigned kElfMachine = 183;
constexpr const char* kLinuxPlatform = "linux-arm64";
#else
constexpr unsigned kElfMachine = 62;  // x86-64
constexpr const char* kLinuxPlatform = "linux-x64";
#endif

// A signature is at most 72 bytes of DER; anything much longer is not one.
constexpr std::size_t kMaxSigText = 128;

std::string fromHex(std::string_view h) {
    // Capital digits give -1, which makes fromHex return empty for the whole text; fa gives 15 <<
    // 4 | 10 = 250.
    auto nib = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1; };
    std::string out;
    for (std::size_t i = 0; i + 1 < h.size(); i += 2) {
        int a = nib(h[i]), b = nib(h[i + 1]);
        if (a < 0 || b < 0) return "";
        out += char(a << 4 | b);
    }
    return out;
}

}  // namespace

std::vector<std::string> builtInReleaseKeys() {
    std::vector<std::string> keys;
    // An uncompressed P-256 point is 65 bytes: a marker and two 32-byte coordinates. Entries of
    // another length are dropped without a message.
    for (const auto& hex : split(VQ_RELEASE_KEYS, ','))
        if (std::string k = fromHex(trim(hex)); k.size() == 65) keys.push_back(k);
    return keys;
}

// This name is part of the signed message, so a release signed for one platform does not verify on
// another.
std::string releasePlatform(OsKind k) { return k == OsKind::Windows ? "windows-x64" : kLinuxPlatform; }

std::string releaseMessage(std::string_view platform, std::string_view version, std::uint64_t size,
                           std::string_view sha256, std::string_view url) {
    // The signer must build the same bytes, so order and line ends are fixed. Without the
    // separators, version 1.2 with size 34 would read the same as version 1.23 with size 4.
    std::string m = "velquora-release-v1\n";
    const std::string sizeText = std::to_string(size);
    for (std::string_view part : {platform, version, std::string_view(sizeText), sha256, url}) m.append(part).append("\n");
    return m;
}

bool releaseSignatureOk(Platform& p, const std::vector<std::string>& keys, std::string_view message,
                        std::string_view sigBase64) {
    std::string der, raw;
    // The length is tested before any decoding. The raw form is only a check that the DER is well
    // formed; verifyP256 gets the DER itself.
    if (sigBase64.size() > kMaxSigText || !base64Decode(sigBase64, der) || !ecdsaDerToRaw(der, raw)) return false;
    // One matching key is enough, which allows several keys side by side; an empty list refuses
    // every release.
    for (const auto& key : keys)
        if (p.verifyP256(key, message, der)) return true;
    return false;
}

std::string defaultFeedBase(OsKind k) {
    // The Linux build keeps its own release folder beside the Windows one.
    return std::string(VQ_FUNCTIONS_BASE) + (k == OsKind::Windows ? "/update" : "/update/linux");
}

bool acceptableFeed(std::string_view url) {
    const std::string u = lower(url);
    if (u.find_first_of(" \t\n\v\f\r") != std::string::npos) return false;
    std::string_view rest;
    if (startsWith(u, "https://")) {
        rest = std::string_view(u).substr(8);
        const auto end = rest.find_first_of("/?#");
        // An end of 0 means there is no host before the path. When no delimiter is found, the min
        // below turns npos into the length and leaves rest empty.
        if (rest.empty() || end == 0) return false;
        rest = rest.substr(std::min(end, rest.size()));
    } else if (startsWith(u, "http://")) {
        // Plain http only on loopback, for a feed run on this machine.
        rest = std::string_view(u).substr(7);
        // For localhost:8080/feed this leaves host localhost, port 8080 and rest /feed. The host
        // must match in full, so localhost.example is refused.
        const auto end = std::min(rest.find('/'), rest.size());
        std::string_view host = rest.substr(0, end), port;
        if (const auto colon = host.find(':'); colon != std::string_view::npos) {
            port = host.substr(colon + 1);
            host = host.substr(0, colon);
            if (port.empty() || !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
                return false;
        }
        if (host != "127.0.0.1" && host != "localhost") return false;
        rest = rest.substr(end);
    } else {
        return false;
    }
    // /latest is appended to this base, so a query or fragment would swallow it; only a plain path
    // may follow the host.
    return rest.empty() || (rest[0] == '/' && rest.find_first_of("?#") == std::string_view::npos);
}

std::string feedBaseSetting(Platform& p) {
    std::string v = trim(p.env("VQ_UPDATE_FEED"));
    // An address that is not acceptable is passed over without a message in favour of the default.
    return !v.empty() && acceptableFeed(v) ? v : defaultFeedBase(p.kind());
}

bool isProgramFile(OsKind k, std::string_view b) {
    if (k == OsKind::Windows) {
        if (b.size() < 64 || b.substr(0, 2) != "MZ") return false;
        // The DOS header keeps the offset of the PE header at byte 60. With 128 there, bytes 128
        // to 131 must be P, E and two zeros; the 64-bit type keeps off + 4 from wrapping round.
        std::uint64_t off = le32(b, 60);
        return off != 0 && off + 4 < b.size() && b.substr(off, 4) == std::string_view("PE\0\0", 4);
    }
    // Byte 4 being 2 means 64-bit and byte 5 being 1 means little-endian, which the two-byte reads
    // below depend on. Type 2 is a fixed-address executable, type 3 a position-independent one.
    if (b.size() < 64 || b.substr(0, 4) != "\x7f" "ELF" || b[4] != 2 || b[5] != 1) return false;
    unsigned type = std::uint8_t(b[16]) | std::uint8_t(b[17]) << 8;
    unsigned machine = std::uint8_t(b[18]) | std::uint8_t(b[19]) << 8;
    return (type == 2 || type == 3) && machine == kElfMachine;
}

std::string checkUpdate(Ctx& c, const std::string& feedBase, const std::string& exePath) {
    Platform& p = c.p;
    UpdState& s = c.upd;
    const std::string base = noTrailingSlash(feedBase);
    s.set("checking", "", "");
    HttpReply latest = p.httpGet(base + "/latest", kFeedTimeoutMs, kFeedBodyLimit);
    if (!latest.error.empty()) {
        s.set("error", "", "offline");
        return latest.error;
    }
    nlohmann::json rel;
    bool decoded = latest.bodyError.empty();
    if (decoded) {
        try {
            std::istringstream in(latest.body);
            in >> rel;  // the first JSON value; anything after it is not read
            decoded = rel.is_object();
            // Absent fields pass here and take empty defaults later. The contains test also
            // matters because indexing a missing key would insert a null.
            for (const char* key : {"version", "notes", "sha256", "url"})
                if (rel.contains(key) && !rel[key].is_string()) decoded = false;
            if (rel.contains("size") && !rel["size"].is_number_integer()) decoded = false;
        } catch (const std::exception&) {
            decoded = false;
        }
    }
    if (!decoded || latest.status != 200) {
        s.set("error", "", "bad answer");
        return "latest: status " + std::to_string(latest.status);
    }
    const std::string version = rel.value("version", "");
    const std::string sha = rel.value("sha256", ""), url = rel.value("url", "");
    // A missing version counts as no update, not as an error.
    if (version.empty() || !newer(version, kLauncherVersion)) {
        s.set("none", version, "");
        return "";
    }
    // Capitals are refused because the hash is later compared as text with sha256Hex.
    const bool hexOk =
        sha.size() == 64 && std::all_of(sha.begin(), sha.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
    // Accepts 65536 to 104857600 bytes. The sign is tested before the unsigned cast, and the upper
    // bound limits how much the download below holds in memory.
    const bool sizeOk = rel.contains("size") && rel["size"].is_number_integer() && rel["size"].get<long long>() >= 0 &&
                        std::uint64_t(rel["size"].get<long long>()) >= kMinSize &&
                        std::uint64_t(rel["size"].get<long long>()) <= kMaxSize;
    // The file must lie under the same feed; the closing slash keeps out a sibling such as
    // /download-old.
    if (!hexOk || !sizeOk || !startsWith(url, base + "/download/")) {
        s.set("error", version, "bad release");
        return "release details look wrong";
    }
    const std::size_t size = std::size_t(rel["size"].get<long long>());
    // The feed host may be someone else's: only our release key decides what runs.
    const std::string sig = rel.contains("sig") && rel["sig"].is_string() ? rel["sig"].get<std::string>() : "";
    // Platform comes from this build, not from the feed. Since size and hash are signed, comparing
    // the download with them ties its bytes to the signature.
    if (!releaseSignatureOk(p, c.releaseKeys, releaseMessage(releasePlatform(p.kind()), version, size, sha, url), sig)) {
        s.set("error", version, "bad release");
        return "release signature does not verify";
    }
    s.set("downloading", version, "");
    // One spare byte exposes a body that is too long: for a size of 70000 up to 70001 bytes are
    // read, and the equality test below then fails.
    HttpReply dl = p.httpGet(url, kDownloadTimeoutMs, size + 1);
    if (!dl.error.empty()) {
        s.set("error", version, "download failed");
        return dl.error;
    }
    if (dl.status != 200) {
        s.set("error", version, "download failed");
        return "download: status " + std::to_string(dl.status);
    }
    if (!dl.bodyError.empty() || dl.body.size() != size) {
        s.set("error", version, "incomplete download");
        return "incomplete download";
    }
    if (p.sha256Hex(dl.body) != sha || !isProgramFile(p.kind(), dl.body)) {
        s.set("error", version, "file check failed");
        return "downloaded file failed its check";
    }
    if (auto err = swapIn(p, exePath, dl.body); !err.empty()) {
        s.set("error", version, "could not replace the program");
        return err;
    }
    // The program is already replaced at this point, so a failed write here is not treated as an
    // update error.
    p.writeFile(joinPath(p.kind(), parentDir(p.kind(), exePath), "version.txt"), version, 0644);
    s.set("ready", version, "");
    c.log.line("update " + version + " ready (was " + kLauncherVersion + ")");
    return "";
}

void updater(Ctx& c, const std::string& exePath, const std::function<bool(long long ms)>& wait) {
    // The first check comes 30 seconds after the start; a false from wait means stop.
    if (!wait(30'000)) return;
    for (;;) {
        if (auto err = checkUpdate(c, c.feedBase, exePath); !err.empty()) c.log.line("update check: " + err);
        // The running program keeps its old kLauncherVersion, so another round would find the same
        // release newer and fetch it again.
        if (c.upd.snap().state == "ready") return;
        // Six hours, or 21600000 ms, pass after a failed check as well; there is no quicker retry.
        if (!wait(6LL * 3600 * 1000)) return;
    }
}

}  // namespace vq
