/*
 * Drives real service processes over HTTP and checks afterwards that what they acknowledged can be
 * read back. A ServiceProcess has to be up first, because the base address read from its log is
 * what a Client is built on; tokens go straight into the store, so no login takes place. runLoad
 * gives every account a pushing and a pulling thread, which fill that account's acked and seen
 * maps. Those maps are the evidence for lostRecords, which pulls everything again, and for
 * missedByCursor, which only compares. rawRates stands apart and times the bare database.
 */
#include "harness.hpp"

#include <curl/curl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "crypto.hpp"
#include "db.hpp"

namespace vq::svc::harness {

namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;

namespace {

// libcurl may deliver a body in several pieces, so each is appended. Returning any other count
// than s * n would make it abort the transfer.
std::size_t collect(char* p, std::size_t s, std::size_t n, void* out) {
    static_cast<std::string*>(out)->append(p, s * n);
    return s * n;
}

double msSince(Steady::time_point t0) { return std::chrono::duration<double, std::milli>(Steady::now() - t0).count(); }

}  // namespace

Client::Client(std::string base) : base_(std::move(base)), curl_(curl_easy_init()) {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

Client::~Client() { curl_easy_cleanup(static_cast<CURL*>(curl_)); }

Client::Reply Client::post(const std::string& path, const std::string& body) {
    CURL* c = static_cast<CURL*>(curl_);
    Reply r;
    curl_slist* h = curl_slist_append(nullptr, "content-type: application/json");
    // curl_slist_append copies the text, so the temporary string may die here.
    if (!token.empty()) h = curl_slist_append(h, ("authorization: Bearer " + token).c_str());
    curl_easy_setopt(c, CURLOPT_URL, (base_ + "/" + path).c_str());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, h);
    // libcurl keeps this pointer without copying, so body has to live until the transfer is over.
    // The explicit size lets a body hold zero bytes.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &r.body);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, 120L);
    // Clients run in many threads at once, and timeouts must not rely on process-wide signals
    // there.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    CURLcode rc = curl_easy_perform(c);
    curl_slist_free_all(h);
    // On a transport failure status stays 0, which callers use to tell a dead service from one
    // that refused.
    if (rc != CURLE_OK) r.error = curl_easy_strerror(rc);
    else curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &r.status);
    bytes += body.size() + r.body.size();
    return r;
}

json Client::call(const std::string& path, const std::string& body) {
    Reply r = post(path, body);
    if (r.status != 200)
        throw std::runtime_error(path + ": " + (r.status ? std::to_string(r.status) + " " + r.body : r.error));
    return json::parse(r.body);
}

// The same i gives the same record: 14 gives id s14 and church c2. The value of updated matches
// the u that runLoad sends for that record.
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

ServiceProcess::ServiceProcess(const std::string& bin, const std::vector<std::string>& args, const fs::path& log) {
    // O_TRUNC matters when a log name is used again: an old address line would be taken for the
    // new process's. O_CLOEXEC closes this descriptor at exec, while the dup2 copies on 1 and 2
    // stay open.
    const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error("cannot write " + log.string());
    // Port 0 lets the system pick a free port, which is why the address must be read back from the
    // log.
    std::vector<std::string> argv = {bin, "--host", "127.0.0.1", "--port", "0"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    // The pointers lead into argv's strings, so argv must not change before execv. All of this is
    // built before the fork because allocating in the child of a threaded process could hang on a
    // lock.
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
        dup2(fd, 1);
        dup2(fd, 2);
        execv(bin.c_str(), cargv.data());
        // Reached only if execv failed. _exit skips the parent's destructors and buffered output,
        // and the parent's waitpid below sees the child end.
        _exit(127);
    }
    ::close(fd);
    if (pid_ < 0) throw std::runtime_error("fork failed");
    // Its first lines say where it serves.
    const std::string mark = "serving on ";
    for (auto end = Steady::now() + std::chrono::seconds(60); Steady::now() < end;) {
        std::ifstream f(log);
        for (std::string line; std::getline(f, line);)
            if (line.rfind(mark, 0) == 0) {
                base_ = line.substr(mark.size());
                return;
            }
        int st = 0;
        if (waitpid(pid_, &st, WNOHANG) == pid_) {
            // waitpid has reaped the child, so its number may be given to another process and must
            // not be signalled again.
            pid_ = -1;
            std::ifstream again(log);
            throw std::runtime_error("the service ended at start: " + std::string(std::istreambuf_iterator<char>(again), {}));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A constructor that throws gets no destructor call, so the child has to be ended here.
    kill();
    throw std::runtime_error("the service did not start in time");
}

ServiceProcess::~ServiceProcess() { kill(); }

void ServiceProcess::kill() {
    // Besides making a second call harmless, this keeps -1 away from ::kill, which would signal
    // every process it may reach.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int st = 0;
    waitpid(pid_, &st, 0);
    pid_ = -1;
}

// Waits without a limit for the process to finish. Returns -1 if none is running, and 128 plus the
// signal number if a signal ended it, so 137 for SIGKILL (9).
int ServiceProcess::stop() {
    if (pid_ <= 0) return -1;
    ::kill(pid_, SIGTERM);
    int st = 0;
    waitpid(pid_, &st, 0);
    pid_ = -1;
    return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

// The store gets only the hashes of both tokens; the plain access token exists just in the return
// value, and the plain refresh token is dropped. They expire after 24 hours and 30 days, counted
// in milliseconds.
std::string mintToken(Store& store, const std::string& email) {
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    const User u = store.userForEmail(email, now);
    const std::string access = newToken(), refresh = newToken();
    store.createSession(u.id, sha256Hex(access), now + 24LL * 3600 * 1000, sha256Hex(refresh),
                        now + 30LL * 24 * 3600 * 1000, now);
    return access;
}

RawRates rawRates(Store& store, bool postgres, const std::vector<std::string>& data) {
    RawRates out;
    auto c = store.db().lease();
    c->script(std::string("DROP TABLE IF EXISTS raw_items; CREATE TABLE raw_items(user_id TEXT, c TEXT, id TEXT, u ") +
              (postgres ? "DOUBLE PRECISION" : "REAL") +
              ", deleted INTEGER, data TEXT, t BIGINT, device TEXT, PRIMARY KEY(user_id, c, id))");
    auto t0 = Steady::now();
    // One transaction around all rows keeps the cost of a commit per row out of the measured time.
    transaction(*c, true, [&] {
        for (std::size_t i = 0; i < data.size(); ++i)
            c->exec("INSERT INTO raw_items VALUES($1, $2, $3, $4, 0, $5, $6, 'bench')",
                    {"u", "sermons", "s" + std::to_string(i), static_cast<double>(i), data[i], static_cast<std::int64_t>(i)});
    });
    out.insertSecs = msSince(t0) / 1000;
    t0 = Steady::now();
    out.rows = c->query("SELECT c, id, u, deleted, data, t FROM raw_items WHERE user_id = $1 ORDER BY t, c, id", {"u"}).size();
    out.selectSecs = msSince(t0) / 1000;
    c->script("DROP TABLE raw_items");
    return out;
}

// Takes the nearest rank and needs pushMs sorted. With 5 values, p 50 gives 0.5 * 4 + 0.5 = 2.5,
// so index 2, the middle one; p 99 gives 4.46, so index 4. An empty list gives 0.
double LoadReport::percentile(double p) const {
    if (pushMs.empty()) return 0;
    auto i = static_cast<std::size_t>(p / 100 * static_cast<double>(pushMs.size() - 1) + 0.5);
    return pushMs[std::min(i, pushMs.size() - 1)];
}

namespace {

// The (t, c, id) of a `last` cursor, comparable as a tuple.
std::tuple<std::string, std::string, std::string> cursorKey(const json& last) {
    // A null cursor becomes three empty strings, which no other key sorts before, so the first
    // page never counts as going back.
    if (!last.is_object()) return {};
    auto text = [&](const char* k) { return last.contains(k) ? (last[k].is_string() ? last[k].get<std::string>() : last[k].dump()) : ""; };
    return {text("t"), text("c"), text("id")};
}

}  // namespace

LoadReport runLoad(std::vector<Account>& accounts, const LoadOptions& opt) {
    LoadReport rep;
    std::mutex mu;
    std::atomic<std::size_t> acked{0};
    // Takes mu itself, so it must not be called with mu held. Later errors are counted, but only
    // the first text is kept.
    auto fail = [&](const std::string& why) {
        std::lock_guard lk(mu);
        ++rep.errors;
        if (rep.firstError.empty()) rep.firstError = why;
    };
    std::vector<std::thread> threads;
    // An atomic can't be moved, so each flag has its own allocation and keeps its address while
    // the vector grows.
    std::vector<std::unique_ptr<std::atomic<bool>>> pushed;
    for (std::size_t a = 0; a < accounts.size(); ++a) pushed.push_back(std::make_unique<std::atomic<bool>>(false));
    const auto t0 = Steady::now();
    for (std::size_t a = 0; a < accounts.size(); ++a) {
        Account& acc = accounts[a];
        std::atomic<bool>& done = *pushed[a];
        // The index is copied because the loop goes on while the thread runs. The pusher writes
        // only acc.acked and the puller only acc.seen, so neither map needs a lock.
        threads.emplace_back([&, a] {
            std::vector<std::unique_ptr<Client>> cls;
            for (const auto& b : opt.bases) {
                cls.push_back(std::make_unique<Client>(b));
                cls.back()->token = acc.token;
            }
            std::size_t turn = a;
            // With 250 records and batches of 100, k is 0, 100 and 200, and the last batch holds
            // 50. The batch size must be positive or the loop would not advance.
            for (int k = 0; k < opt.records; k += opt.batch) {
                std::string body = "{\"device\":\"dv_load\",\"items\":[";
                std::vector<std::pair<std::string, double>> batch;
                for (int i = k; i < std::min(opt.records, k + opt.batch); ++i) {
                    // Whole numbers of this size are exact in a double, so the later comparisons
                    // of u need no tolerance.
                    const double u = 1767225600000.0 + i;
                    batch.emplace_back("s" + std::to_string(i), u);
                    if (i > k) body += ',';
                    body += "{\"c\":\"sermons\",\"id\":\"s" + std::to_string(i) + "\",\"u\":" + std::to_string(static_cast<long long>(u)) +
                            ",\"deleted\":false,\"data\":" + record(i).dump() + "}";
                }
                const auto s0 = Steady::now();
                Client::Reply r = cls[turn++ % cls.size()]->post("sync/push", body + "]}");
                const double ms = msSince(s0);
                if (r.status != 200) {
                    fail("push: " + (r.status ? std::to_string(r.status) + " " + r.body.substr(0, 200) : r.error));
                    if (!r.status) break;  // the service is gone
                    continue;
                }
                // Only a 200 gets here, so records of a refused push are never counted as lost.
                for (auto& [id, u] : batch) acc.acked[id] = u;
                {
                    std::lock_guard lk(mu);
                    rep.pushMs.push_back(ms);
                }
                // The sum is the total over all accounts. onAck runs on this pusher's thread,
                // possibly at the same time as on others, and without mu held.
                const std::size_t total = acked += batch.size();
                if (opt.onAck) opt.onAck(total);
            }
            // Set after a break too, otherwise the puller would wait for ever.
            done = true;
        });
        threads.emplace_back([&, a] {
            std::vector<std::unique_ptr<Client>> cls;
            for (const auto& b : opt.bases) {
                cls.push_back(std::make_unique<Client>(b));
                cls.back()->token = acc.token;
            }
            // Starts one step further than the pusher, so with two bases an account's first pull
            // goes to the other process than its first push.
            std::size_t turn = a + 1;
            json after;
            auto prev = cursorKey(after);
            bool caughtUp = false;
            while (!caughtUp) {
                // Once the pusher is done, one more run to the end sees everything it wrote.
                const bool last = done;
                for (bool more = true; more;) {
                    Client::Reply r = cls[turn++ % cls.size()]->post("sync/pull", json{{"after", after}, {"limit", 500}}.dump());
                    {
                        std::lock_guard lk(mu);
                        ++rep.pulls;
                    }
                    if (r.status != 200) {
                        fail("pull: " + (r.status ? std::to_string(r.status) + " " + r.body.substr(0, 200) : r.error));
                        if (!r.status) return;
                        break;
                    }
                    // Without exceptions, bad JSON gives a discarded value that fails the object
                    // test; an exception leaving a thread would end the program.
                    const json page = json::parse(r.body, nullptr, false);
                    if (!page.is_object() || !page["items"].is_array()) {
                        fail("pull: not a page");
                        return;
                    }
                    for (const auto& it : page["items"]) acc.seen[it["id"].get<std::string>()] = it["u"].get<double>();
                    // A page without a cursor leaves the old one in place, so the next run resumes
                    // from there.
                    if (!page["last"].is_null()) {
                        auto key = cursorKey(page["last"]);
                        // An equal cursor is not counted. The new one is followed either way, so
                        // each step back counts once.
                        if (key < prev) {
                            std::lock_guard lk(mu);
                            ++rep.cursorBackwards;
                        }
                        prev = key;
                        after = page["last"];
                    }
                    more = page.value("more", false);
                }
                caughtUp = last;
                if (!caughtUp) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
    }
    // After the joins no thread touches rep or the account maps, so the lines below need no lock.
    for (auto& t : threads) t.join();
    rep.secs = msSince(t0) / 1000;
    rep.acked = acked;
    std::sort(rep.pushMs.begin(), rep.pushMs.end());
    return rep;
}

// Starts from a null cursor, independent of what was seen under load. A record acknowledged with u
// 5 is lost if absent or pulled with 4, but not with 6, as a newer write may replace it. A failed
// pull throws.
std::size_t lostRecords(const std::string& base, const Account& account) {
    Client cl(base);
    cl.token = account.token;
    std::map<std::string, double> have;
    json after;
    for (bool more = true; more;) {
        const json page = cl.call("sync/pull", json{{"after", after}, {"limit", 500}}.dump());
        for (const auto& it : page["items"]) have[it["id"].get<std::string>()] = it["u"].get<double>();
        after = page["last"];
        more = page.value("more", false);
    }
    std::size_t lost = 0;
    for (const auto& [id, u] : account.acked)
        if (auto it = have.find(id); it == have.end() || it->second < u) ++lost;
    return lost;
}

// Sends nothing: it holds acc.acked against acc.seen by the same rule as lostRecords, so a record
// can be stored and still count here.
std::size_t missedByCursor(const Account& account) {
    std::size_t n = 0;
    for (const auto& [id, u] : account.acked)
        if (auto it = account.seen.find(id); it == account.seen.end() || it->second < u) ++n;
    return n;
}

}  // namespace vq::svc::harness
