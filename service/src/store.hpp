// Everything the service keeps, behind one set of operations. The SQL is shared by
// both backends where it can be; every value is bound, never spliced into the text.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db.hpp"

namespace vq::svc {

struct User {
    std::string id, email;
};

struct PendingCode {
    std::string hash, salt;
    std::int64_t expires = 0, tries = 0;
};

struct CodeLimits {
    std::int64_t gapMs;        // between two codes for one address
    std::int64_t perHour;      // codes per address
    std::int64_t perClientHour;  // codes asked from one client address
};

struct CodeGrant {
    enum Outcome { Granted, TooSoon, AddressHour, ClientHour } outcome;
    std::int64_t waitMs;  // TooSoon: until the next may be asked
};

struct Authed {
    User user;
    std::string sessionId;
};

enum class RefreshOutcome { Rotated, Gone };

struct SyncItem {  // one library record (c set) or one manuscript (c empty)
    std::string c, id;
    double u = 0;
    bool deleted = false;
    std::string data;  // JSON text; empty for a tombstone
    std::int64_t t = 0;
};

struct SyncQuota {
    std::int64_t rows, bytes;  // of stored JSON
};
struct OverQuota {};

struct Cursor {
    std::int64_t t = -1;
    std::string c, id;
};

struct BackupInfo {
    std::string id, fileName, contentType;
    std::int64_t size = 0, created = 0;
};

struct CommunityRow {
    std::string id, userId, status, entry;
    std::int64_t created = 0, updated = 0;
};

class Store {
public:
    explicit Store(std::unique_ptr<Database> db);
    Database& db() { return *db_; }
    Dialect dialect() const { return dialect_; }

    // Accounts and codes.
    User userForEmail(const std::string& email, std::int64_t now);  // finds or creates
    std::optional<User> findUser(const std::string& email);
    // Records a code request and stores its code, unless a limit refuses it.
    CodeGrant requestCode(const std::string& email, const std::string& client, const PendingCode& code,
                          std::int64_t now, const CodeLimits& limits);
    void dropCode(const std::string& email);
    std::optional<PendingCode> code(const std::string& email);
    // Counts one attempt at the address's code and returns it with the new count.
    std::optional<PendingCode> attemptCode(const std::string& email);
    // Removes the code only if it is still the one given (one use, even when two
    // requests race); true when this call took it.
    bool takeCode(const std::string& email, const std::string& hash);

    // Sessions: tokens arrive already hashed.
    void createSession(const std::string& userId, const std::string& accessHash, std::int64_t accessExp,
                       const std::string& refreshHash, std::int64_t refreshExp, std::int64_t now);
    std::optional<Authed> authed(const std::string& accessHash, std::int64_t now);
    // Rotates a refresh token: a fresh one is used up; one used within `grace` ms may be
    // used again; one used earlier than that ends the whole session (it was copied).
    RefreshOutcome rotate(const std::string& oldHash, std::int64_t now, std::int64_t grace, const std::string& accessHash,
                          std::int64_t accessExp, const std::string& refreshHash, std::int64_t refreshExp,
                          User& user);
    void revokeSession(const std::string& sessionId);

    // Sync: items (records and manuscripts) per user.
    std::int64_t epoch(const std::string& userId);
    // Throws OverQuota (and writes nothing) when the push would take the account's rows,
    // records and manuscripts together, past the quota.
    std::int64_t push(const std::string& userId, const std::string& device, const std::vector<SyncItem>& items,
                      bool studio, std::int64_t now, const SyncQuota& quota);
    std::vector<SyncItem> pull(const std::string& userId, bool studio, std::int64_t since, const Cursor& after,
                               std::int64_t limit);
    // Clears the account's server copy and starts a new epoch.
    std::int64_t resetSync(const std::string& userId);

    // Backups.
    std::string saveBackup(const std::string& userId, const std::string& fileName, const std::string& contentType,
                           const std::string& body, std::int64_t now, std::int64_t keep);
    std::vector<BackupInfo> listBackups(const std::string& userId);
    std::optional<std::pair<BackupInfo, std::string>> getBackup(const std::string& userId, const std::string& id);

    // Community catalogue.
    // Adds the entry unless its author already submitted maxSince entries from `since` on.
    bool submitCommunity(const CommunityRow& row, std::int64_t since, std::int64_t maxSince);
    std::vector<CommunityRow> community(const std::string& status);  // empty status: all
    std::vector<CommunityRow> communityOf(const std::string& userId, const std::string& status);
    std::optional<CommunityRow> communityEntry(const std::string& id);
    bool setCommunityStatus(const std::string& id, const std::string& status, std::int64_t now);

private:
    void migrate();
    std::unique_ptr<Database> db_;
    Dialect dialect_;
};

}  // namespace vq::svc
