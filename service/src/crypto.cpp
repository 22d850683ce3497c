/*
 * Makes random values and digests with OpenSSL. Tokens, ids and digits draw on randomBytes, so a
 * generator failure reaches their callers as an exception. Both SHA-256 functions end in toHex and
 * give 64 lowercase digits, but sha256Hex throws on failure while sha256File signals it with an
 * empty string.
 */
#include "crypto.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>

namespace vq::svc {

std::string randomBytes(std::size_t n) {
    std::string out(n, '\0');
    if (n && RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(n)) != 1)
        throw std::runtime_error("random generator failed");
    return out;
}

std::string newToken() {
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string raw = randomBytes(32), out;
    // 32 bytes -> 43 characters: 6 bits at a time.
    unsigned bits = 0, acc = 0;
    for (unsigned char c : raw) {
        // Used bits are not cleared: they drift off the top of the unsigned value, and the mask
        // below picks out the 6 wanted.
        acc = (acc << 8) | c;
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            out.push_back(alphabet[(acc >> bits) & 63]);
        }
    }
    // 256 bits make 42 groups of 6 with 4 left over, so the 43rd character holds those 4 bits
    // followed by two zeros.
    if (bits) out.push_back(alphabet[(acc << (6 - bits)) & 63]);
    return out;
}

std::string newId(std::string_view prefix) { return std::string(prefix) + toHex(randomBytes(12)); }

std::string randomDigits(int digits) {
    std::string out;
    while (static_cast<int>(out.size()) < digits) {
        // Reject bytes >= 250 so every digit is equally likely.
        unsigned char b = static_cast<unsigned char>(randomBytes(1)[0]);
        // 0 to 249 holds each last digit 25 times; 250 to 255 would favour 0 to 5, so they are
        // drawn again.
        if (b < 250) out.push_back(static_cast<char>('0' + b % 10));
    }
    return out;
}

std::string toHex(std::string_view bytes) {
    static const char* hex = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        out.push_back(hex[c >> 4]);
        out.push_back(hex[c & 15]);
    }
    return out;
}

std::string sha256Hex(std::string_view data) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_Digest(data.data(), data.size(), md, &len, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("sha256 failed");
    return toHex(std::string_view(reinterpret_cast<const char*>(md), len));
}

std::string base64(std::string_view bytes) {
    // The extra byte is for the NUL that EVP_EncodeBlock appends: 5 input bytes need 8 characters,
    // so 9 are reserved and the resize drops the last.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

bool sameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace vq::svc

#include <fstream>
#include <memory>

namespace vq::svc {

std::string sha256File(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return "";
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) return "";
    std::string buf(1 << 20, '\0');
    while (f) {
        f.read(buf.data(), static_cast<std::streamsize>(buf.size()));
        // The final read usually falls short and ends the loop, yet gcount still reports its
        // bytes, which must be hashed.
        if (f.gcount() > 0) EVP_DigestUpdate(ctx.get(), buf.data(), static_cast<std::size_t>(f.gcount()));
    }
    // Reaching the end of the file sets eof and fail but not bad, so only a real read error
    // returns here.
    if (f.bad()) return "";
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_DigestFinal_ex(ctx.get(), md, &len) != 1) return "";
    return toHex(std::string_view(reinterpret_cast<const char*>(md), len));
}

}  // namespace vq::svc
