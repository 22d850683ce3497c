// velquora-service: the backend for accounts, sync, backups, the community catalogue,
// language packs and the update feed. Without a command it serves; with one it runs
// that administration command against the same storage and exits.
#include <algorithm>
#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <thread>

#include <sys/resource.h>

#include <nlohmann/json.hpp>

#include "api.hpp"
#include "release.hpp"
#include "private_files.hpp"
#include "service.hpp"

#ifndef VQ_VERSION
// Used when the build does not define a version.
#define VQ_VERSION "0.0.0"
#endif

namespace fs = std::filesystem;
using namespace vq::svc;

namespace {

// The defaults quoted here are plain text, so they must be kept in step with the starting values
// in main, such as 4000 connections, 16 workers and 536870912 (512 * 1024 * 1024) body bytes.
const char* kUsage =
    "usage: velquora-service [options]                 serve\n"
    "       velquora-service [options] COMMAND ...      administration\n"
    "\n"
    "options:\n"
    "  --data DIR          data folder (default ./velquora-service-data): the SQLite\n"
    "                      database, outbox/, lang/ and releases/\n"
    "  --host ADDR         address to listen on (default 127.0.0.1)\n"
    "  --port N            port (default 8787)\n"
    "  --db-url URL        PostgreSQL connection URL instead of SQLite (or VQ_DB_URL)\n"
    "  --prefix PATH       functions base path (default /functions/v1)\n"
    "  --public-url URL    functions base address as clients reach it (download links)\n"
    "  --origin URL        another page origin allowed to call (phones); repeatable\n"
    "  --lang-dir DIR      language packs lang-{code}.json (default DATA/lang)\n"
    "  --releases DIR      launcher releases, one folder per platform (default DATA/releases)\n"
    "  --bible-dir DIR     Bible answers written by velquora-bible-import (default DATA/bible)\n"
    "  --bible-repo O/N    the Bible repository name its routes answer for (default velquora/bibles)\n"
    "  --smtp-url URL      send mail through this relay (smtp:// or smtps://); the\n"
    "                      password comes from VQ_SMTP_PASSWORD\n"
    "  --smtp-user NAME    relay login\n"
    "  --mail-from ADDR    sender address (default no-reply@localhost)\n"
    "  --backup-max BYTES  largest backup taken (default 20000000)\n"
    "  --backups-kept N    backups kept per account (default 30)\n"
    "  --max-connections N open connections at once; past it a new one gets 503 (default 4000)\n"
    "  --workers N         requests handled at once (default 16)\n"
    "  --body-memory BYTES request bodies held at once; past it a request gets 503\n"
    "                      (default 536870912)\n"
    "  --codes-per-client N  sign-in codes one client address may ask for per hour\n"
    "                      (default 20; raise it behind a proxy)\n"
    "  --quiet             no line per request\n"
    "  --version           print the version\n"
    "\n"
    "commands:\n"
    "  community list [pending|approved|rejected|all]\n"
    "  community show ID\n"
    "  community approve ID\n"
    "  community reject ID\n"
    "  sync reset EMAIL    clear an account's server copy (its devices upload again)\n"
    "  release keygen --out DIR\n"
    "                      make a release key pair (the private key file is 0600)\n"
    "  release sign --key FILE --platform windows-x64|linux-x64 --version X.Y.Z\n"
    "               [--notes TEXT] PROGRAM\n"
    "                      sign PROGRAM and write release.json beside it; needs\n"
    "                      --public-url, the address launchers use\n";

// Exits with 2 for a wrong command line, while failures at run time give 1. As it never returns,
// callers need no fallback value after it.
[[noreturn]] void usage(const std::string& why) {
    std::fprintf(stderr, "velquora-service: %s\n\n%s", why.c_str(), kUsage);
    std::exit(2);
}

// Uses localtime_r because requests are logged from several threads at once and localtime shares
// one static buffer.
std::string stamp() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y/%m/%d %H:%M:%S", &tm);
    return buf;
}

// Runs one command and returns the exit status: 0 when done, 1 when the named entry or account
// does not exist. cmd must not be empty, which main checks. Words that fit no form fall through to
// usage at the end.
int admin(Store& store, const std::vector<std::string>& cmd) {
    const auto now = systemClock()();
    if (cmd[0] == "community" && cmd.size() >= 2) {
        if (cmd[1] == "list" && cmd.size() <= 3) {
            // Without a status, the list shows the entries still waiting for a decision.
            std::string status = cmd.size() == 3 ? cmd[2] : "pending";
            if (status != "pending" && status != "approved" && status != "rejected" && status != "all")
                usage("unknown status " + status);
            auto rows = store.community(status == "all" ? "" : status);
            for (const auto& r : rows) {
                // The entry is stored as text. If it does not parse to an object, the row is still
                // printed, with title and author left empty.
                auto e = parseJson(r.entry);
                std::string title = e.is_object() ? e.value("title", "") : "";
                std::string author = e.is_object() ? e.value("author", "") : "";
                std::printf("%s  %-8s  %s  %s%s%s\n", r.id.c_str(), r.status.c_str(), isoTime(r.created).c_str(),
                            title.c_str(), author.empty() ? "" : " — ", author.c_str());
            }
            std::printf("%zu %s\n", rows.size(), rows.size() == 1 ? "entry" : "entries");
            return 0;
        }
        if (cmd.size() == 3 && cmd[1] == "show") {
            auto r = store.communityEntry(cmd[2]);
            if (!r) {
                std::fprintf(stderr, "no entry %s\n", cmd[2].c_str());
                return 1;
            }
            auto e = parseJson(r->entry);
            // The entry is printed indented by two spaces; the replace handler keeps invalid UTF-8
            // from ending the command with an exception.
            std::printf("status: %s\nsubmitted: %s\n%s\n", r->status.c_str(), isoTime(r->created).c_str(),
                        e.dump(2, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
            return 0;
        }
        if (cmd.size() == 3 && (cmd[1] == "approve" || cmd[1] == "reject")) {
            const std::string status = cmd[1] == "approve" ? "approved" : "rejected";
            // A false result is taken to mean that the id is unknown, so nothing is reported as
            // changed.
            if (!store.setCommunityStatus(cmd[2], status, now)) {
                std::fprintf(stderr, "no entry %s\n", cmd[2].c_str());
                return 1;
            }
            std::printf("%s %s\n", cmd[2].c_str(), status.c_str());
            return 0;
        }
    }
    if (cmd[0] == "sync" && cmd.size() == 3 && cmd[1] == "reset") {
        // The account is looked up first because the reset works on its id, not on the address
        // typed.
        auto u = store.findUser(cmd[2]);
        if (!u) {
            std::fprintf(stderr, "no account %s\n", cmd[2].c_str());
            return 1;
        }
        // The reset happens while the arguments of this printf are evaluated, so the line appears
        // only once it has gone through.
        std::printf("%s: server copy cleared, epoch %lld\n", cmd[2].c_str(),
                    static_cast<long long>(store.resetSync(u->id)));
        return 0;
    }
    // Reached by unknown words and by known commands with the wrong number of arguments alike.
    usage("unknown command");
}

}  // namespace

int main(int argc, char** argv) {
    Config cfg;
    std::string data = "velquora-service-data", host = "127.0.0.1", dbUrl, mailFrom = "no-reply@localhost";
    SmtpConfig smtp;
    int port = 8787;
    bool quiet = false;
    vq::http::Limits limits;
    limits.maxConnections = 4000;
    limits.workers = 16;
    limits.maxBodyBytesHeld = 512u * 1024 * 1024;
    std::vector<std::string> command;
    // Read before the options, so --db-url overrides the environment.
    if (const char* e = std::getenv("VQ_DB_URL")) dbUrl = e;

    // Arguments are handled from left to right, and a repeated option replaces its earlier value,
    // except --origin, which collects them. Since release runs as soon as it is met and takes all
    // that follows, --public-url has to stand before it. Other words are gathered and run as a
    // command once storage is open.
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Moves i past the value, so the loop does not take it for an option. The value is
        // accepted as it stands, even if it begins with dashes.
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) usage(a + " needs a value");
            return argv[++i];
        };
        // Reads a whole decimal number of at least min. "80a" is refused because parsing stops at
        // the "a". Empty text needs its own test, since strtoll returns 0 for it and leaves end at
        // the terminator.
        auto number = [&](long long min) {
            std::string v = next();
            char* end = nullptr;
            long long n = std::strtoll(v.c_str(), &end, 10);
            if (v.empty() || *end || n < min) usage(a + " needs a number");
            return n;
        };
        if (a == "--version") {
            std::printf("velquora-service %s\n", VQ_VERSION);
            return 0;
        } else if (a == "--help" || a == "-h") {
            std::printf("%s", kUsage);
            return 0;
        } else if (a == "--data") data = next();
        else if (a == "--host") host = next();
        else if (a == "--port") port = static_cast<int>(number(0));
        else if (a == "--db-url") dbUrl = next();
        else if (a == "--prefix") cfg.prefix = next();
        else if (a == "--public-url") cfg.publicUrl = next();
        else if (a == "--origin") cfg.origins.push_back(next());
        else if (a == "--lang-dir") cfg.langDir = next();
        else if (a == "--releases") cfg.releasesDir = next();
        else if (a == "--bible-dir") cfg.bibleDir = next();
        else if (a == "--bible-repo") cfg.bibleRepo = next();
        else if (a == "--smtp-url") smtp.url = next();
        else if (a == "--smtp-user") smtp.user = next();
        else if (a == "--mail-from") mailFrom = next();
        else if (a == "--backup-max") cfg.backupMaxBytes = number(1);
        else if (a == "--backups-kept") cfg.backupsKept = static_cast<int>(number(1));
        else if (a == "--max-connections") limits.maxConnections = static_cast<std::size_t>(number(1));
        else if (a == "--workers") limits.workers = static_cast<unsigned>(std::min(number(1), 1024LL));
        else if (a == "--body-memory") limits.maxBodyBytesHeld = static_cast<std::size_t>(number(1));
        else if (a == "--codes-per-client") cfg.codesPerClientHour = static_cast<int>(number(1));
        else if (a == "--quiet") quiet = true;
        else if (a == "release") {
            // Its options follow it; it needs no storage, so it runs away from the feed host.
            return releaseCommand(std::vector<std::string>(argv + i, argv + argc), cfg.publicUrl);
        } else if (a.starts_with("--")) usage("unknown option " + a);
        else command.push_back(a);
    }
    // Port 0 passes and lets the system choose a free port; the start-up line then shows the one
    // really in use.
    if (port > 65535) usage("--port must be below 65536");
    // "functions/v1" becomes "/functions/v1", while an empty prefix stays empty.
    if (!cfg.prefix.empty() && cfg.prefix[0] != '/') cfg.prefix = "/" + cfg.prefix;

    // Everything the service writes is its own user's alone.
    umask(077);
    std::error_code ec;
    if (auto err = makePrivateDir(data); !err.empty()) {
        std::fprintf(stderr, "velquora-service: cannot create %s: %s\n", data.c_str(), err.c_str());
        return 1;
    }
    // An absolute path keeps the folders derived from it independent of the working directory and
    // makes the start-up lines unambiguous.
    const fs::path dataDir = fs::absolute(data);
    // The defaults are filled in after all options are read, because --data may come later on the
    // command line than --lang-dir or the others.
    if (cfg.langDir.empty()) cfg.langDir = (dataDir / "lang").string();
    if (cfg.releasesDir.empty()) cfg.releasesDir = (dataDir / "releases").string();
    cfg.scanRulesPath = (dataDir / "scan-rules.json").string();
    if (cfg.bibleDir.empty()) cfg.bibleDir = (dataDir / "bible").string();

    std::unique_ptr<Store> store;
    // Opening the storage can throw; the reason is printed on one line and the process ends with 1
    // before anything listens.
    try {
        store = std::make_unique<Store>(dbUrl.empty() ? openSqlite((dataDir / "velquora.db").string())
                                                      : openPostgres(dbUrl));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "velquora-service: storage: %s\n", e.what());
        return 1;
    }
    // Commands branch off here, so they need no mail settings, open no port and can be run beside
    // a service that is already listening.
    if (!command.empty()) return admin(*store, command);

    std::unique_ptr<Mailer> mailer;
    // Without a relay address, the other mail options have no effect: the outbox writes its own
    // fixed sender.
    if (smtp.url.empty()) {
        mailer = outboxMailer((dataDir / "outbox").string());
    } else {
        if (const char* pw = std::getenv("VQ_SMTP_PASSWORD")) smtp.password = pw;
        smtp.from = mailFrom;
        mailer = smtpMailer(smtp);
    }
    // Failure to create these is ignored. The language scan treats a missing folder as empty, and
    // a missing release record means nothing is published.
    for (const auto& d : {cfg.langDir, cfg.releasesDir + "/windows", cfg.releasesDir + "/linux"})
        fs::create_directories(d, ec);

    // Every connection is a descriptor: lift the soft limit (often 1024) toward the cap.
    if (rlimit rl{}; getrlimit(RLIMIT_NOFILE, &rl) == 0) {
        // The extra 256 leaves room for descriptors that are not client connections: the default
        // of 4000 asks for 4256.
        const rlim_t want = static_cast<rlim_t>(limits.maxConnections) + 256;
        if (rl.rlim_cur != RLIM_INFINITY && rl.rlim_cur < want) {
            // The soft limit cannot go above the hard one. With a hard limit of 4096, a wish for
            // 4256 becomes 4096.
            rl.rlim_cur = rl.rlim_max == RLIM_INFINITY ? want : std::min(want, rl.rlim_max);
            setrlimit(RLIMIT_NOFILE, &rl);
        }
        // The result of setrlimit is not checked, so the limit is read back and the warning goes
        // by what is really in force. With 4000 connections it appears below 4064.
        getrlimit(RLIMIT_NOFILE, &rl);
        if (rl.rlim_cur != RLIM_INFINITY && rl.rlim_cur < static_cast<rlim_t>(limits.maxConnections) + 64)
            std::fprintf(stderr, "velquora-service: only %llu descriptors allowed; connections past that wait in the queue\n",
                         static_cast<unsigned long long>(rl.rlim_cur));
    }

    // Declared after store and mailer, so it is destroyed before the objects it works with.
    Service service(cfg, *store, *mailer);
    std::string err;
    // The port is taken before the server thread exists, so a port already in use ends the process
    // with a plain return.
    auto listener = vq::http::listen(host, static_cast<std::uint16_t>(port), err);
    if (!listener) {
        std::fprintf(stderr, "velquora-service: cannot listen on %s:%d: %s\n", host.c_str(), port, err.c_str());
        return 1;
    }

    // Stop cleanly on Ctrl+C or a termination request.
    sigset_t sigs;
    // The signals are blocked before the server thread starts, because a new thread inherits the
    // mask. They then stay pending for sigwait below and do not end the process in the middle of a
    // request.
    sigemptyset(&sigs);
    sigaddset(&sigs, SIGINT);
    sigaddset(&sigs, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &sigs, nullptr);
    // Without this, writing to a connection the client has closed would end the whole process; now
    // the write just fails.
    std::signal(SIGPIPE, SIG_IGN);

    std::printf("velquora-service %s\n", VQ_VERSION);
    // For PostgreSQL only the kind of storage is shown, as the connection URL can contain a
    // password.
    std::printf("storage: %s\n", dbUrl.empty() ? ("sqlite " + (dataDir / "velquora.db").string()).c_str() : "postgresql");
    std::printf("mail: %s\n", mailer->where().c_str());
    std::printf("language packs: %s\n", cfg.langDir.c_str());
    std::printf("releases: %s/{windows,linux}\n", cfg.releasesDir.c_str());
    std::printf("scan rules: %s\n", cfg.scanRulesPath.c_str());
    std::printf("bible: %s\n", cfg.bibleDir.c_str());
    // An IPv6 address contains colons, so it needs brackets to keep the port apart in a URL.
    std::string shownHost = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    std::printf("serving on http://%s:%u%s\n", shownHost.c_str(), listener->port(), cfg.prefix.c_str());
    // Output to a file or pipe is buffered, so without the flush these lines could stay unseen
    // while the service waits.
    std::fflush(stdout);

    // The largest body follows from the service's own settings. The limits must be complete before
    // the thread below hands them to serve.
    limits.maxBodyBytes = service.maxBodyBytes();
    limits.maxBodyBytesHeld = std::max(limits.maxBodyBytesHeld, limits.maxBodyBytes);  // one largest body always fits
    // Logs and answers requests that are turned away without reaching handle. The method or path
    // may be empty then and is shown as "-". It captures local variables by reference, which holds
    // because main joins the server thread before they go away.
    limits.refusal = [&](int status, const vq::http::Request& head) {
        if (!quiet) {
            const std::string path = head.target.substr(0, head.target.find_first_of("?#"));
            std::printf("%s %s %s %d refused\n", stamp().c_str(), head.method.empty() ? "-" : head.method.c_str(),
                        path.empty() ? "-" : path.c_str(), status);
            std::fflush(stdout);
        }
        return service.refusal(status, head);
    };
    // Serving runs on its own thread so that this one is free to wait for a signal.
    std::thread server([&] {
        listener->serve(
            [&](const vq::http::Request& req) {
                // A steady clock is not disturbed when the system time is changed. The figure
                // covers handle alone, not receiving the request or sending the reply.
                auto t0 = std::chrono::steady_clock::now();
                auto res = service.handle(req);
                if (!quiet) {
                    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
                    // Method, path and status only: no query, headers or body.
                    std::string path = req.target.substr(0, req.target.find_first_of("?#"));
                    std::printf("%s %s %s %d %lldms\n", stamp().c_str(), req.method.c_str(), path.c_str(), res.status,
                                static_cast<long long>(ms));
                    std::fflush(stdout);
                }
                return res;
            },
            limits);
    });
    int sig = 0;
    // Sleeps until one of the blocked signals arrives; one sent during start-up after the block is
    // still pending and is picked up at once.
    sigwait(&sigs, &sig);
    std::printf("stopping\n");
    // The order matters: stop lets serve come to an end, and join waits for that before the
    // service, mailer and store are destroyed. Leaving main with the thread unjoined would
    // terminate the program.
    listener->stop();
    server.join();
    return 0;
}
