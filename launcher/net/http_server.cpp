/*
 * Accepts TCP connections and drives each one through a chain of completion handlers: read the
 * head, check and read the body, run the handler on a worker, write the answer, then wait for the
 * next request or close. listen() opens the socket; serve() builds the shared Core, starts the
 * accept loop and runs the I/O context on the calling thread. Each Conn enters itself and its body
 * reservation in that Core, without a lock because only the I/O thread changes them. A worker
 * posts its answer back to that thread, and stop() posts its work there too.
 */
#include "http_server.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <limits>
#include <list>
#include <optional>

namespace vq::http {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;

// The fallback is static, so the returned reference is valid on a miss too. On a hit it points
// into this request's headers and lasts only while they stay unchanged.
const std::string& Request::header(const std::string& lowerName) const {
    static const std::string empty;
    for (const auto& [k, v] : headers)
        if (k == lowerName) return v;
    return empty;
}

// Tells a header sent with an empty value from one not sent at all, which header() answers alike.
bool Request::hasHeader(const std::string& lowerName) const {
    for (const auto& h : headers)
        if (h.first == lowerName) return true;
    return false;
}

// Names match without regard to case: setting "content-type" after "Content-Type" replaces the
// value but keeps the first spelling and position.
Response& Response::set(std::string name, std::string value) {
    for (auto& h : headers) {
        if (beast::iequals(h.first, name)) {
            h.second = std::move(value);
            return *this;
        }
    }
    headers.emplace_back(std::move(name), std::move(value));
    return *this;
}

Response textResponse(int status, const std::string& text) {
    Response r;
    r.status = status;
    r.set("Content-Type", "text/plain; charset=utf-8");
    r.set("X-Content-Type-Options", "nosniff");
    r.body = text + "\n";
    return r;
}

static int hexVal(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// out is cleared first, so it must not be the same string as in; after a failure it holds what was
// decoded before the bad escape. A "+" stays a plus, and a decoded byte can have any value, zero
// and slash included.
bool percentDecode(const std::string& in, std::string& out) {
    out.clear();
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '%') {
            out.push_back(in[i]);
            continue;
        }
        // Both digits must exist. For "%4" i + 2 reaches the size, 2, and the call fails; "%41"
        // has size 3 and passes, hi is 4 and lo is 1, which gives 65, the letter A.
        if (i + 2 >= in.size()) return false;
        int hi = hexVal(in[i + 1]), lo = hexVal(in[i + 2]);
        if (hi < 0 || lo < 0) return false;
        out.push_back(static_cast<char>(hi * 16 + lo));
        // With the loop's own step this skips the whole escape, so a decoded percent sign does not
        // start another one: "%2541" gives "%41".
        i += 2;
    }
    return true;
}

bool targetPath(const std::string& target, std::string& path) {
    if (target.empty() || target[0] != '/') return false;
    // The cut comes before the decoding, so an escaped question mark stays in the path:
    // "/a%3Fb?c=1" gives "/a?b".
    std::string raw = target.substr(0, target.find_first_of("?#"));
    return percentDecode(raw, path);
}

namespace {

// How long a refused request is drained after the answer, so that its client, still
// sending, reads the answer instead of a reset connection.
constexpr auto kLinger = std::chrono::seconds(2);
// Connections past the cap being answered 503 at once; beyond that they are just closed.
constexpr std::size_t kMaxRefusing = 64;

// Used when no refusal callback is set and also when that callback throws. The body is the
// standard reason phrase, such as "Bad Request" for 400.
Response plainRefusal(int status) {
    Response r;
    r.status = status;
    r.set("Content-Type", "text/plain; charset=utf-8");
    r.body = std::string(bhttp::obsolete_reason(static_cast<bhttp::status>(status))) + "\n";
    return r;
}

// The peer went away, a time limit ran out, or the listener is stopping: nothing to answer.
bool gone(const beast::error_code& ec) {
    return ec == bhttp::error::end_of_stream || ec == bhttp::error::partial_message || ec == asio::error::eof ||
           ec == asio::error::connection_reset || ec == asio::error::operation_aborted ||
           ec == asio::error::broken_pipe || ec == beast::error::timeout;
}

class Conn;

// What one serve() call shares with its connections.
struct Core {
    // The pool gets at least one thread, since with none a posted handler call would not run.
    // limits is declared before pool, so it is already filled when the pool reads its size from
    // it.
    Core(asio::io_context& io, Handler h, Limits l, std::atomic<std::size_t>& openCount)
        : ioc(io), handler(std::move(h)), limits(std::move(l)), pool(std::max(1u, limits.workers)), open(openCount) {}
    asio::io_context& ioc;
    Handler handler;
    Limits limits;
    asio::thread_pool pool;
    // Belongs to the listener and is atomic, because openConnections() may read it from another
    // thread.
    std::atomic<std::size_t>& open;
    // The rest is touched on the I/O thread only.
    std::size_t refusing = 0;
    std::size_t bodyBytes = 0;  // reserved by bodies being read or handled
    // Plain pointers, so the list keeps no connection alive; a Conn adds itself on construction
    // and removes itself on destruction.
    std::list<Conn*> conns;
    bool stopping = false;
};

// One connection, driven by completion handlers on the I/O thread; only the handler call
// itself runs on a worker. It lives as long as an operation of its own is pending.
class Conn : public std::enable_shared_from_this<Conn> {
public:
    // counted picks the total this connection adds to, and the destructor subtracts from the same
    // one. it_ stays valid while other connections come and go, so removal needs no search.
    Conn(tcp::socket sock, std::shared_ptr<Core> core, bool counted)
        : core_(std::move(core)), stream_(std::move(sock)), counted_(counted) {
        it_ = core_->conns.insert(core_->conns.end(), this);
        counted_ ? ++core_->open : ++core_->refusing;
        beast::error_code ec;
        auto ep = stream_.socket().remote_endpoint(ec);
        if (!ec) peer_ = ep.address().to_string() + ":" + std::to_string(ep.port());
    }
    // Runs once the last pending operation drops its shared pointer. Releasing here covers
    // requests that end before the handler has answered, such as a stall in the middle of a body.
    ~Conn() {
        releaseBody();
        core_->conns.erase(it_);
        counted_ ? --core_->open : --core_->refusing;
    }

    // The head time counts from the connection's start.
    void start() { readHead(); }
    void refuseBusy() {
        head_.peer = peer_;
        refuse(503);
    }

    // The listener stops: a connection waiting for a request closes now.
    void stop() {
        // Reading lasts until the body is complete, so a half-read request is dropped as well. In
        // the other states the connection goes on, and write() or waitNext() sees the stopping
        // flag later.
        if (state_ == State::Reading) stream_.close();
    }

private:
    enum class State { Reading, Handling, Writing, Closing };
    const Limits& limits() const { return core_->limits; }

    void waitNext() {
        if (core_->stopping) return finish();
        if (buf_.size() > 0) return readHead();  // the next request came with the last one
        state_ = State::Reading;
        // The idle limit covers only the silence between requests: the first bytes lead to
        // readHead(), which sets the head limit. They are committed to buf_, where the parser
        // picks them up.
        stream_.expires_after(limits().idleTime);
        stream_.async_read_some(buf_.prepare(4096), [self = shared_from_this()](beast::error_code ec, std::size_t n) {
            if (ec) return self->finish();
            self->buf_.commit(n);
            self->readHead();
        });
    }

    void readHead() {
        state_ = State::Reading;
        // A kept connection reuses this object, so the last request is cleared here, and the
        // parser is rebuilt because it handles a single message.
        head_ = Request{};
        head_.peer = peer_;
        version_ = 11;
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(limits().maxHeaderBytes));
        // Checked against Content-Length once the head is in, so that the answer comes
        // before the body is read. (Not boost::none: this Beast counts that as zero.)
        parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
        stream_.expires_after(limits().headTime);
        bhttp::async_read_header(stream_, buf_, *parser_,
                                 [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onHead(ec); });
    }

    void onHead(beast::error_code ec) {
        // Size errors have their own status and are tested first. A lost peer gets no answer, and
        // whatever error remains is a head that does not parse, hence 400.
        if (ec == bhttp::error::header_limit || ec == bhttp::error::buffer_overflow) return refuse(431);
        if (gone(ec)) return finish();
        if (ec) return refuse(400);
        auto& msg = parser_->get();
        version_ = msg.version();
        head_.method = std::string(msg.method_string());
        head_.target = std::string(msg.target());
        for (const auto& f : msg) {
            std::string name(f.name_string());
            // header() and hasHeader() rely on this lower-casing. The cast to unsigned char is
            // needed because tolower is undefined for negative values.
            for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            head_.headers.emplace_back(std::move(name), std::string(f.value()));
        }
        const auto len = parser_->content_length();
        if (len && *len > limits().maxBodyBytes) return refuse(413);
        // A chunked body may grow to the limit.
        const std::size_t want = len ? static_cast<std::size_t>(*len) : parser_->chunked() ? limits().maxBodyBytes : 0;
        // Reserves the largest size the body can reach before any of it is read. With 3 MiB held
        // at most and a 1 MiB body limit, three chunked requests fill the budget and a fourth gets
        // 503, however small the bodies turn out.
        if (want && limits().maxBodyBytesHeld) {
            if (core_->bodyBytes + want > limits().maxBodyBytesHeld) return refuse(503);
            core_->bodyBytes += want;
            reserved_ = want;
        }
        parser_->body_limit(static_cast<std::uint64_t>(limits().maxBodyBytes));  // a chunked body
        if (!parser_->is_done() && beast::iequals(msg[bhttp::field::expect], "100-continue")) {
            // The client waits for this before it sends the body.
            static const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
            stream_.expires_after(limits().stallTime);
            // The buffer is only referred to, not copied, so the text is static and outlives this
            // call.
            asio::async_write(stream_, asio::buffer(kContinue),
                              [self = shared_from_this()](beast::error_code ec, std::size_t) {
                                  if (ec) return self->finish();
                                  self->readBody();
                              });
            return;
        }
        readBody();
    }

    // Piece by piece, so that the time limit is for a stall, not for the whole body.
    void readBody() {
        if (parser_->is_done()) return dispatch();
        stream_.expires_after(limits().stallTime);
        bhttp::async_read_some(stream_, buf_, *parser_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
            // Only a chunked body gets here, as too large a Content-Length was refused in
            // onHead().
            if (ec == bhttp::error::body_limit) return self->refuse(413);
            if (gone(ec)) return self->finish();
            if (ec) return self->refuse(400);
            self->readBody();
        });
    }

    void dispatch() {
        state_ = State::Handling;
        auto& msg = parser_->get();
        // Read before the parser is reset, since msg lives inside it.
        keepAlive_ = msg.keep_alive();
        head_.body = std::move(msg.body());
        parser_.reset();
        stream_.expires_never();
        // The worker has head_ to itself until the answer is posted back. The guard keeps
        // ioc_.run() from returning while the handler call is the only thing left, as after a
        // stop().
        asio::post(core_->pool, [self = shared_from_this(), guard = asio::make_work_guard(core_->ioc)]() mutable {
            Response out;
            try {
                out = self->core_->handler(self->head_);
            } catch (...) {
                // An exception leaving a pool thread would end the whole program, so it becomes a
                // 500 and the connection can still be kept.
                out = Response{};
                out.status = 500;
                out.set("Content-Type", "text/plain; charset=utf-8");
                out.body = "500 internal server error\n";
            }
            // Moved on, so the connection is only ever released on the I/O thread.
            auto& ioc = self->core_->ioc;
            asio::post(ioc, [self = std::move(self), out = std::move(out)]() mutable {
                // Freed before the answer is written, so a slow reader does not hold on to its
                // share of maxBodyBytesHeld.
                self->head_.body = std::string();
                self->releaseBody();
                self->write(std::move(out), self->keepAlive_, false);
            });
        });
    }

    // The connection closes afterwards, because the rest of the request is unread and the start of
    // the next one is not known.
    void refuse(int status) {
        Response r;
        try {
            r = limits().refusal ? limits().refusal(status, head_) : plainRefusal(status);
        } catch (...) {
            r = plainRefusal(status);
        }
        r.omitBody = false;
        write(std::move(r), false, true);
    }

    void write(Response out, bool keepAlive, bool linger) {
        state_ = State::Writing;
        keepAlive_ = keepAlive && !core_->stopping;
        linger_ = linger;
        omit_ = out.omitBody;
        res_ = {};
        res_.version(version_);
        res_.result(static_cast<unsigned>(out.status));
        for (const auto& [k, v] : out.headers) res_.set(k, v);
        // A length the handler set itself is kept. Otherwise the size is taken here, before the
        // body is moved away or left out.
        if (!res_.has_content_length()) res_.content_length(out.body.size());
        if (!omit_) res_.body() = std::move(out.body);
        res_.keep_alive(keepAlive_);
        // The serializer refers to res_, which must therefore stay unchanged until sr_ is reset.
        // split(true) makes the header a step of its own, so writeSome() can stop after it when
        // the body is omitted.
        sr_.emplace(res_);
        if (omit_) sr_->split(true);
        writeSome();
    }

    // Piece by piece, so that a large answer to a slow reader is limited by its stalls.
    void writeSome() {
        stream_.expires_after(limits().stallTime);
        bhttp::async_write_some(stream_, *sr_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) return self->finish();
            if (!(self->omit_ ? self->sr_->is_header_done() : self->sr_->is_done())) return self->writeSome();
            self->sr_.reset();
            self->res_ = {};
            if (self->linger_) return self->lingerClose();
            if (!self->keepAlive_) return self->finish();
            self->waitNext();
        });
    }

    void lingerClose() {
        state_ = State::Closing;
        beast::error_code ec;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
        // Set once for the whole drain, not for each read, so a client that keeps sending is still
        // cut off after kLinger.
        stream_.expires_after(kLinger);
        drain();
    }

    void drain() {
        buf_.clear();
        stream_.async_read_some(buf_.prepare(16 * 1024), [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) return self->finish();
            self->drain();
        });
    }

    void releaseBody() {
        // Zeroing reserved_ makes a second call harmless; the destructor calls this again after a
        // handled request.
        core_->bodyBytes -= reserved_;
        reserved_ = 0;
    }

    // Starts no new operation, so the object goes away when the last handler lets go of it.
    void finish() {
        state_ = State::Closing;
        beast::error_code ec;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
        stream_.close();
    }

    std::shared_ptr<Core> core_;
    beast::tcp_stream stream_;
    bool counted_;
    std::list<Conn*>::iterator it_;
    std::string peer_;
    State state_ = State::Reading;
    beast::flat_buffer buf_;
    std::optional<bhttp::request_parser<bhttp::string_body>> parser_;
    Request head_;
    unsigned version_ = 11;
    bool keepAlive_ = false, linger_ = false, omit_ = false;
    std::size_t reserved_ = 0;
    bhttp::response<bhttp::string_body> res_;
    std::optional<bhttp::serializer<false, bhttp::string_body>> sr_;
};

// The accept, timer and stop handlers capture a plain this, so the listener must not be destroyed
// before serve() has returned.
class BeastListener final : public Listener {
public:
    BeastListener() : acceptor_(ioc_), backoff_(ioc_) {}

    bool open(const std::string& host, std::uint16_t port, std::string& err) {
        beast::error_code ec;
        auto addr = asio::ip::make_address(host, ec);
        if (ec) {
            err = ec.message();
            return false;
        }
        tcp::endpoint ep{addr, port};
        acceptor_.open(ep.protocol(), ec);
#ifndef _WIN32
        // On POSIX this only allows rebinding over TIME_WAIT; on Windows it would let a
        // second process share a port that is already being served.
        if (!ec) acceptor_.set_option(asio::socket_base::reuse_address(true), ec);
#endif
        if (!ec) acceptor_.bind(ep, ec);
        if (!ec) acceptor_.listen(asio::socket_base::max_listen_connections, ec);
        if (ec) {
            err = ec.message();
            return false;
        }
        port_ = acceptor_.local_endpoint(ec).port();
        return true;
    }

    std::uint16_t port() const override { return port_; }
    std::size_t openConnections() const override { return open_; }

    void serve(Handler handler, Limits limits) override {
        // stopped_ is never cleared, so a listener that was stopped does not serve again.
        if (stopped_) return;
        core_ = std::make_shared<Core>(ioc_, std::move(handler), std::move(limits), open_);
        accept();
        // Returns once the acceptor is closed and the last connection has ended.
        ioc_.run();
        core_->pool.join();
        core_.reset();
    }

    void stop() override {
        stopped_ = true;
        asio::post(ioc_, [this] {
            beast::error_code ec;
            acceptor_.close(ec);
            backoff_.cancel();
            if (!core_) return;
            core_->stopping = true;
            // Closing a stream only queues its cancelled handlers, so no Conn is destroyed and the
            // list does not change during this walk.
            for (Conn* c : core_->conns) c->stop();
        });
    }

private:
    void accept() {
        acceptor_.async_accept([this](beast::error_code ec, tcp::socket sock) {
            if (stopped_ || !acceptor_.is_open()) return;
            if (ec) {
                // Out of descriptors and the like: back off briefly, keep serving.
                backoff_.expires_after(std::chrono::milliseconds(10));
                backoff_.async_wait([this](beast::error_code e) {
                    if (!e && !stopped_) accept();
                });
                return;
            }
            sock.set_option(tcp::no_delay(true), ec);
            // Only this thread changes the counts, so the check still holds when Conn adds itself.
            // With maxConnections at 32 the 33rd client gets a 503; once 64 of those are pending
            // as well, the next socket is closed when sock goes out of scope.
            const bool counted = open_ < core_->limits.maxConnections;
            if (counted || core_->refusing < kMaxRefusing) {
                auto c = std::make_shared<Conn>(std::move(sock), core_, counted);
                if (counted) c->start();
                else c->refuseBusy();
            }
            accept();
        });
    }

    asio::io_context ioc_;
    tcp::acceptor acceptor_;
    asio::steady_timer backoff_;
    std::shared_ptr<Core> core_;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopped_{false};
    std::atomic<std::size_t> open_{0};
};

}  // namespace

std::unique_ptr<Listener> listen(const std::string& host, std::uint16_t port, std::string& err) {
    auto l = std::make_unique<BeastListener>();
    if (!l->open(host, port, err)) return nullptr;
    return l;
}

}  // namespace vq::http
