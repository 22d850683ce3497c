// The backend service: every route under the functions base address, as one handler
// that the HTTP server calls per request.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "http_server.hpp"
#include "mailer.hpp"
#include "store.hpp"

namespace vq::svc {

struct Config {
    std::string prefix = "/functions/v1";
    // Page origins allowed to call from a browser; phone origins are added to these.
    std::vector<std::string> origins = {"http://localhost:8080", "http://127.0.0.1:8080"};
    // The functions base address as clients reach it (for download links); empty: taken
    // from the request's Host header as http://host + prefix.
    std::string publicUrl;
    std::string langDir, releasesDir;
    // The content scanner's word list the service hands out ("scan-rules.json").
    std::string scanRulesPath;
    // Ready Bible answers (velquora-bible-import) and the repository name they answer for.
    std::string bibleDir, bibleRepo = "velquora/bibles";

    std::int64_t codeTtlMs = 10 * 60 * 1000;
    std::int64_t codeGapMs = 30 * 1000;  // between two codes for one address
    int codesPerHour = 5;
    // One caller may not use up other people's codes: codes asked from one client
    // address per hour.
    int codesPerClientHour = 20;
    int codeTries = 5;
    std::int64_t accessTtlMs = 60 * 60 * 1000;
    std::int64_t refreshTtlMs = 30LL * 24 * 60 * 60 * 1000;
    std::int64_t refreshGraceMs = 2 * 60 * 1000;
    std::int64_t backupMaxBytes = 20000000;
    int backupsKept = 30;
    // Per account: stored sync rows and bytes, and community submissions per day.
    std::int64_t syncMaxRows = 100000;
    std::int64_t syncMaxBytes = 200000000;
    int communityPerDay = 10;
};

using Clock = std::function<std::int64_t()>;  // milliseconds since 1970
Clock systemClock();

class LangPacks;
class ScanRulesFile;
class Releases;
class BibleFiles;

class Service {
public:
    Service(Config cfg, Store& store, Mailer& mailer, Clock clock = systemClock());
    ~Service();
    http::Response handle(const http::Request& req);
    // The JSON answer for a request the HTTP server refuses by itself (see http::Refusal).
    http::Response refusal(int status, const http::Request& head) const;
    // The largest body any route takes; the HTTP server is given a little more so that
    // each route can refuse an oversized body with its own JSON answer.
    std::size_t maxBodyBytes() const;
    const Config& config() const { return cfg_; }

    // Sync limits, shared with the tests.
    static constexpr std::size_t kMaxItems = 500, kMaxDocs = 50;
    static constexpr std::size_t kMaxItemBytes = 250000, kMaxDocBytes = 1900000;
    static constexpr std::size_t kMaxPushBody = 5 * 1024 * 1024;

private:
    struct Ctx;
    http::Response route(Ctx& ctx);
    http::Response sendCode(Ctx& ctx);
    http::Response verifyCode(Ctx& ctx);
    http::Response refresh(Ctx& ctx);
    http::Response signOut(Ctx& ctx);
    http::Response pull(Ctx& ctx, bool studio);
    http::Response push(Ctx& ctx, bool studio);
    http::Response backupSave(Ctx& ctx);
    http::Response backupList(Ctx& ctx);
    http::Response backupGet(Ctx& ctx);
    http::Response communityList(Ctx& ctx);
    http::Response communityOne(Ctx& ctx, const std::string& id);
    http::Response communitySubmit(Ctx& ctx);
    http::Response communityScanRules(Ctx& ctx);
    http::Response langList(Ctx& ctx);
    http::Response langPack(Ctx& ctx, const std::string& code);
    http::Response updateLatest(Ctx& ctx, const std::string& platform);
    http::Response bible(Ctx& ctx);
    http::Response updateDownload(Ctx& ctx, const std::string& platform, const std::string& file);
    bool allowedOrigin(const std::string& origin) const;
    std::string tooLargeMessage(const std::string& path) const;
    http::Response session(const User& user, const std::string& access, std::int64_t accessExp,
                           const std::string& refresh);

    Config cfg_;
    Store& store_;
    Mailer& mailer_;
    Clock clock_;
    std::unique_ptr<LangPacks> lang_;
    std::unique_ptr<Releases> releases_;
    std::unique_ptr<BibleFiles> bible_;
    std::unique_ptr<ScanRulesFile> scanRules_;
};

}  // namespace vq::svc
