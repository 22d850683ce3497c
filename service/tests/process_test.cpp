// The real program under concurrent pushes: killed in the middle it loses no acknowledged
// record, and two processes on one PostgreSQL database keep every cursor complete.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "crypto.hpp"
#include "harness.hpp"

namespace vq::svc::test {
namespace {

namespace fs = std::filesystem;
using namespace harness;

enum class Backend { Sqlite, Postgres };

// Gives each test its own data folder and, on PostgreSQL, its own schema. The store is a second
// way into the same database as the launched program: accounts() writes tokens through it which
// the program then has to accept.
class ProcessTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("vq-proc-test-" + toHex(randomBytes(6)));
        fs::create_directories(dir);
        if (GetParam() == Backend::Postgres) {
            const char* url = std::getenv("VQ_PG_URL");
            // Skipping returns before the store exists, and TearDown still runs, hence its check
            // of store.
            if (!url || !*url) GTEST_SKIP() << "VQ_PG_URL not set (scripts/pg-run.sh sets it)";
            schema = "p_" + toHex(randomBytes(6));
            store = std::make_unique<Store>(openPostgres(url, schema));
            // The service finds the same schema through the connection's search path.
            setenv("VQ_DB_URL", (std::string(url) + "?options=-csearch_path%3D" + schema).c_str(), 1);
        } else {
            // A URL left in the environment by a PostgreSQL test would otherwise carry over into
            // this one.
            unsetenv("VQ_DB_URL");
            store = std::make_unique<Store>(openSqlite((dir / "velquora.db").string()));
        }
    }
    void TearDown() override {
        // The schema is dropped through the store's own connection, so this has to come before the
        // reset.
        if (store && !schema.empty()) store->db().lease()->script("DROP SCHEMA " + schema + " CASCADE");
        store.reset();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    std::unique_ptr<ServiceProcess> start(const std::string& name) {
        return std::make_unique<ServiceProcess>(VQ_SERVICE_BIN, std::vector<std::string>{"--data", dir.string(), "--quiet"},
                                                dir / (name + ".log"));
    }
    std::vector<Account> accounts(int n) {
        std::vector<Account> out(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            out[static_cast<std::size_t>(i)].email = "pastor" + std::to_string(i) + "@church.org";
            out[static_cast<std::size_t>(i)].token = mintToken(*store, out[static_cast<std::size_t>(i)].email);
        }
        return out;
    }

    fs::path dir;
    std::string schema;
    std::unique_ptr<Store> store;
};

TEST_P(ProcessTest, KilledDuringConcurrentPushesItLosesNoAcknowledgedRecord) {
    auto accs = accounts(8);
    auto svc = start("first");
    LoadOptions opt;
    opt.records = 600;
    opt.batch = 50;
    opt.bases = {svc->base()};
    std::atomic<bool> killed{false};
    opt.onAck = [&](std::size_t acked) {
        // Eight accounts push 600 records each, 4800 in all, so killing at 1200 leaves most of the
        // work unfinished. Callbacks may pass the threshold more than once, and exchange lets only
        // the first of them kill.
        if (acked >= 1200 && !killed.exchange(true)) svc->kill();
    };
    const LoadReport rep = runLoad(accs, opt);
    ASSERT_TRUE(killed) << rep.firstError;
    EXPECT_GE(rep.acked, 1200u);
    EXPECT_LT(rep.acked, 8u * 600) << "every push finished before the kill";

    // Starts on the same data after the kill. Each record acknowledged to a client must be
    // readable here, whatever became of the pushes in flight.
    auto again = start("second");
    for (const auto& a : accs) EXPECT_EQ(lostRecords(again->base(), a), 0u) << a.email;
    EXPECT_EQ(again->stop(), 0);
}

TEST_P(ProcessTest, TwoProcessesOnOneDatabaseKeepEveryCursorComplete) {
    if (GetParam() == Backend::Sqlite) GTEST_SKIP() << "several processes share PostgreSQL only";
    auto accs = accounts(6);
    auto a = start("a");
    auto b = start("b");
    LoadOptions opt;
    opt.records = 600;
    opt.batch = 25;
    opt.bases = {a->base(), b->base()};  // pushes and pulls alternate between them
    const LoadReport rep = runLoad(accs, opt);
    EXPECT_EQ(rep.errors, 0u) << rep.firstError;
    // Six accounts with 600 records each make 3600. Unlike in the kill test, all of them must be
    // acknowledged.
    EXPECT_EQ(rep.acked, 6u * 600);
    EXPECT_EQ(rep.cursorBackwards, 0u);
    for (const auto& acc : accs) {
        // A cursor moved forward by one process must not pass over a record that the other commits
        // slightly later. This counts such gaps for each account, and the next check reads
        // everything back from one process alone.
        EXPECT_EQ(missedByCursor(acc), 0u) << acc.email;
        EXPECT_EQ(lostRecords(b->base(), acc), 0u) << acc.email;
    }
    EXPECT_EQ(a->stop(), 0);
    EXPECT_EQ(b->stop(), 0);
}

INSTANTIATE_TEST_SUITE_P(Backends, ProcessTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& i) { return i.param == Backend::Sqlite ? "Sqlite" : "Postgres"; });

}  // namespace
}  // namespace vq::svc::test
