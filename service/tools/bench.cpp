// Push and pull of a library through the service's HTTP routes, beside the raw insert
// and select rate of the same database for the same rows. Prints figures; never fails
// a build (a broken run prints why and exits 1 for the calling script to report).
//   velquora-service-bench [--records N] [--pg URL]
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <thread>

#include "crypto.hpp"
#include "harness.hpp"
#include "service.hpp"

using namespace vq::svc;
using namespace vq::svc::harness;
namespace fs = std::filesystem;

namespace {

// Holds just the newest mail body, from which main reads the sign-in code. The server thread
// writes it and the main thread reads it, so the bench relies on the code being mailed before the
// send-code call returns.
struct MemoryMailer : Mailer {
    std::string last;
    void send(const Mail& m) override { last = m.body; }
    std::string where() const override { return "memory"; }
};

double since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The division is in floating point, so 20000 rows in 0.5 s print as 40000 rows/s. The extra text
// follows directly and brings its own leading spaces.
void line(const char* what, int n, double secs, const std::string& extra = "") {
    std::printf("  %-40s %6d rows  %8.3f s  %10.0f rows/s%s\n", what, n, secs, n / secs, extra.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    int n = 20000;
    std::string pgUrl;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // An option given last without its value fails the i + 1 < argc test and ends in the usage
        // message with exit code 2, apart from the 1 of a failed run.
        if (a == "--records" && i + 1 < argc) n = std::atoi(argv[++i]);
        else if (a == "--pg" && i + 1 < argc) pgUrl = argv[++i];
        else {
            std::fprintf(stderr, "usage: velquora-service-bench [--records N] [--pg URL]\n");
            return 2;
        }
    }
    const fs::path dir = fs::temp_directory_path() / ("vq-bench-" + toHex(randomBytes(6)));
    fs::create_directories(dir);
    const std::string schema = "bench_" + toHex(randomBytes(6));
    int rc = 0;
    try {
        Store store(pgUrl.empty() ? openSqlite((dir / "bench.db").string()) : openPostgres(pgUrl, schema));
        std::printf("%s, %d records (~%zu bytes each)\n", pgUrl.empty() ? "SQLite (WAL)" : "PostgreSQL", n,
                    record(0).dump().size());

        // The records are serialised before a timer starts, so the raw insert and the push use the
        // same strings and neither figure includes building them.
        std::vector<std::string> data(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) data[static_cast<std::size_t>(i)] = record(i).dump();

        // The floor: the same rows straight into the same kind of table, one transaction.
        {
            const RawRates raw = rawRates(store, !pgUrl.empty(), data);
            const double ins = raw.insertSecs, sel = raw.selectSecs;
            line("raw insert (one transaction)", n, ins);
            line("raw select (one query)", static_cast<int>(raw.rows), sel);
            // The floor counts only when it read back every row the routes will serve.
            std::string floorFailed;
            if (static_cast<int>(raw.rows) != n)
                floorFailed = "raw select returned " + std::to_string(raw.rows) + " of " + std::to_string(n) + " rows";

            // Through the routes: sign in, push in batches of 500, then a full first pull.
            MemoryMailer mail;
            Config cfg;
            cfg.langDir = (dir / "lang").string();
            cfg.releasesDir = (dir / "releases").string();
            Service svc(cfg, store, mail);
            std::string err;
            auto listener = vq::http::listen("127.0.0.1", 0, err);
            if (!listener) throw std::runtime_error(err);
            vq::http::Limits limits;
            limits.maxBodyBytes = svc.maxBodyBytes();
            // The lambdas hold listener, svc and limits by reference, so this thread must be
            // joined before the block that owns them ends.
            std::thread server([&] { listener->serve([&](const vq::http::Request& r) { return svc.handle(r); }, limits); });
            // Destroying a joinable std::thread calls std::terminate. Whatever is thrown in here
            // therefore first stops the listener and joins the server, then goes on to the outer
            // handler.
            try {
                Client cl("http://127.0.0.1:" + std::to_string(listener->port()) + "/functions/v1");
                cl.call("auth/send-code", R"({"email":"bench@church.org"})");
                std::smatch m;
                std::regex_search(mail.last, m, std::regex("[0-9]{6}"));
                // The match points into mail.last, so m.str() copies the digits out while that
                // text still stands. The sync calls below depend on the token set here.
                cl.token = cl.call("auth/verify-code", json{{"email", "bench@church.org"}, {"code", m.str()}}.dump())["accessToken"];

                int requests = 0;
                auto t0 = std::chrono::steady_clock::now();
                // With 1200 records this makes three requests of 500, 500 and 200; std::min cuts
                // the last batch short.
                for (int i = 0; i < n; i += 500) {
                    // The body is joined as text because the records are serialised already;
                    // parsing and dumping them again would add client work to the measured time.
                    std::string body = "{\"device\":\"dv_bench\",\"items\":[";
                    for (int k = i; k < std::min(n, i + 500); ++k) {
                        if (k > i) body += ',';
                        body += "{\"c\":\"sermons\",\"id\":\"s" + std::to_string(k) + "\",\"u\":" + std::to_string(1767225600000LL + k) +
                                ",\"deleted\":false,\"data\":" + data[static_cast<std::size_t>(k)] + "}";
                    }
                    cl.call("sync/push", body + "]}");
                    ++requests;
                }
                const double push = since(t0);
                line("push via HTTP (batches of 500)", n, push,
                     "  " + std::to_string(requests) + " requests, " + std::to_string(cl.bytes / 1024) + " KiB");

                cl.bytes = 0;
                requests = 0;
                std::size_t got = 0;
                // A default json is null, so the first request names no position; after that the
                // "last" of each page is sent back as "after".
                json after;
                t0 = std::chrono::steady_clock::now();
                for (;;) {
                    json page = cl.call("sync/pull", json{{"after", after}, {"limit", 500}}.dump());
                    ++requests;
                    got += page["items"].size();
                    after = page["last"];
                    if (!page["more"].get<bool>()) break;
                }
                const double pull = since(t0);
                line("full first pull via HTTP (pages of 500)", static_cast<int>(got), pull,
                     "  " + std::to_string(requests) + " requests, " + std::to_string(cl.bytes / 1024) + " KiB");
                // A wrong count here makes the run a failed one. A short raw select only withholds
                // the ratios below, since the routes themselves did their work.
                if (static_cast<int>(got) != n) throw std::runtime_error("pulled " + std::to_string(got) + " of " + std::to_string(n));
                if (!floorFailed.empty()) {
                    std::printf("  peer failed: %s\n", floorFailed.c_str());
                } else {
                    // A pull of 1.5 s beside a raw select of 0.5 s prints 3.0x. The goal is
                    // printed but not tested, so missing it leaves the exit code at 0.
                    std::printf("  pull: %.1fx the raw select time, %.1fx the raw insert time (goal: under 3 s, within 3x of raw)\n",
                                pull / sel, pull / ins);
                    std::printf("  push: %.1fx the raw insert time\n", push / ins);
                }
            } catch (...) {
                listener->stop();
                server.join();
                throw;
            }
            listener->stop();
            server.join();
        }
        // The server thread has been joined by now, so no route is still working in the schema
        // when it is dropped.
        if (!pgUrl.empty()) {
            auto c = store.db().lease();
            c->script("DROP SCHEMA " + schema + " CASCADE");
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench failed: %s\n", e.what());
        rc = 1;
    }
    // The store was destroyed with the try block, before its folder is removed. The error_code
    // form keeps a failed cleanup from throwing outside the handler.
    std::error_code ec;
    fs::remove_all(dir, ec);
    return rc;
}
