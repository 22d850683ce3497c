// The update task's progress, shared with the status route under its own lock.
#pragma once
#include <mutex>
#include <string>

namespace vq {

struct UpdSnapshot {
    std::string state = "idle", version, error;
};

class UpdState {
public:
    void set(std::string state, std::string version, std::string error) {
        std::lock_guard<std::mutex> g(m_);
        s_ = {std::move(state), std::move(version), std::move(error)};
    }
    UpdSnapshot snap() const {
        std::lock_guard<std::mutex> g(m_);
        return s_;
    }

private:
    mutable std::mutex m_;
    UpdSnapshot s_;
};

}  // namespace vq
