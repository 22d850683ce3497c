// Everything the launcher asks of the operating system. Core code takes a Platform&;
// tests pass a scripted fake.
#pragma once

namespace vq {

class Platform {
public:
    virtual ~Platform() = default;
};

}  // namespace vq
