// One small interface over SQLite and PostgreSQL: parameterised statements only,
// a pool of connections, and transactions. Statements are written with $1, $2, ...
// placeholders; both backends bind them by position.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vq::svc {

struct DbError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Value {
    enum Kind { Null, Int, Real, Text, Blob } kind = Null;
    std::int64_t i = 0;
    double d = 0;
    std::string s;

    Value() = default;
    Value(std::nullptr_t) {}
    Value(int v) : kind(Int), i(v) {}
    Value(std::int64_t v) : kind(Int), i(v) {}
    Value(double v) : kind(Real), d(v) {}
    Value(std::string v) : kind(Text), s(std::move(v)) {}
    Value(const char* v) : kind(Text), s(v) {}
    static Value blob(std::string bytes) {
        Value v;
        v.kind = Blob;
        v.s = std::move(bytes);
        return v;
    }
};

using Params = std::vector<Value>;

// Result rows; every cell is kept as text (blobs as raw bytes), null as nullopt.
class Rows {
public:
    Rows(std::size_t cols = 0) : cols_(cols) {}
    std::size_t size() const { return cols_ ? cells_.size() / cols_ : 0; }
    bool empty() const { return size() == 0; }
    std::size_t cols() const { return cols_; }
    bool null(std::size_t r, std::size_t c) const { return !cells_[r * cols_ + c].has_value(); }
    const std::string& text(std::size_t r, std::size_t c) const;
    std::int64_t integer(std::size_t r, std::size_t c) const;
    double real(std::size_t r, std::size_t c) const;
    void push(std::optional<std::string> cell) { cells_.push_back(std::move(cell)); }

private:
    std::size_t cols_;
    std::vector<std::optional<std::string>> cells_;
};

enum class Dialect { Sqlite, Postgres };

class Conn {
public:
    virtual ~Conn() = default;
    virtual Rows query(const std::string& sql, const Params& params = {}) = 0;
    // Runs a statement; returns the number of rows it changed.
    virtual std::int64_t exec(const std::string& sql, const Params& params = {}) = 0;
    // Several statements without parameters (schema set-up).
    virtual void script(const std::string& sql) = 0;
    virtual void begin(bool write) = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
    virtual Dialect dialect() const = 0;
    // False once the connection is lost; the pool then drops it.
    virtual bool healthy() const { return true; }
};

class Database {
public:
    using Factory = std::function<std::unique_ptr<Conn>()>;
    Database(Factory factory, std::size_t maxConns) : factory_(std::move(factory)), max_(maxConns) {}

    class Lease {
    public:
        Lease(Database& db, std::unique_ptr<Conn> c) : db_(db), c_(std::move(c)) {}
        ~Lease() { db_.giveBack(std::move(c_)); }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        Conn& operator*() { return *c_; }
        Conn* operator->() { return c_.get(); }

    private:
        Database& db_;
        std::unique_ptr<Conn> c_;
    };

    // Waits for a free connection (opening a new one while below the maximum).
    Lease lease();
    Dialect dialect();

private:
    void giveBack(std::unique_ptr<Conn> c);
    Factory factory_;
    std::size_t max_;
    std::size_t open_ = 0;
    std::vector<std::unique_ptr<Conn>> idle_;
    std::mutex mu_;
    std::condition_variable cv_;
};

// Runs f inside a transaction; rolls back when it throws.
template <class F>
auto transaction(Conn& c, bool write, F&& f) -> decltype(f()) {
    c.begin(write);
    try {
        if constexpr (std::is_void_v<decltype(f())>) {
            f();
            c.commit();
        } else {
            auto r = f();
            c.commit();
            return r;
        }
    } catch (...) {
        try {
            c.rollback();
        } catch (...) {
        }
        throw;
    }
}

// SQLite file in WAL mode.
std::unique_ptr<Database> openSqlite(const std::string& path);
// PostgreSQL by connection URL; schema (optional) is created and used for every table.
std::unique_ptr<Database> openPostgres(const std::string& url, const std::string& schema = "");

}  // namespace vq::svc
