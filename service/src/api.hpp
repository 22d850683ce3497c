// Pieces shared by the route handlers: refusals as JSON, body parsing, times.
#pragma once
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

#include "http_server.hpp"

namespace vq::svc {

using json = nlohmann::json;

// Thrown by a handler to refuse a request; becomes {error, message} with the status.
struct ApiError {
    int status;
    std::string code, message;
};

[[noreturn]] inline void refuse(int status, std::string code, std::string message) {
    throw ApiError{status, std::move(code), std::move(message)};
}

// Deepest nesting taken from outside; every record the page writes stays far below it.
constexpr int kMaxJsonDepth = 64;
// Outside JSON text; a discarded value when it is invalid or nested deeper than
// kMaxJsonDepth (then *tooDeep is set).
json parseJson(const std::string& text, bool* tooDeep = nullptr);

// The body as a JSON object (an empty body counts as {}); refuses anything else.
json parseObject(const std::string& body);

http::Response jsonReply(int status, const json& j);
http::Response rawJsonReply(int status, std::string body);

// ISO time with milliseconds in UTC ("2024-05-01T10:00:00.000Z").
std::string isoTime(std::int64_t ms);
// Reads the same form (fraction optional, "Z" or no zone meaning UTC); false otherwise.
bool parseIsoTime(const std::string& s, std::int64_t& ms);

// Number formatting as JavaScript would write it for whole numbers.
std::string numberText(double v);

// UTF-8 aware helpers for normalising outside text.
std::string cutChars(const std::string& s, std::size_t maxChars);
std::size_t charCount(const std::string& s);
std::string trimSpace(const std::string& s);
std::string collapseSpace(const std::string& s);

}  // namespace vq::svc
