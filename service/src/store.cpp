/*
 * Keeps the service's lasting state in SQL for two database dialects: accounts, sign-in codes,
 * sessions, synced rows, backups and community entries. Methods lease a connection for the length
 * of the call, and those that check something before writing do both inside one transaction, so
 * simultaneous callers cannot slip between the check and the write. A code stored by requestCode
 * is counted down by attemptCode and used up by takeCode; createSession then writes the token
 * hashes that authed looks up and rotate exchanges. Sync writes share one rising stamp per
 * account, which pull uses as its cursor. The current time is passed in by the caller and not read
 * here.
 */
#include "store.hpp"

#include "crypto.hpp"

namespace vq::svc {
namespace {

// Shared schema; the few type names that differ are filled in per backend.
std::string schemaSql(Dialect d) {
    // Whatever is not PostgreSQL gets the second set of type names, so a third dialect would need
    // its own choice here.
    const bool pg = d == Dialect::Postgres;
    const std::string text = pg ? "TEXT COLLATE \"C\"" : "TEXT";  // byte order, as cursors compare
    const std::string i64 = pg ? "BIGINT" : "INTEGER";
    const std::string real = pg ? "DOUBLE PRECISION" : "REAL";
    const std::string blob = pg ? "BYTEA" : "BLOB";
    // Every statement is IF NOT EXISTS, so running this at each start leaves existing tables
    // alone; for the same reason, editing a column here does not change a database that already
    // has the table. The email key on codes allows one pending code per address. A null used_at
    // marks a refresh token not yet exchanged. The items and studio tables need the same columns,
    // because push and pull use one statement text for both.
    return "CREATE TABLE IF NOT EXISTS users(id " + text + " PRIMARY KEY, email " + text +
           " NOT NULL UNIQUE, created " + i64 + " NOT NULL, epoch " + i64 + " NOT NULL DEFAULT 1, stamp " + i64 +
           " NOT NULL DEFAULT 0);"
           "CREATE TABLE IF NOT EXISTS codes(email " + text + " PRIMARY KEY, hash " + text + " NOT NULL, salt " +
           text + " NOT NULL, expires " + i64 + " NOT NULL, tries " + i64 + " NOT NULL DEFAULT 0);"
           "CREATE TABLE IF NOT EXISTS code_requests(email " + text + " NOT NULL, at " + i64 + " NOT NULL);"
           "CREATE INDEX IF NOT EXISTS code_requests_by_email ON code_requests(email, at);"
           "CREATE TABLE IF NOT EXISTS client_requests(client " + text + " NOT NULL, at " + i64 + " NOT NULL);"
           "CREATE INDEX IF NOT EXISTS client_requests_by_client ON client_requests(client, at);"
           "CREATE TABLE IF NOT EXISTS sync_usage(user_id " + text + " PRIMARY KEY, row_count " + i64 + " NOT NULL, byte_count " +
           i64 + " NOT NULL);"
           "CREATE TABLE IF NOT EXISTS sessions(id " + text + " PRIMARY KEY, user_id " + text + " NOT NULL, created " +
           i64 + " NOT NULL, revoked " + i64 + " NOT NULL DEFAULT 0);"
           "CREATE TABLE IF NOT EXISTS access_tokens(hash " + text + " PRIMARY KEY, session_id " + text +
           " NOT NULL, expires " + i64 + " NOT NULL);"
           "CREATE INDEX IF NOT EXISTS access_tokens_by_expiry ON access_tokens(expires);"
           "CREATE TABLE IF NOT EXISTS refresh_tokens(hash " + text + " PRIMARY KEY, session_id " + text +
           " NOT NULL, expires " + i64 + " NOT NULL, used_at " + i64 + ");"
           "CREATE INDEX IF NOT EXISTS refresh_tokens_by_expiry ON refresh_tokens(expires);"
           "CREATE TABLE IF NOT EXISTS items(user_id " + text + " NOT NULL, c " + text + " NOT NULL, id " + text +
           " NOT NULL, u " + real + " NOT NULL, deleted " + i64 + " NOT NULL, data " + text + ", t " + i64 +
           " NOT NULL, device " + text + ", PRIMARY KEY(user_id, c, id));"
           "CREATE INDEX IF NOT EXISTS items_by_time ON items(user_id, t, c, id);"
           "CREATE TABLE IF NOT EXISTS studio(user_id " + text + " NOT NULL, c " + text + " NOT NULL DEFAULT '', id " +
           text + " NOT NULL, u " + real + " NOT NULL, deleted " + i64 + " NOT NULL, data " + text + ", t " + i64 +
           " NOT NULL, device " + text + ", PRIMARY KEY(user_id, c, id));"
           "CREATE INDEX IF NOT EXISTS studio_by_time ON studio(user_id, t, c, id);"
           "CREATE TABLE IF NOT EXISTS backups(id " + text + " PRIMARY KEY, user_id " + text + " NOT NULL, file_name " +
           text + " NOT NULL, content_type " + text + " NOT NULL, size " + i64 + " NOT NULL, created " + i64 +
           " NOT NULL, body " + blob + " NOT NULL);"
           "CREATE INDEX IF NOT EXISTS backups_by_user ON backups(user_id, created);"
           "CREATE TABLE IF NOT EXISTS community(id " + text + " PRIMARY KEY, user_id " + text + " NOT NULL, status " +
           text + " NOT NULL, created " + i64 + " NOT NULL, updated " + i64 + " NOT NULL, entry " + text +
           " NOT NULL);"
           "CREATE INDEX IF NOT EXISTS community_by_status ON community(status, updated);"
           "CREATE INDEX IF NOT EXISTS community_by_user ON community(user_id, created);";
}

// The name is spliced into SQL text, where a bound parameter cannot stand. Choosing between two
// literals by a bool keeps request data out of the statement.
const char* table(bool studio) { return studio ? "studio" : "items"; }

}  // namespace

// The dialect is read through db_ because db has already been moved from. This relies on db_ being
// declared before dialect_ in the class, since members are initialised in declaration order.
Store::Store(std::unique_ptr<Database> db) : db_(std::move(db)), dialect_(db_->dialect()) { migrate(); }

void Store::migrate() {
    auto c = db_->lease();
    // Two services starting on one PostgreSQL database must not race on CREATE TABLE.
    transaction(*c, true, [&] {
        // The lock is tied to the transaction and is released when that ends, so a second service
        // waits here and then finds the tables present. The key must differ from the one in
        // requestCode, or the two would block each other.
        if (dialect_ == Dialect::Postgres) c->script("SELECT pg_advisory_xact_lock(7314)");
        c->script(schemaSql(dialect_));
    });
}

// Finds the account for an address, creating it on first use. The insert does nothing when the
// address exists and the new id is discarded; reading the row back gives racing callers the same
// id. Addresses are compared byte for byte, so spellings that differ in case are separate
// accounts.
User Store::userForEmail(const std::string& email, std::int64_t now) {
    auto c = db_->lease();
    c->exec("INSERT INTO users(id, email, created) VALUES($1, $2, $3) ON CONFLICT(email) DO NOTHING",
            {newId("u_"), email, now});
    auto r = c->query("SELECT id, email FROM users WHERE email = $1", {email});
    return {r.text(0, 0), r.text(0, 1)};
}

// Looks up an account without creating one, unlike userForEmail.
std::optional<User> Store::findUser(const std::string& email) {
    auto c = db_->lease();
    auto r = c->query("SELECT id, email FROM users WHERE email = $1", {email});
    if (r.empty()) return std::nullopt;
    return User{r.text(0, 0), r.text(0, 1)};
}

// Stores a new code if three limits allow it, tested in order: the gap since the last code, codes
// per address in an hour, codes per client in an hour. A refusal returns before anything is
// recorded, so repeated refused requests do not lengthen the wait.
CodeGrant Store::requestCode(const std::string& email, const std::string& client, const PendingCode& code,
                             std::int64_t now, const CodeLimits& lim) {
    auto c = db_->lease();
    return transaction(*c, true, [&]() -> CodeGrant {
        // Checks and the record of this request in one write transaction, so that
        // simultaneous requests cannot all pass the checks before any is recorded.
        if (dialect_ == Dialect::Postgres) c->script("SELECT pg_advisory_xact_lock(7315)");
        // The limits look back one hour, so dropping request rows older than a day cannot change a
        // count. The cleanup covers all addresses, not just the one asking.
        c->exec("DELETE FROM code_requests WHERE at < $1", {now - 86400000});
        c->exec("DELETE FROM client_requests WHERE at < $1", {now - 86400000});
        c->exec("DELETE FROM codes WHERE expires < $1", {now});
        const std::int64_t hourAgo = now - 3600 * 1000;
        // An aggregate query returns one row even when nothing matches: COUNT is then 0 but MAX is
        // null, hence the null test before the gap is worked out.
        auto r = c->query("SELECT MAX(at), COUNT(*) FROM code_requests WHERE email = $1 AND at >= $2", {email, hourAgo});
        // With a gap of 30000 ms and the last code 12000 ms ago, the caller is told to wait 18000
        // ms.
        if (!r.null(0, 0) && now - r.integer(0, 0) < lim.gapMs) return {CodeGrant::TooSoon, lim.gapMs - (now - r.integer(0, 0))};
        // With a limit of 5, the fifth request sees a count of 4 and passes; the sixth sees 5 and
        // is refused until an older one leaves the hour.
        if (r.integer(0, 1) >= lim.perHour) return {CodeGrant::AddressHour, 0};
        // Counts requests from this client for any address, so switching addresses does not get
        // around the limit.
        auto k = c->query("SELECT COUNT(*) FROM client_requests WHERE client = $1 AND at >= $2", {client, hourAgo});
        if (k.integer(0, 0) >= lim.perClientHour) return {CodeGrant::ClientHour, 0};
        c->exec("INSERT INTO code_requests(email, at) VALUES($1, $2)", {email, now});
        c->exec("INSERT INTO client_requests(client, at) VALUES($1, $2)", {client, now});
        // A new code overwrites the pending one and resets its tries, so only the latest code for
        // an address can be verified.
        c->exec("INSERT INTO codes(email, hash, salt, expires, tries) VALUES($1, $2, $3, $4, 0) "
                "ON CONFLICT(email) DO UPDATE SET hash = excluded.hash, salt = excluded.salt, "
                "expires = excluded.expires, tries = 0",
                {email, code.hash, code.salt, code.expires});
        return {CodeGrant::Granted, 0};
    });
}

// Removes the pending code but keeps the request rows, so a dropped code still counts towards the
// limits.
void Store::dropCode(const std::string& email) {
    auto c = db_->lease();
    c->exec("DELETE FROM codes WHERE email = $1", {email});
}

// Reads the pending code without using up a try; attemptCode is the one that counts.
std::optional<PendingCode> Store::code(const std::string& email) {
    auto c = db_->lease();
    auto r = c->query("SELECT hash, salt, expires, tries FROM codes WHERE email = $1", {email});
    if (r.empty()) return std::nullopt;
    return PendingCode{r.text(0, 0), r.text(0, 1), r.integer(0, 2), r.integer(0, 3)};
}

// Counts the try before the caller compares anything, so a wrong guess is already recorded. The
// returned tries value includes this attempt: the first call after a new code gives 1. An expired
// row may still be returned, so the caller has to test expires.
std::optional<PendingCode> Store::attemptCode(const std::string& email) {
    auto c = db_->lease();
    // One statement: every caller gets its own attempt number, however many race.
    auto r = c->query("UPDATE codes SET tries = tries + 1 WHERE email = $1 RETURNING hash, salt, expires, tries", {email});
    if (r.empty()) return std::nullopt;
    return PendingCode{r.text(0, 0), r.text(0, 1), r.integer(0, 2), r.integer(0, 3)};
}

// Uses up a code at most once: of two callers racing with the same hash, one deletes the row and
// the other gets false. Matching the hash as well keeps a newer code, issued after the caller read
// the old one, from being deleted.
bool Store::takeCode(const std::string& email, const std::string& hash) {
    auto c = db_->lease();
    return c->exec("DELETE FROM codes WHERE email = $1 AND hash = $2", {email, hash}) == 1;
}

void Store::createSession(const std::string& userId, const std::string& accessHash, std::int64_t accessExp,
                          const std::string& refreshHash, std::int64_t refreshExp, std::int64_t now) {
    auto c = db_->lease();
    transaction(*c, true, [&] {
        // Each new session also clears expired tokens of all accounts, which the indexes on
        // expires keep cheap.
        c->exec("DELETE FROM access_tokens WHERE expires < $1", {now});
        c->exec("DELETE FROM refresh_tokens WHERE expires < $1", {now});
        // Both tokens carry the same session id, so revoking that one session disables them
        // together.
        std::string sid = newId("s_");
        c->exec("INSERT INTO sessions(id, user_id, created) VALUES($1, $2, $3)", {sid, userId, now});
        c->exec("INSERT INTO access_tokens(hash, session_id, expires) VALUES($1, $2, $3)", {accessHash, sid, accessExp});
        c->exec("INSERT INTO refresh_tokens(hash, session_id, expires) VALUES($1, $2, $3)",
                {refreshHash, sid, refreshExp});
    });
}

// Resolves an access token hash to its user and session. Expiry is strict: a token whose expires
// equals now is refused. The join on sessions makes a revocation count at once, even while the
// token row still exists.
std::optional<Authed> Store::authed(const std::string& accessHash, std::int64_t now) {
    auto c = db_->lease();
    auto r = c->query(
        "SELECT u.id, u.email, s.id FROM access_tokens a JOIN sessions s ON s.id = a.session_id "
        "JOIN users u ON u.id = s.user_id WHERE a.hash = $1 AND a.expires > $2 AND s.revoked = 0",
        {accessHash, now});
    if (r.empty()) return std::nullopt;
    return Authed{{r.text(0, 0), r.text(0, 1)}, r.text(0, 2)};
}

// Exchanges a refresh token for a new pair in the same session. The user argument is filled in
// only when the result is Rotated.
RefreshOutcome Store::rotate(const std::string& oldHash, std::int64_t now, std::int64_t grace,
                             const std::string& accessHash, std::int64_t accessExp, const std::string& refreshHash,
                             std::int64_t refreshExp, User& user) {
    auto c = db_->lease();
    // Locks just the token row, so two exchanges of one token run in turn and the second sees the
    // used_at set by the first.
    const std::string lock = dialect_ == Dialect::Postgres ? " FOR UPDATE OF r" : "";
    return transaction(*c, true, [&] {
        auto r = c->query(
            "SELECT r.session_id, r.expires, r.used_at, s.revoked, u.id, u.email FROM refresh_tokens r "
            "JOIN sessions s ON s.id = r.session_id JOIN users u ON u.id = s.user_id WHERE r.hash = $1" + lock,
            {oldHash});
        // Unknown, revoked and expired tokens give the same answer, so the caller cannot tell
        // which it was.
        if (r.empty() || r.integer(0, 3) != 0 || r.integer(0, 1) <= now) return RefreshOutcome::Gone;
        const std::string sid = r.text(0, 0);
        if (!r.null(0, 2)) {
            // The grace period lets a client whose answer was lost try again. With a grace of
            // 120000 ms, a token first used 90000 ms ago still yields a new pair, while one used
            // 180000 ms ago ends the session.
            if (now - r.integer(0, 2) > grace) {
                // A token used again long after it was replaced was copied: end the session.
                c->exec("UPDATE sessions SET revoked = 1 WHERE id = $1", {sid});
                // Returning normally, not throwing, lets the revocation just written be committed.
                return RefreshOutcome::Gone;
            }
        } else {
            // The old row is marked and not deleted, because later reuse can only be recognised
            // while it exists. A repeat within the grace period leaves used_at as it was, so the
            // period runs from the first use.
            c->exec("UPDATE refresh_tokens SET used_at = $1 WHERE hash = $2", {now, oldHash});
        }
        c->exec("INSERT INTO access_tokens(hash, session_id, expires) VALUES($1, $2, $3)", {accessHash, sid, accessExp});
        c->exec("INSERT INTO refresh_tokens(hash, session_id, expires) VALUES($1, $2, $3)",
                {refreshHash, sid, refreshExp});
        user = {r.text(0, 4), r.text(0, 5)};
        return RefreshOutcome::Rotated;
    });
}

// Sets the flag and deletes the session's tokens together. An unknown id changes nothing and
// raises no error.
void Store::revokeSession(const std::string& sessionId) {
    auto c = db_->lease();
    transaction(*c, true, [&] {
        c->exec("UPDATE sessions SET revoked = 1 WHERE id = $1", {sessionId});
        c->exec("DELETE FROM access_tokens WHERE session_id = $1", {sessionId});
        c->exec("DELETE FROM refresh_tokens WHERE session_id = $1", {sessionId});
    });
}

// An unknown user reads as 1, the same as the column's default. The number rises with each
// resetSync, so a changed value shows that the stored rows were wiped.
std::int64_t Store::epoch(const std::string& userId) {
    auto c = db_->lease();
    auto r = c->query("SELECT epoch FROM users WHERE id = $1", {userId});
    return r.empty() ? 1 : r.integer(0, 0);
}

// Writes a batch of sync rows as a whole or not at all, and returns how many were really stored;
// rows that lose to the stored version are skipped silently.
std::int64_t Store::push(const std::string& userId, const std::string& device, const std::vector<SyncItem>& items,
                         bool studio, std::int64_t now, const SyncQuota& quota) {
    const std::string tbl = table(studio);
    // The higher u wins, and an equal u is written only if the content differs. With 5 stored, an
    // incoming 4 is skipped, 5 with identical data is skipped, 5 with other data is written, and 6
    // is written. Sending the same batch twice is therefore harmless. IS DISTINCT FROM is needed
    // because deleted rows hold null data, which <> cannot compare.
    const std::string upsert =
        "INSERT INTO " + tbl + "(user_id, c, id, u, deleted, data, t, device) VALUES($1, $2, $3, $4, $5, $6, $7, $8) "
        "ON CONFLICT(user_id, c, id) DO UPDATE SET u = excluded.u, deleted = excluded.deleted, data = excluded.data, "
        "t = excluded.t, device = excluded.device WHERE excluded.u > " + tbl + ".u OR (excluded.u = " + tbl +
        ".u AND (excluded.deleted <> " + tbl + ".deleted OR excluded.data IS DISTINCT FROM " + tbl + ".data))";
    // Measures bytes, not characters, to agree with the data.size() used below; a two-byte letter
    // has to count as 2 in both places.
    const std::string bytesOf = dialect_ == Dialect::Postgres ? "OCTET_LENGTH(data)" : "LENGTH(CAST(data AS BLOB))";
    // A row with null data gives 0, while a missing row gives no result at all; the loop uses that
    // difference to recognise new rows.
    const std::string oldSize = "SELECT COALESCE(" + bytesOf + ", 0) FROM " + tbl + " WHERE user_id = $1 AND c = $2 AND id = $3";
    auto c = db_->lease();
    return transaction(*c, true, [&] {
        // One strictly rising stamp per push and account, taken under the user row's lock,
        // so a reader's cursor can never pass a push that commits later.
        auto r = c->query("UPDATE users SET stamp = CASE WHEN stamp >= $2 THEN stamp + 1 ELSE $2 END "
                          "WHERE id = $1 RETURNING stamp",
                          {userId, now});
        // The update matched no account, so the push stops before any row is written.
        if (r.empty()) throw DbError("no such user");
        // With a stored stamp of 1000, a clock reading of 900 or 1000 gives 1001 and a reading of
        // 1500 gives 1500, so a clock set back cannot repeat a stamp.
        const std::int64_t t = r.integer(0, 0);
        // The account's running totals, counted once from its rows when first needed.
        auto use = c->query("SELECT row_count, byte_count FROM sync_usage WHERE user_id = $1", {userId});
        std::int64_t rows = 0, bytes = 0;
        // The first count covers both tables, since the quota is shared by them. It has to run
        // before the loop, or this push's rows would be counted twice.
        if (use.empty()) {
            for (const char* each : {"items", "studio"}) {
                auto n = c->query("SELECT COUNT(*), COALESCE(SUM(" + bytesOf + "), 0) FROM " + each + " WHERE user_id = $1", {userId});
                rows += n.integer(0, 0);
                bytes += n.integer(0, 1);
            }
            // The zeros are placeholders so that the UPDATE at the end has a row to change; both
            // happen in the same transaction.
            c->exec("INSERT INTO sync_usage(user_id, row_count, byte_count) VALUES($1, 0, 0)", {userId});
        } else {
            rows = use.integer(0, 0);
            bytes = use.integer(0, 1);
        }
        std::int64_t written = 0, addRows = 0, addBytes = 0;
        for (const auto& it : items) {
            // The old size must be read before the upsert replaces it. Reading it per item also
            // keeps the totals right when one batch holds the same key twice.
            auto before = c->query(oldSize, {userId, it.c, it.id});
            // No changed row means the stored version won, so the totals stay as they are. A
            // deleted item is kept as a row with null data, so that other devices can pull the
            // deletion.
            if (c->exec(upsert, {userId, it.c, it.id, it.u, it.deleted ? 1 : 0, it.deleted ? Value() : Value(it.data), t,
                                 device}) == 0)
                continue;
            ++written;
            if (before.empty()) ++addRows;
            // Replacing 100 bytes with 40 adds -60; deleting the same row adds -100 but leaves the
            // row count alone, because the marker row remains.
            addBytes += static_cast<std::int64_t>(it.deleted ? 0 : it.data.size()) - (before.empty() ? 0 : before.integer(0, 0));
        }
        // A push that only shrinks an account already past its quota still goes through.
        if ((addRows > 0 && rows + addRows > quota.rows) || (addBytes > 0 && bytes + addBytes > quota.bytes))
            throw OverQuota{};
        // Reached only within quota. The throw above abandons the transaction, so a refused push
        // leaves neither rows nor a raised stamp behind.
        c->exec("UPDATE sync_usage SET row_count = $2, byte_count = $3 WHERE user_id = $1", {userId, rows + addRows, bytes + addBytes});
        return written;
    });
}

// Returns the next page of changes, deletions included, in (t, c, id) order. All rows of one push
// share the same t, so a cursor on t alone would skip or repeat rows when a page ends inside a
// push. The since bound is inclusive, while the after cursor is exclusive: passing the last row
// received continues right behind it.
std::vector<SyncItem> Store::pull(const std::string& userId, bool studio, std::int64_t since, const Cursor& after,
                                  std::int64_t limit) {
    auto c = db_->lease();
    auto r = c->query(std::string("SELECT c, id, u, deleted, data, t FROM ") + table(studio) +
                          " WHERE user_id = $1 AND t >= $2 AND (t, c, id) > ($3, $4, $5) ORDER BY t, c, id LIMIT $6",
                      {userId, since, after.t, after.c, after.id, limit});
    std::vector<SyncItem> out(r.size());
    for (std::size_t i = 0; i < r.size(); ++i) {
        out[i] = {r.text(i, 0), r.text(i, 1), r.real(i, 2), r.integer(i, 3) != 0, r.text(i, 4), r.integer(i, 5)};
    }
    return out;
}

// Wipes both sync tables and returns the new epoch. Dropping the usage row makes the next push
// recount from the empty tables. The user's stamp is left alone, so later pushes still sort after
// cursors handed out earlier. The account must exist, as the returned row is read directly.
std::int64_t Store::resetSync(const std::string& userId) {
    auto c = db_->lease();
    return transaction(*c, true, [&] {
        c->exec("DELETE FROM items WHERE user_id = $1", {userId});
        c->exec("DELETE FROM studio WHERE user_id = $1", {userId});
        c->exec("DELETE FROM sync_usage WHERE user_id = $1", {userId});
        return c->query("UPDATE users SET epoch = epoch + 1 WHERE id = $1 RETURNING epoch", {userId}).integer(0, 0);
    });
}

// Stores a backup and trims the account's older ones in the same transaction. With keep at 30, the
// 31st save removes the oldest. A keep of 0 would remove the new backup as well.
std::string Store::saveBackup(const std::string& userId, const std::string& fileName, const std::string& contentType,
                              const std::string& body, std::int64_t now, std::int64_t keep) {
    auto c = db_->lease();
    std::string id = newId("bk_");
    transaction(*c, true, [&] {
        c->exec("INSERT INTO backups(id, user_id, file_name, content_type, size, created, body) "
                "VALUES($1, $2, $3, $4, $5, $6, $7)",
                {id, userId, fileName, contentType, static_cast<std::int64_t>(body.size()), now, Value::blob(body)});
        // Keep the newest `keep`; ties in time are broken by id so the count is exact.
        c->exec("DELETE FROM backups WHERE user_id = $1 AND id NOT IN (SELECT id FROM backups WHERE user_id = $1 "
                "ORDER BY created DESC, id DESC LIMIT $2)",
                {userId, keep});
    });
    return id;
}

// Leaves out the body column so that listing does not load every backup's contents. The order is
// the one used for trimming, newest first.
std::vector<BackupInfo> Store::listBackups(const std::string& userId) {
    auto c = db_->lease();
    auto r = c->query("SELECT id, file_name, content_type, size, created FROM backups WHERE user_id = $1 "
                      "ORDER BY created DESC, id DESC",
                      {userId});
    std::vector<BackupInfo> out(r.size());
    for (std::size_t i = 0; i < r.size(); ++i)
        out[i] = {r.text(i, 0), r.text(i, 1), r.text(i, 2), r.integer(i, 3), r.integer(i, 4)};
    return out;
}

// The user id is part of the condition, so another account's backup id gives the same empty result
// as an unknown one.
std::optional<std::pair<BackupInfo, std::string>> Store::getBackup(const std::string& userId, const std::string& id) {
    auto c = db_->lease();
    auto r = c->query("SELECT id, file_name, content_type, size, created, body FROM backups "
                      "WHERE user_id = $1 AND id = $2",
                      {userId, id});
    if (r.empty()) return std::nullopt;
    return std::make_pair(BackupInfo{r.text(0, 0), r.text(0, 1), r.text(0, 2), r.integer(0, 3), r.integer(0, 4)},
                          r.text(0, 5));
}

// Adds an entry unless the account already has maxSince entries created at or after since; false
// means the limit was reached and nothing was stored.
bool Store::submitCommunity(const CommunityRow& row, std::int64_t since, std::int64_t maxSince) {
    auto c = db_->lease();
    // The other dialect has no FOR UPDATE clause, so there the write transaction alone has to keep
    // submissions apart.
    const std::string lock = dialect_ == Dialect::Postgres ? " FOR UPDATE" : "";
    return transaction(*c, true, [&] {
        // Counted and added under the user row's lock, so a burst cannot pass the count together.
        c->query("SELECT id FROM users WHERE id = $1" + lock, {row.userId});
        // Entries count whatever their status. With a limit of 10, the tenth submission sees 9 and
        // passes; the eleventh sees 10 and is refused.
        auto n = c->query("SELECT COUNT(*) FROM community WHERE user_id = $1 AND created >= $2", {row.userId, since});
        if (n.integer(0, 0) >= maxSince) return false;
        c->exec("INSERT INTO community(id, user_id, status, created, updated, entry) VALUES($1, $2, $3, $4, $5, $6)",
                {row.id, row.userId, row.status, row.created, row.updated, row.entry});
        return true;
    });
}

// Lists the most recently changed entries first, with ties ordered by id so that repeated calls
// agree. The rows are filled by position, so the column order here, with entry before the times,
// must follow CommunityRow and not the table.
std::vector<CommunityRow> Store::community(const std::string& status) {
    auto c = db_->lease();
    auto r = c->query("SELECT id, user_id, status, entry, created, updated FROM community "
                      "WHERE $1 = '' OR status = $1 ORDER BY updated DESC, id",
                      {status});
    std::vector<CommunityRow> out(r.size());
    for (std::size_t i = 0; i < r.size(); ++i)
        out[i] = {r.text(i, 0), r.text(i, 1), r.text(i, 2), r.text(i, 3), r.integer(i, 4), r.integer(i, 5)};
    return out;
}

// Lists one account's entries in the given status, in the same order as community.
std::vector<CommunityRow> Store::communityOf(const std::string& userId, const std::string& status) {
    auto c = db_->lease();
    auto r = c->query("SELECT id, user_id, status, entry, created, updated FROM community "
                      "WHERE user_id = $1 AND status = $2 ORDER BY updated DESC, id",
                      {userId, status});
    std::vector<CommunityRow> out(r.size());
    for (std::size_t i = 0; i < r.size(); ++i)
        out[i] = {r.text(i, 0), r.text(i, 1), r.text(i, 2), r.text(i, 3), r.integer(i, 4), r.integer(i, 5)};
    return out;
}

// Returns the entry whatever its status or owner, so the caller has to decide who may see it.
std::optional<CommunityRow> Store::communityEntry(const std::string& id) {
    auto c = db_->lease();
    auto r = c->query("SELECT id, user_id, status, entry, created, updated FROM community WHERE id = $1", {id});
    if (r.empty()) return std::nullopt;
    return CommunityRow{r.text(0, 0), r.text(0, 1), r.text(0, 2), r.text(0, 3), r.integer(0, 4), r.integer(0, 5)};
}

// Also moves updated, which brings the entry to the front of the lists, but leaves created alone
// so the submission count is unaffected. Returns false when the id is unknown; setting the status
// it already has still returns true.
bool Store::setCommunityStatus(const std::string& id, const std::string& status, std::int64_t now) {
    auto c = db_->lease();
    return c->exec("UPDATE community SET status = $2, updated = $3 WHERE id = $1", {id, status, now}) == 1;
}

}  // namespace vq::svc
