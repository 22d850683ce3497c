// Push and pull of a library through the service's HTTP routes, beside the raw insert
// and select rate of the same database for the same rows. Prints figures; never fails
// a build (a broken run prints why and exits 1 for the calling script to report).
//   velquora-service-bench [--records N] [--pg URL]
#include <curl/curl.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <thread>

#include "crypto.hpp"
#include "service.hpp"

using namespace vq::svc;
using json = nlohmann::json;
namespace fs = std::filesystem;

namespace {

struct MemoryMailer : Mailer {
    std::string last;
    void send(const Mail& m) override { last = m.body; }
    std::string where() const override { return "memory"; }
};

std::size_t collect(char* p, std::size_t s, std::size_t n, void* out) {
    static_cast<std::string*>(out)->append(p, s * n);
    return s * n;
}

class Client {
public:
    explicit Client(std::string base) : base_(std::move(base)), curl_(curl_easy_init()) {}
    ~Client() { curl_easy_cleanup(curl_); }
    json post(const std::string& path, const std::string& body, std::size_t* sent = nullptr) {
        std::string out;
        curl_slist* h = curl_slist_append(nullptr, "content-type: application/json");
        if (!token.empty()) h = curl_slist_append(h, ("authorization: Bearer " + token).c_str());
        curl_easy_setopt(curl_, CURLOPT_URL, (base_ + "/" + path).c_str());
        curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, h);
        curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, body.c_str());
        curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, collect);
        curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &out);
        CURLcode rc = curl_easy_perform(curl_);
        curl_slist_free_all(h);
        long status = 0;
        curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status);
        if (rc != CURLE_OK || status != 200)
            throw std::runtime_error(path + ": " + (rc != CURLE_OK ? curl_easy_strerror(rc) : std::to_string(status) + " " + out));
        if (sent) *sent += body.size() + out.size();
        return json::parse(out);
    }
    std::string token;

private:
    std::string base_;
    CURL* curl_;
};

json record(int i) {
    return {{"id", "s" + std::to_string(i)},
            {"title", "Sermon number " + std::to_string(i) + " on the grace of God"},
            {"desc", "Grace that saves, grace that keeps, grace that sends."},
            {"scripture", "Ephesians 2:1-10"},
            {"cats", {"Grace", "Salvation"}},
            {"series", "Ephesians"},
            {"church", "c" + std::to_string(i % 12)},
            {"notes", std::string(300, 'n')},
            {"preached", {{{"date", "2025-03-02"}, {"church", "c1"}}}},
            {"updated", 1767225600000LL + i}};
}

double since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void line(const char* what, int n, double secs, const std::string& extra = "") {
    std::printf("  %-40s %6d rows  %8.3f s  %10.0f rows/s%s\n", what, n, secs, n / secs, extra.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    int n = 20000;
    std::string pgUrl;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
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

        std::vector<std::string> data(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) data[static_cast<std::size_t>(i)] = record(i).dump();

        // The floor: the same rows straight into the same kind of table, one transaction.
        {
            auto c = store.db().lease();
            c->script(std::string("CREATE TABLE raw_items(user_id TEXT, c TEXT, id TEXT, u ") +
                      (pgUrl.empty() ? "REAL" : "DOUBLE PRECISION") +
                      ", deleted INTEGER, data TEXT, t BIGINT, device TEXT, PRIMARY KEY(user_id, c, id))");
            auto t0 = std::chrono::steady_clock::now();
            transaction(*c, true, [&] {
                for (int i = 0; i < n; ++i)
                    c->exec("INSERT INTO raw_items VALUES($1, $2, $3, $4, 0, $5, $6, 'bench')",
                            {"u", "sermons", "s" + std::to_string(i), static_cast<double>(i), data[static_cast<std::size_t>(i)],
                             static_cast<std::int64_t>(i)});
            });
            const double ins = since(t0);
            t0 = std::chrono::steady_clock::now();
            auto rows = c->query("SELECT c, id, u, deleted, data, t FROM raw_items WHERE user_id = $1 ORDER BY t, c, id",
                                 {"u"});
            const double sel = since(t0);
            line("raw insert (one transaction)", n, ins);
            line("raw select (one query)", static_cast<int>(rows.size()), sel);
            // The floor counts only when it read back every row the routes will serve.
            std::string floorFailed;
            if (static_cast<int>(rows.size()) != n)
                floorFailed = "raw select returned " + std::to_string(rows.size()) + " of " + std::to_string(n) + " rows";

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
            std::thread server([&] { listener->serve([&](const vq::http::Request& r) { return svc.handle(r); }, limits); });
            curl_global_init(CURL_GLOBAL_DEFAULT);
            try {
                Client cl("http://127.0.0.1:" + std::to_string(listener->port()) + "/functions/v1");
                cl.post("auth/send-code", R"({"email":"bench@church.org"})");
                std::smatch m;
                std::regex_search(mail.last, m, std::regex("[0-9]{6}"));
                cl.token = cl.post("auth/verify-code", json{{"email", "bench@church.org"}, {"code", m.str()}}.dump())["accessToken"];

                std::size_t bytes = 0;
                int requests = 0;
                t0 = std::chrono::steady_clock::now();
                for (int i = 0; i < n; i += 500) {
                    std::string body = "{\"device\":\"dv_bench\",\"items\":[";
                    for (int k = i; k < std::min(n, i + 500); ++k) {
                        if (k > i) body += ',';
                        body += "{\"c\":\"sermons\",\"id\":\"s" + std::to_string(k) + "\",\"u\":" + std::to_string(1767225600000LL + k) +
                                ",\"deleted\":false,\"data\":" + data[static_cast<std::size_t>(k)] + "}";
                    }
                    cl.post("sync/push", body + "]}", &bytes);
                    ++requests;
                }
                const double push = since(t0);
                line("push via HTTP (batches of 500)", n, push,
                     "  " + std::to_string(requests) + " requests, " + std::to_string(bytes / 1024) + " KiB");

                bytes = 0;
                requests = 0;
                std::size_t got = 0;
                json after;
                t0 = std::chrono::steady_clock::now();
                for (;;) {
                    json page = cl.post("sync/pull", json{{"after", after}, {"limit", 500}}.dump(), &bytes);
                    ++requests;
                    got += page["items"].size();
                    after = page["last"];
                    if (!page["more"].get<bool>()) break;
                }
                const double pull = since(t0);
                line("full first pull via HTTP (pages of 500)", static_cast<int>(got), pull,
                     "  " + std::to_string(requests) + " requests, " + std::to_string(bytes / 1024) + " KiB");
                if (static_cast<int>(got) != n) throw std::runtime_error("pulled " + std::to_string(got) + " of " + std::to_string(n));
                if (!floorFailed.empty()) {
                    std::printf("  peer failed: %s\n", floorFailed.c_str());
                } else {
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
        if (!pgUrl.empty()) {
            auto c = store.db().lease();
            c->script("DROP SCHEMA " + schema + " CASCADE");
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench failed: %s\n", e.what());
        rc = 1;
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
    return rc;
}
