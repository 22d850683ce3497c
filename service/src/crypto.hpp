// Random values, SHA-256 and Base64 (OpenSSL underneath).
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace vq::svc {

// Bytes from the operating system's generator; throws when it fails.
std::string randomBytes(std::size_t n);
// A long random token: 32 random bytes as URL-safe Base64 without padding.
std::string newToken();
// A short random id with a prefix, for rows (not secrets): prefix + 24 hex digits.
std::string newId(std::string_view prefix);
// Uniform random number of exactly `digits` decimal digits (leading zeros allowed).
std::string randomDigits(int digits);

std::string sha256Hex(std::string_view data);
std::string toHex(std::string_view bytes);
std::string base64(std::string_view bytes);
// Constant-time comparison of two equally long texts.
bool sameText(std::string_view a, std::string_view b);

}  // namespace vq::svc

namespace vq::svc {
// SHA-256 of a file read in pieces; empty when it cannot be read.
std::string sha256File(const std::string& path);
}  // namespace vq::svc
