// What the benchmarks and the process tests share: an HTTP client of the routes, service
// processes on loopback, sessions made straight in the store, and a load of accounts
// pushing and pulling at once with a count of what was acknowledged and what came back.
#pragma once
#include <nlohmann/json.hpp>

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "store.hpp"

namespace vq::svc::harness {

using json = nlohmann::json;

// One kept-alive connection to the service (libcurl).
class Client {
public:
    explicit Client(std::string base);
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;
    struct Reply {
        long status = 0;  // 0: no answer
        std::string body, error;
    };
    Reply post(const std::string& path, const std::string& body);
    // A 200 answer's JSON; throws with the status and body otherwise.
    json call(const std::string& path, const std::string& body);
    std::string token;
    std::size_t bytes = 0;  // sent and received bodies

private:
    std::string base_;
    void* curl_;
};

// A library record of about 700 bytes.
json record(int i);

// velquora-service started on a free loopback port with its output in a log file.
class ServiceProcess {
public:
    ServiceProcess(const std::string& bin, const std::vector<std::string>& args, const std::filesystem::path& log);
    ~ServiceProcess();
    ServiceProcess(const ServiceProcess&) = delete;
    ServiceProcess& operator=(const ServiceProcess&) = delete;
    const std::string& base() const { return base_; }
    void kill();  // SIGKILL, as a crash would
    int stop();   // SIGTERM; the exit status

private:
    pid_t pid_ = -1;
    std::string base_;
};

// A session as verify-code would make it; the access token.
std::string mintToken(Store& store, const std::string& email);

// The rate of plain inserts (one transaction) and one select of the same rows, the floor
// for what the routes can do on this database.
struct RawRates {
    double insertSecs = 0, selectSecs = 0;
    std::size_t rows = 0;
};
RawRates rawRates(Store& store, bool postgres, const std::vector<std::string>& data);

struct Account {
    std::string email, token;
    std::map<std::string, double> acked;  // id -> u of every record the service said it wrote
    std::map<std::string, double> seen;   // what pulls with a cursor brought back meanwhile
};

struct LoadOptions {
    int records = 2000, batch = 100;
    std::vector<std::string> bases;  // requests go round these in turn
    std::function<void(std::size_t acked)> onAck;  // after each acknowledged push, with the total
};

struct LoadReport {
    double secs = 0;
    std::size_t acked = 0, errors = 0, pulls = 0;
    std::size_t cursorBackwards = 0;  // a page whose cursor was not after the previous one
    std::vector<double> pushMs;       // sorted
    std::string firstError;
    double percentile(double p) const;
};

// Every account pushes its records in batches while it pulls with a cursor, all at once;
// returns when every pusher has finished (or lost the service) and its puller has caught up.
LoadReport runLoad(std::vector<Account>& accounts, const LoadOptions& opt);

// Pulls an account completely; the acknowledged records missing or older there.
std::size_t lostRecords(const std::string& base, const Account& account);

// Acknowledged records that the account's cursor pulls during the load never brought.
std::size_t missedByCursor(const Account& account);

}  // namespace vq::svc::harness
