#include <cstdio>
#include <cstring>
#include <string>

#include "assets.hpp"
#include "http_server.hpp"
#include "version.hpp"

#include <fstream>
#include <sstream>

int main(int argc, char** argv) {
    std::string html;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("%s\n", vq::kLauncherVersion);
            return 0;
        }
        if (std::strcmp(argv[i], "--html") == 0 && i + 1 < argc) html = argv[++i];
    }
    std::string err;
    auto l = vq::http::listen("127.0.0.1", vq::kPort, err);
    if (!l) {
        std::fprintf(stderr, "%s\n", err.c_str());
        return 1;
    }
    std::printf("serving on http://localhost:%d\n", vq::kPort);
    std::fflush(stdout);
    l->serve([&](const vq::http::Request&) {
        vq::http::Response r;
        if (!html.empty()) {
            std::ifstream f(html, std::ios::binary);
            std::stringstream ss;
            ss << f.rdbuf();
            r.body = ss.str();
        } else
        for (const auto& a : vq::assets::builtin())
            if (std::string(a.name) == vq::kPageName) r.body = std::string(a.bytes());
        r.set("Content-Type", "text/html; charset=utf-8");
        return r;
    });
}
