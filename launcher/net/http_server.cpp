#include "http_server.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <atomic>
#include <cctype>
#include <thread>

namespace vq::http {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;

const std::string& Request::header(const std::string& lowerName) const {
    static const std::string empty;
    for (const auto& [k, v] : headers)
        if (k == lowerName) return v;
    return empty;
}

bool Request::hasHeader(const std::string& lowerName) const {
    for (const auto& h : headers)
        if (h.first == lowerName) return true;
    return false;
}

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

static int hexVal(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool percentDecode(const std::string& in, std::string& out) {
    out.clear();
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '%') {
            out.push_back(in[i]);
            continue;
        }
        if (i + 2 >= in.size()) return false;
        int hi = hexVal(in[i + 1]), lo = hexVal(in[i + 2]);
        if (hi < 0 || lo < 0) return false;
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
    }
    return true;
}

bool targetPath(const std::string& target, std::string& path) {
    if (target.empty() || target[0] != '/') return false;
    std::string raw = target.substr(0, target.find_first_of("?#"));
    return percentDecode(raw, path);
}

namespace {

void writeError(tcp::socket& sock, bhttp::status st) {
    bhttp::response<bhttp::string_body> res{st, 11};
    res.set(bhttp::field::content_type, "text/plain; charset=utf-8");
    res.set(bhttp::field::connection, "close");
    res.body() = std::string(bhttp::obsolete_reason(st)) + "\n";
    res.prepare_payload();
    beast::error_code ec;
    bhttp::write(sock, res, ec);
}

void session(tcp::socket sock, const Handler& handler, Limits limits) {
    beast::flat_buffer buf;
    beast::error_code ec;
    std::string peer;
    {
        auto ep = sock.remote_endpoint(ec);
        if (!ec) peer = ep.address().to_string() + ":" + std::to_string(ep.port());
    }
    for (;;) {
        bhttp::request_parser<bhttp::string_body> parser;
        parser.header_limit(static_cast<std::uint32_t>(limits.maxHeaderBytes));
        parser.body_limit(limits.maxBodyBytes);
        bhttp::read(sock, buf, parser, ec);
        if (ec == bhttp::error::end_of_stream || ec == asio::error::eof || ec == asio::error::connection_reset) break;
        if (ec == bhttp::error::body_limit) {
            writeError(sock, bhttp::status::payload_too_large);
            break;
        }
        if (ec == bhttp::error::header_limit || ec == bhttp::error::buffer_overflow) {
            writeError(sock, bhttp::status::request_header_fields_too_large);
            break;
        }
        if (ec) {
            if (ec != asio::error::operation_aborted) writeError(sock, bhttp::status::bad_request);
            break;
        }
        auto& msg = parser.get();
        Request req;
        req.method = std::string(msg.method_string());
        req.target = std::string(msg.target());
        req.peer = peer;
        for (const auto& f : msg) {
            std::string name(f.name_string());
            for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            req.headers.emplace_back(std::move(name), std::string(f.value()));
        }
        req.body = std::move(msg.body());
        const bool keepAlive = msg.keep_alive();
        const unsigned version = msg.version();

        Response out;
        try {
            out = handler(req);
        } catch (...) {
            out = Response{};
            out.status = 500;
            out.set("Content-Type", "text/plain; charset=utf-8");
            out.body = "500 internal server error\n";
        }

        bhttp::response<bhttp::string_body> res{static_cast<bhttp::status>(out.status), version};
        for (const auto& [k, v] : out.headers) res.set(k, v);
        if (!res.has_content_length()) res.content_length(out.body.size());
        if (!out.omitBody) res.body() = std::move(out.body);
        res.keep_alive(keepAlive);
        bhttp::serializer<false, bhttp::string_body> sr{res};
        if (out.omitBody) {
            bhttp::write_header(sock, sr, ec);
        } else {
            bhttp::write(sock, sr, ec);
        }
        if (ec || !keepAlive) break;
    }
    sock.shutdown(tcp::socket::shutdown_send, ec);
    sock.close(ec);
}

class BeastListener final : public Listener {
public:
    BeastListener() : ioc_(std::make_shared<asio::io_context>()), acceptor_(*ioc_) {}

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

    void serve(Handler handler, Limits limits) override {
        auto shared = std::make_shared<Handler>(std::move(handler));
        while (!stopped_) {
            tcp::socket sock(*ioc_);
            beast::error_code ec;
            acceptor_.accept(sock, ec);
            if (stopped_) break;
            if (ec) {
                // Out of descriptors and the like: back off briefly, keep serving.
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                continue;
            }
            sock.set_option(tcp::no_delay(true), ec);
            // A connection may outlive the listener: it keeps the I/O context alive.
            std::thread([ioc = ioc_, s = std::move(sock), shared, limits]() mutable {
                session(std::move(s), *shared, limits);
            }).detach();
        }
    }

    void stop() override {
        stopped_ = true;
        beast::error_code ec;
        // Wake a blocked accept by connecting to ourselves, then close.
        tcp::socket poke(*ioc_);
        poke.connect(tcp::endpoint{acceptor_.local_endpoint(ec).address(), port_}, ec);
        acceptor_.close(ec);
    }

private:
    std::shared_ptr<asio::io_context> ioc_;
    tcp::acceptor acceptor_;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopped_{false};
};

}  // namespace

std::unique_ptr<Listener> listen(const std::string& host, std::uint16_t port, std::string& err) {
    auto l = std::make_unique<BeastListener>();
    if (!l->open(host, port, err)) return nullptr;
    return l;
}

}  // namespace vq::http
