// Entry point: the platform of this system, the built-in files, then the launcher.
#include <optional>
#include <string_view>

#include "assets.hpp"
#include "platform.hpp"
#include "run.hpp"

int main(int argc, char** argv) {
    auto p = vq::makeSystemPlatform();
    vq::AssetLookup assets = [](std::string_view name) -> std::optional<std::string_view> {
        for (const auto& a : vq::assets::builtin())
            if (name == a.name) return a.bytes();
        return std::nullopt;
    };
    p->exitProcess(vq::launcherMain(*p, vq::commandLineArgs(argc, argv), assets));
}
