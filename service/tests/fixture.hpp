// Runs the service's handler in-process against a fresh store: SQLite in a temp folder,
// or PostgreSQL in a schema of its own when VQ_PG_URL is set (scripts/pg-run.sh).
#pragma once
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>

#include "api.hpp"
#include "crypto.hpp"
#include "service.hpp"

namespace vq::svc::test {

using json = nlohmann::json;
namespace fs = std::filesystem;

// Parameter of each service test: SetUp opens the store it names, and the rest of the fixture
// works the same for both.
enum class Backend { Sqlite, Postgres };

// Becomes part of the test name, where GoogleTest allows only letters, digits and underscores.
inline std::string backendName(const ::testing::TestParamInfo<Backend>& i) {
    return i.param == Backend::Sqlite ? "Sqlite" : "Postgres";
}

class RecordingMailer : public Mailer {
public:
    std::vector<Mail> sent;
    // When set, send() throws before recording anything, so sent holds only mails that went
    // through.
    bool fail = false;
    void send(const Mail& m) override {
        if (fail) throw std::runtime_error("relay refused the connection");
        std::lock_guard lk(mu);  // requests may race in the tests
        sent.push_back(m);
    }
    // Guards the recording only. Read sent or call lastCode() when no request is still running.
    std::mutex mu;
    std::string where() const override { return "memory"; }
    // Takes the first six digits standing alone in the newest mail, whoever it was sent to, or an
    // empty string if there are none.
    std::string lastCode() const {
        std::smatch m;
        if (sent.empty() || !std::regex_search(sent.back().body, m, std::regex("\\b([0-9]{6})\\b"))) return "";
        return m[1];
    }
};

struct Reply {
    int status = 0;
    json body;
    http::Response raw;
};

// Replaces an existing file. The stream closes at the end of the statement, so the bytes are there
// for the next request, and binary mode keeps them unchanged.
inline void writeFile(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

class ServiceTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("vq-svc-test-" + toHex(randomBytes(6)));
        fs::create_directories(dir);
        if (GetParam() == Backend::Postgres) {
            const char* url = std::getenv("VQ_PG_URL");
            // Returns before a store or service exists, so TearDown() has to cope with both being
            // null.
            if (!url || !*url) GTEST_SKIP() << "VQ_PG_URL not set (scripts/pg-run.sh sets it)";
            schema = "t_" + toHex(randomBytes(6));
            store = std::make_unique<Store>(openPostgres(url, schema));
        } else {
            store = std::make_unique<Store>(openSqlite((dir / "test.db").string()));
        }
        // These folders are not created here. They appear with the first writeFile() into them.
        cfg.langDir = (dir / "lang").string();
        cfg.releasesDir = (dir / "releases").string();
        restart();
    }

    void TearDown() override {
        // The service goes first because it works on the store. The schema is dropped while the
        // store still has a connection to lend, and only then is the store closed.
        svc.reset();
        if (store && !schema.empty()) {
            auto c = store->db().lease();
            c->script("DROP SCHEMA " + schema + " CASCADE");
        }
        store.reset();
        std::error_code ec;
        // With an error code, a folder that can't be removed doesn't throw out of TearDown.
        fs::remove_all(dir, ec);
    }

    // Applies a changed cfg.
    void restart() { svc = std::make_unique<Service>(cfg, *store, mail, [this] { return now; }); }

    Reply call(const std::string& method, const std::string& path, const std::string& body = "",
               std::vector<std::pair<std::string, std::string>> headers = {}) {
        http::Request req;
        req.method = method;
        req.target = "/functions/v1/" + path;
        req.body = body;
        req.headers = std::move(headers);
        req.headers.emplace_back("host", "127.0.0.1:8787");
        req.peer = peer;
        Reply r;
        r.raw = svc->handle(req);
        r.status = r.raw.status;
        // A body that isn't JSON, such as a download, gives a discarded value instead of an
        // exception. Read raw.body for those.
        r.body = json::parse(r.raw.body, nullptr, false);
        return r;
    }

    // Without a token no authorization header is sent at all.
    Reply post(const std::string& path, const json& body, const std::string& token = "") {
        std::vector<std::pair<std::string, std::string>> h{{"content-type", "application/json"}};
        if (!token.empty()) h.emplace_back("authorization", "Bearer " + token);
        return call("POST", path, body.dump(), h);
    }

    // A full sign-in; returns the session reply.
    json signIn(const std::string& email) {
        EXPECT_EQ(post("auth/send-code", {{"email", email}}).status, 200);
        auto r = post("auth/verify-code", {{"email", email}, {"code", mail.lastCode()}});
        EXPECT_EQ(r.status, 200) << r.raw.body;
        now += cfg.codeGapMs;  // the next code for this address may be asked at once
        return r.body;
    }
    std::string tokenFor(const std::string& email) { return signIn(email)["accessToken"]; }

    fs::path dir;
    std::string peer = "192.0.2.10:50000";  // the caller's address, as the HTTP server gives it
    std::string schema;
    Config cfg;
    RecordingMailer mail;
    // The service reads this through the lambda in restart(), so time moves only when a test
    // changes it, and no restart is needed.
    std::int64_t now = 1767225600000;  // 2026-01-01T00:00:00Z
    // Declared before svc, so that it also outlives it when the members are destroyed.
    std::unique_ptr<Store> store;
    std::unique_ptr<Service> svc;
};

#define VQ_BACKENDS(Suite) \
    INSTANTIATE_TEST_SUITE_P(Backends, Suite, ::testing::Values(Backend::Sqlite, Backend::Postgres), backendName)

}  // namespace vq::svc::test
