// PostgreSQL backend through libpq: parameters always travel separately from the
// statement text (PQprepare / PQexecPrepared), results come back as text.
#include <libpq-fe.h>

#include <map>

#include "db.hpp"

namespace vq::svc {
namespace {

constexpr Oid kInt8 = 20, kFloat8 = 701, kBytea = 17;

// One libpq connection with its own cache of prepared statements. query and exec both go through
// run, whose result the caller must clear; when check throws, it has already cleared the result.
class PgConn final : public Conn {
public:
    PgConn(const std::string& url, const std::string& schema) {
        conn_ = PQconnectdb(url.c_str());
        if (PQstatus(conn_) != CONNECTION_OK) {
            // libpq returns a connection object even when connecting fails. Its message belongs to
            // that object, so it is copied before PQfinish frees it.
            std::string msg = PQerrorMessage(conn_);
            PQfinish(conn_);
            throw DbError("cannot connect to PostgreSQL: " + msg);
        }
        // Drops server notices, which libpq would otherwise print to stderr.
        PQsetNoticeProcessor(conn_, [](void*, const char*) {}, nullptr);
        script("SET client_encoding TO 'UTF8'");
        if (!schema.empty()) {
            // The schema name comes from our own configuration; quote it as an identifier.
            char* q = PQescapeIdentifier(conn_, schema.c_str(), schema.size());
            // PQescapeIdentifier returns null on failure; the empty string carries that past the
            // free to the check below.
            std::string ident = q ? q : "";
            PQfreemem(q);
            if (ident.empty()) throw DbError("bad schema name");
            schemaIdent_ = ident;
            // PostgreSQL accepts a search_path naming a schema that does not exist yet, so
            // openPostgres can create the schema over a connection already set to use it.
            script("SET search_path TO " + ident);
        }
    }
    const std::string& schemaIdent() const { return schemaIdent_; }
    ~PgConn() override { PQfinish(conn_); }

    Rows query(const std::string& sql, const Params& params) override {
        PGresult* res = run(sql, params);
        int n = PQntuples(res), cols = PQnfields(res);
        Rows rows(static_cast<std::size_t>(cols));
        for (int r = 0; r < n; ++r) {
            for (int c = 0; c < cols; ++c) {
                if (PQgetisnull(res, r, c)) {
                    rows.push(std::nullopt);
                } else if (PQftype(res, c) == kBytea) {
                    // Results are requested as text, so a bytea cell arrives escaped and is
                    // decoded back to its raw bytes, which may include NULs.
                    size_t len = 0;
                    unsigned char* raw = PQunescapeBytea(reinterpret_cast<const unsigned char*>(PQgetvalue(res, r, c)), &len);
                    rows.push(std::string(reinterpret_cast<char*>(raw), len));
                    PQfreemem(raw);
                } else {
                    rows.push(std::string(PQgetvalue(res, r, c), static_cast<std::size_t>(PQgetlength(res, r, c))));
                }
            }
        }
        PQclear(res);
        return rows;
    }

    std::int64_t exec(const std::string& sql, const Params& params) override {
        PGresult* res = run(sql, params);
        // For a statement without a row count, such as CREATE TABLE, PQcmdTuples gives an empty
        // string, which strtoll reads as 0.
        std::int64_t n = std::strtoll(PQcmdTuples(res), nullptr, 10);
        PQclear(res);
        return n;
    }

    void script(const std::string& sql) override {
        PGresult* res = PQexec(conn_, sql.c_str());
        check(res);
        PQclear(res);
    }

    void begin(bool) override { script("BEGIN"); }
    void commit() override { script("COMMIT"); }
    void rollback() override {
        // When the server has already ended the transaction there is nothing to roll back. On a
        // lost connection the status is unknown rather than idle, so ROLLBACK is tried and throws;
        // transaction() swallows that and rethrows the first error.
        if (PQtransactionStatus(conn_) != PQTRANS_IDLE) script("ROLLBACK");
    }
    Dialect dialect() const override { return Dialect::Postgres; }
    bool healthy() const override { return PQstatus(conn_) == CONNECTION_OK; }

private:
    // Builds the parallel arrays libpq expects, one slot per parameter. The pointers in values
    // refer to params or to text, so both must stay unchanged until the call returns. Null and
    // Text leave the type at 0, which lets the server infer it from the statement.
    PGresult* run(const std::string& sql, const Params& params) {
        std::vector<std::string> text(params.size());
        std::vector<const char*> values(params.size());
        std::vector<int> lengths(params.size()), formats(params.size());
        std::vector<Oid> types(params.size());
        for (std::size_t i = 0; i < params.size(); ++i) {
            const Value& v = params[i];
            switch (v.kind) {
                case Value::Null: values[i] = nullptr; break;
                case Value::Int: text[i] = std::to_string(v.i); types[i] = kInt8; break;
                case Value::Real: {
                    char buf[40];
                    // 17 significant digits are enough for a double to read back as the same
                    // value.
                    std::snprintf(buf, sizeof buf, "%.17g", v.d);
                    text[i] = buf;
                    types[i] = kFloat8;
                    break;
                }
                case Value::Text: values[i] = v.s.c_str(); lengths[i] = static_cast<int>(v.s.size()); break;
                case Value::Blob:
                    values[i] = v.s.data();
                    lengths[i] = static_cast<int>(v.s.size());
                    // Format 1 sends the bytes in binary, so lengths decides where they end and
                    // nothing needs escaping.
                    formats[i] = 1;
                    types[i] = kBytea;
                    break;
            }
            if (v.kind == Value::Int || v.kind == Value::Real) {
                values[i] = text[i].c_str();
                lengths[i] = static_cast<int>(text[i].size());
            }
        }
        // The types passed when a statement is first prepared stay with it; later runs of the same
        // SQL send only values, lengths and formats.
        auto it = prepared_.find(sql);
        if (it == prepared_.end()) {
            // Names run s0, s1 and so on. The entry is added only after check passes, so a failed
            // prepare is not cached and its name is used again.
            std::string name = "s" + std::to_string(prepared_.size());
            PGresult* prep = PQprepare(conn_, name.c_str(), sql.c_str(), static_cast<int>(params.size()), types.data());
            check(prep);
            PQclear(prep);
            it = prepared_.emplace(sql, name).first;
        }
        // The closing 0 asks for text results, which query depends on when it decodes cells.
        PGresult* res = PQexecPrepared(conn_, it->second.c_str(), static_cast<int>(params.size()), values.data(),
                                       lengths.data(), formats.data(), 0);
        check(res);
        return res;
    }

    void check(PGresult* res) {
        auto st = PQresultStatus(res);
        if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK) return;
        // PQresultStatus reports a null result as a fatal error, so null gets here too and the
        // message then comes from the connection.
        std::string msg = res ? PQresultErrorMessage(res) : PQerrorMessage(conn_);
        PQclear(res);
        throw DbError("postgres: " + msg);
    }

    PGconn* conn_ = nullptr;
    std::string schemaIdent_;
    // SQL text to statement name. Prepared statements belong to one server session, so this map
    // cannot be shared between connections.
    std::map<std::string, std::string> prepared_;
};

}  // namespace

std::unique_ptr<Database> openPostgres(const std::string& url, const std::string& schema) {
    // At most 8 connections, each opened when a lease first needs it. Without a schema nothing
    // connects here, so a wrong URL shows up only at the first lease.
    auto db = std::make_unique<Database>([url, schema] { return std::make_unique<PgConn>(url, schema); }, 8);
    if (!schema.empty()) {
        // Created once here, not per connection: concurrent CREATE SCHEMA calls can collide.
        auto c = db->lease();
        c->script("CREATE SCHEMA IF NOT EXISTS " + static_cast<PgConn&>(*c).schemaIdent());
    }
    return db;
}

}  // namespace vq::svc
