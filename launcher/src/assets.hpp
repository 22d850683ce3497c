// Files built into the program image (the page, its language-list style sheet, the icon).
#pragma once
#include <cstddef>
#include <string_view>
#include <vector>

namespace vq::assets {

struct Asset {
    const char* name;
    const unsigned char* data;
    std::size_t size;
    std::string_view bytes() const { return {reinterpret_cast<const char*>(data), size}; }
};

const std::vector<Asset>& builtin();

}  // namespace vq::assets
