// Many accounts pushing and pulling at once through real service processes: on SQLite,
// or on PostgreSQL with one and then two processes sharing the database. Prints records/s,
// push latency, errors and records lost (every acknowledged record pulled back), beside
// the raw insert rate of the same database. Exits 1 when a run loses or skips a record.
//   velquora-service-load --service BIN [--accounts N] [--records N] [--batch N] [--pg URL]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "crypto.hpp"
#include "db.hpp"
#include "harness.hpp"

using namespace vq::svc;
using namespace vq::svc::harness;
namespace fs = std::filesystem;

namespace {

struct Run {
    std::string bin;
    int accounts = 50, records = 2000, batch = 100;
};

// The service reaches the same schema through the connection's search path.
std::string withSchema(const std::string& url, const std::string& schema) {
    // The equals sign inside the option is written as %3D so that it stays part of the value. A
    // URL ending in /db gets ?options=..., one ending in /db?a=b gets &options=...
    return url + (url.find('?') == std::string::npos ? "?" : "&") + "options=-csearch_path%3D" + schema;
}

// Measures the raw rate first, then makes the accounts, starts one process per entry of
// processArgs, runs the load and checks it. The store must be on the same database as those
// processes, since they have to accept the tokens minted through it.
bool loadRun(const Run& run, Store& store, bool postgres, const std::vector<std::vector<std::string>>& processArgs,
             const fs::path& dir, const char* title) {
    const int n = run.accounts * run.records;
    std::printf("%s: %d accounts x %d records (~%zu bytes each, batches of %d)\n", title, run.accounts, run.records,
                record(0).dump().size(), run.batch);
    std::vector<std::string> data;
    data.reserve(static_cast<std::size_t>(n));
    // The index wraps so that the raw rows carry the same data as the load: with 2000 records per
    // account, row 2000 is record 0 again, like the second account's first.
    for (int i = 0; i < n; ++i) data.push_back(record(i % run.records).dump());
    // Done before any service process starts, so that nothing of this run competes with it.
    const RawRates raw = rawRates(store, postgres, data);
    std::printf("  %-34s %8d rows     %8.2f s  %9.0f rows/s\n", "raw insert (one transaction)", n, raw.insertSecs,
                n / raw.insertSecs);

    std::vector<Account> accounts(static_cast<std::size_t>(run.accounts));
    for (int a = 0; a < run.accounts; ++a) {
        accounts[static_cast<std::size_t>(a)].email = "load" + std::to_string(a) + "@church.org";
        accounts[static_cast<std::size_t>(a)].token = mintToken(store, accounts[static_cast<std::size_t>(a)].email);
    }
    std::vector<std::unique_ptr<ServiceProcess>> procs;
    LoadOptions opt;
    opt.records = run.records;
    opt.batch = run.batch;
    for (std::size_t p = 0; p < processArgs.size(); ++p) {
        // The constructor returns only once the process has announced its address, so base() is
        // ready on the next line. If a later step throws, the destructors kill the processes
        // already started.
        procs.push_back(std::make_unique<ServiceProcess>(run.bin, processArgs[p], dir / ("service" + std::to_string(p) + ".log")));
        opt.bases.push_back(procs.back()->base());
    }
    const LoadReport rep = runLoad(accounts, opt);
    std::size_t lost = 0, missed = 0;
    for (const auto& acc : accounts) {
        // Asks only the first process: with two of them, this also shows that what the second one
        // accepted is visible through the first.
        lost += lostRecords(opt.bases[0], acc);
        missed += missedByCursor(acc);
    }
    std::printf("  %-34s %8zu records  %8.2f s  %9.0f records/s  (%.1fx the raw insert time)\n", "push while pulling, at once",
                rep.acked, rep.secs, static_cast<double>(rep.acked) / rep.secs, rep.secs / raw.insertSecs);
    std::printf("  push of %d records: p50 %.0f ms, p99 %.0f ms; %zu pulls\n", run.batch, rep.percentile(50),
                rep.percentile(99), rep.pulls);
    std::printf("  errors %zu, records lost %zu, missed by a cursor %zu, cursors going back %zu\n", rep.errors, lost, missed,
                rep.cursorBackwards);
    if (!rep.firstError.empty()) std::printf("  first error: %s\n", rep.firstError.c_str());
    // Only now, because lostRecords still needs a running service.
    for (auto& p : procs) p->stop();
    // Errors alone don't fail the run: a refused push was never acknowledged, so nothing of it can
    // be lost.
    return lost == 0 && missed == 0 && rep.cursorBackwards == 0;
}

}  // namespace

int main(int argc, char** argv) {
    Run run;
    std::string pgUrl;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // A missing, zero, negative or non-numeric value becomes 1, so runLoad's batch loop can
        // advance. --batch is also capped, so 900 ends as 500.
        auto num = [&] { return i + 1 < argc ? std::max(1, std::atoi(argv[++i])) : 1; };
        if (a == "--service" && i + 1 < argc) run.bin = argv[++i];
        else if (a == "--accounts") run.accounts = num();
        else if (a == "--records") run.records = num();
        else if (a == "--batch") run.batch = std::min(500, num());
        else if (a == "--pg" && i + 1 < argc) pgUrl = argv[++i];
        else {
            std::fprintf(stderr,
                         "usage: velquora-service-load --service BIN [--accounts N] [--records N] [--batch N] [--pg URL]\n");
            return 2;
        }
    }
    if (run.bin.empty()) {
        std::fprintf(stderr, "velquora-service-load: --service BIN is needed\n");
        return 2;
    }
    // The random suffix keeps runs at the same time out of each other's database and logs.
    const fs::path dir = fs::temp_directory_path() / ("vq-load-" + toHex(randomBytes(6)));
    fs::create_directories(dir);
    bool ok = true;
    try {
        if (pgUrl.empty()) {
            // Child processes inherit the environment, so a value left in the shell would reach
            // the service.
            unsetenv("VQ_DB_URL");
            Store store(openSqlite((dir / "velquora.db").string()));
            ok = loadRun(run, store, false, {{"--data", dir.string(), "--quiet"}}, dir, "SQLite (WAL), one process");
        } else {
            // Each process count gets a schema of its own, so the second run doesn't start with
            // the rows of the first.
            for (int processes : {1, 2}) {
                const std::string schema = "load_" + toHex(randomBytes(6));
                {
                    Store store(openPostgres(pgUrl, schema));
                    // From the environment, so that the password stays off the command line.
                    setenv("VQ_DB_URL", withSchema(pgUrl, schema).c_str(), 1);
                    std::vector<std::vector<std::string>> args(static_cast<std::size_t>(processes),
                                                               {"--data", dir.string(), "--quiet"});
                    const std::string title =
                        processes == 1 ? "PostgreSQL, one process" : "PostgreSQL, two processes (requests alternate)";
                    // loadRun stands before && so that the second run takes place even if the
                    // first one failed.
                    ok = loadRun(run, store, true, args, dir, title.c_str()) && ok;
                    // The service processes have stopped by now, and CASCADE takes the tables
                    // along with the schema.
                    store.db().lease()->script("DROP SCHEMA " + schema + " CASCADE");
                }
                std::printf("\n");
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "load run failed: %s\n", e.what());
        ok = false;
    }
    // With an error code, a failed removal doesn't throw and leaves the exit status as the runs
    // set it.
    std::error_code ec;
    fs::remove_all(dir, ec);
    return ok ? 0 : 1;
}
