// Small blocking HTTP/1.1 server on Boost.Beast, shared by the launcher and the service.
// One thread per connection; a malformed or oversized request gets an HTTP error and
// only that connection ends.
#pragma once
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

using Handler = std::function<Response(const Request&)>;

struct Limits {
    std::size_t maxHeaderBytes = 16 * 1024;
    std::size_t maxBodyBytes = 1024 * 1024;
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
    // Accepts connections until stop() is called; each connection on its own thread.
    virtual void serve(Handler handler, Limits limits = {}) = 0;
    // Makes serve() return; open connections finish their current exchange.
    virtual void stop() = 0;
};

// Opens a TCP listener on host:port (port 0 picks a free one). On failure returns null
// and puts the operating system's socket error text in err.
std::unique_ptr<Listener> listen(const std::string& host, std::uint16_t port, std::string& err);

}  // namespace vq::http
