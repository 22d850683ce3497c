// The per-request context handed to every route handler.
#pragma once
#include "api.hpp"
#include "crypto.hpp"
#include "service.hpp"

namespace vq::svc {

struct Service::Ctx {
    const http::Request& req;
    std::string path;  // after the prefix and its "/"
    std::int64_t now;
    Store& store;
    std::optional<Authed> auth;

    json body() const { return parseObject(req.body); }

    // The first call hashes the bearer token and looks that hash up in the store; later calls in
    // the same request return the kept result. Only the spellings Bearer and bearer are accepted,
    // and a header of 7 characters or fewer counts as having no token.
    const Authed& user() {
        if (auth) return *auth;
        const std::string& h = req.header("authorization");
        std::string token;
        if (h.size() > 7 && (h.compare(0, 7, "Bearer ") == 0 || h.compare(0, 7, "bearer ") == 0))
            token = trimSpace(h.substr(7));
        if (token.empty() || token.size() > 200) refuse(401, "unauthorized", "Please sign in again.");
        auth = store.authed(sha256Hex(token), now);
        if (!auth) refuse(401, "unauthorized", "Please sign in again.");
        return *auth;
    }

    // A body of exactly max bytes still passes.
    void limitBody(std::size_t max, const std::string& what) const {
        if (req.body.size() > max) refuse(413, "too_large", what);
    }
};

}  // namespace vq::svc
