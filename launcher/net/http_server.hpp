// Small HTTP/1.1 server on Boost.Beast, shared by the launcher and the service.
// One I/O thread reads and writes every connection and a few worker threads run the
// handler, so an idle or slow client costs a socket, not a thread. Every wait has a time
// limit and the open connections are capped. A malformed or oversized request gets an
// HTTP error and only that connection ends.
#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vq::http {

struct Request {
    std::string method;                                        // as sent, e.g. "GET"
    std::string target;                                        // raw request target
    std::vector<std::pair<std::string, std::string>> headers;  // names lower-cased
    std::string body;
    std::string peer;                                          // "ip:port" of the client

    // First header with this (lower-case) name, or empty.
    const std::string& header(const std::string& lowerName) const;
    bool hasHeader(const std::string& lowerName) const;
};

struct Response {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;  // sent in this order
    std::string body;
    bool omitBody = false;  // HEAD: headers (with the body's length) but no body

    Response& set(std::string name, std::string value);
};

// A short plain-text answer: `text` and a line end, never sniffed as anything else.
Response textResponse(int status, const std::string& text);

using Handler = std::function<Response(const Request&)>;

// Answers a request the server refuses by itself: 400 (unreadable), 413 (body past the
// limit, answered before the body is read), 431 (head too large), 503 (past the
// connection cap or the bodies held). `head` holds what was read of the request: method, target, headers and
// peer, or only the peer. Runs on the I/O thread, so it must be quick.
using Refusal = std::function<Response(int status, const Request& head)>;

struct Limits {
    std::size_t maxHeaderBytes = 16 * 1024;
    std::size_t maxBodyBytes = 1024 * 1024;
    // Bodies held at once, read or being handled; a request that would pass it gets 503.
    // 0: no bound beyond maxConnections times maxBodyBytes.
    std::size_t maxBodyBytesHeld = 0;
    // Past this many open connections a new one gets 503 and is closed.
    std::size_t maxConnections = 32;
    // Requests handled at once; the others wait their turn without a thread.
    unsigned workers = 4;
    std::chrono::milliseconds headTime{30000};   // request line and headers, from their first byte
    std::chrono::milliseconds stallTime{30000};  // a body or an answer that makes no progress
    std::chrono::milliseconds idleTime{60000};   // waiting for the next request on a kept connection
    Refusal refusal;                             // empty: a plain-text answer
};

// Decodes %XX escapes of a URL path; false on a malformed escape.
bool percentDecode(const std::string& in, std::string& out);
// The path of a request target without query or fragment, percent-decoded.
// Returns false when the target is not an origin-form path or cannot be decoded.
bool targetPath(const std::string& target, std::string& path);

class Listener {
public:
    virtual ~Listener() = default;
    virtual std::uint16_t port() const = 0;
    // Serves connections until stop() is called; runs the I/O on the calling thread.
    virtual void serve(Handler handler, Limits limits = {}) = 0;
    // Makes serve() return: waiting connections close, busy ones finish their exchange first.
    virtual void stop() = 0;
    // Connections being served now (not those refused past the cap).
    virtual std::size_t openConnections() const = 0;
};

// Opens a TCP listener on host:port (port 0 picks a free one). On failure returns null
// and puts the operating system's socket error text in err.
std::unique_ptr<Listener> listen(const std::string& host, std::uint16_t port, std::string& err);

}  // namespace vq::http
