// SQLite backend: WAL journal, a busy timeout so writers queue instead of failing,
// and prepared statements cached per connection.
#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <map>

#include "db.hpp"
#include "private_files.hpp"

namespace vq::svc {
namespace {

// One SQLite handle and its cached statements. It is opened without SQLite's own mutex, so only
// one thread may use it at a time; holding a Lease provides that. query and exec both prepare,
// step to the end, then finish.
class SqliteConn final : public Conn {
public:
    explicit SqliteConn(const std::string& path) {
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK) {
            // A failed open usually still yields a handle, which holds the message and must be
            // closed; it is null only when memory ran out.
            std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            throw DbError("cannot open " + path + ": " + msg);
        }
        // A locked database is retried for up to 15 seconds before the statement fails as busy.
        sqlite3_busy_timeout(db_, 15000);
        // synchronous and foreign_keys apply to a single connection, so each new one has to set
        // them again.
        script("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;");
    }
    ~SqliteConn() override {
        // Statements go first: sqlite3_close refuses to close a handle that still has unfinalised
        // ones.
        for (auto& [sql, st] : cache_) sqlite3_finalize(st);
        sqlite3_close(db_);
    }

    Rows query(const std::string& sql, const Params& params) override {
        sqlite3_stmt* st = prepare(sql, params);
        int cols = sqlite3_column_count(st);
        Rows rows(static_cast<std::size_t>(cols));
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            for (int c = 0; c < cols; ++c) {
                switch (sqlite3_column_type(st, c)) {
                    case SQLITE_NULL: rows.push(std::nullopt); break;
                    case SQLITE_INTEGER: rows.push(std::to_string(sqlite3_column_int64(st, c))); break;
                    default: {
                        // Reals, text and blobs all come through here; SQLite turns a real into
                        // text for this call. Asking for the pointer before the size makes the
                        // size match the converted value. An empty blob gives a null pointer,
                        // hence the fallback.
                        const void* p = sqlite3_column_blob(st, c);
                        int n = sqlite3_column_bytes(st, c);
                        rows.push(std::string(static_cast<const char*>(p ? p : ""), static_cast<std::size_t>(n)));
                    }
                }
            }
        }
        finish(st, rc);
        return rows;
    }

    std::int64_t exec(const std::string& sql, const Params& params) override {
        sqlite3_stmt* st = prepare(sql, params);
        int rc;
        // Any rows the statement returns are thrown away, but it must be stepped to the end to
        // complete.
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        }
        finish(st, rc);
        return sqlite3_changes64(db_);
    }

    void script(const std::string& sql) override {
        char* err = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
            std::string msg = err ? err : "unknown error";
            sqlite3_free(err);
            throw DbError("sqlite: " + msg);
        }
    }

    // IMMEDIATE takes the write lock at once, so two writers never deadlock on upgrade.
    void begin(bool write) override { script(write ? "BEGIN IMMEDIATE" : "BEGIN"); }
    void commit() override { script("COMMIT"); }
    void rollback() override {
        // Autocommit is on when no transaction is open. SQLite ends one by itself after some
        // errors, such as a full disk, and a ROLLBACK would then fail.
        if (!sqlite3_get_autocommit(db_)) script("ROLLBACK");
    }
    Dialect dialect() const override { return Dialect::Sqlite; }

private:
    sqlite3_stmt* prepare(const std::string& sql, const Params& params) {
        // st refers to the map slot itself, so preparing fills the cache directly. A new slot
        // starts as null and is erased if preparing fails.
        sqlite3_stmt*& st = cache_[sql];
        if (!st) {
            if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &st, nullptr) != SQLITE_OK) {
                cache_.erase(sql);
                throw DbError(std::string("sqlite prepare: ") + sqlite3_errmsg(db_));
            }
        }
        sqlite3_reset(st);
        // A reset keeps the old bindings, so without this a parameter not supplied now would keep
        // its value from an earlier run.
        sqlite3_clear_bindings(st);
        for (std::size_t i = 0; i < params.size(); ++i) {
            std::string name = "$" + std::to_string(i + 1);
            // SQLite treats $1 as a name and numbers parameters by first appearance: in "a = $2
            // AND b = $1", $2 has index 1. Looking up the name keeps params[0] tied to $1.
            int idx = sqlite3_bind_parameter_index(st, name.c_str());
            if (idx == 0) continue;  // a statement need not use every parameter
            const Value& v = params[i];
            int rc = SQLITE_OK;
            switch (v.kind) {
                case Value::Null: rc = sqlite3_bind_null(st, idx); break;
                case Value::Int: rc = sqlite3_bind_int64(st, idx, v.i); break;
                case Value::Real: rc = sqlite3_bind_double(st, idx, v.d); break;
                case Value::Text:
                    // SQLITE_TRANSIENT makes SQLite copy the bytes, since the cached statement
                    // keeps its bindings after params is gone.
                    rc = sqlite3_bind_text64(st, idx, v.s.data(), v.s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
                    break;
                case Value::Blob: rc = sqlite3_bind_blob64(st, idx, v.s.data(), v.s.size(), SQLITE_TRANSIENT); break;
            }
            if (rc != SQLITE_OK) throw DbError(std::string("sqlite bind: ") + sqlite3_errmsg(db_));
        }
        return st;
    }

    // rc is the last step result; anything but SQLITE_DONE is an error. The reset comes before the
    // throw, so a failed statement also ends its run and can be used again from the cache.
    void finish(sqlite3_stmt* st, int rc) {
        std::string msg = rc == SQLITE_DONE ? "" : sqlite3_errmsg(db_);
        sqlite3_reset(st);
        if (rc != SQLITE_DONE) throw DbError("sqlite: " + msg);
    }

    sqlite3* db_ = nullptr;
    std::map<std::string, sqlite3_stmt*> cache_;
};

}  // namespace

std::unique_ptr<Database> openSqlite(const std::string& path) {
    // Created 0600 here rather than by SQLite with the process umask; its journal files
    // take the database file's mode.
    if (const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600); fd >= 0) ::close(fd);
    for (const char* end : {"", "-wal", "-shm"})
        if (auto err = makePrivateFile(path + end); !err.empty()) throw DbError("cannot protect " + path + end + ": " + err);
    // Up to 4 connections to the same file, opened as leases need them.
    return std::make_unique<Database>([path] { return std::make_unique<SqliteConn>(path); }, 4);
}

}  // namespace vq::svc
