/*
 * Converts result cells on demand and shares a bounded set of connections. lease reuses an idle
 * connection, opens one while open_ is below max_, or waits. giveBack, run when a Lease ends,
 * returns the connection and wakes one waiter. open_ counts idle and leased connections alike.
 */
#include "db.hpp"

#include <cstdlib>

namespace vq::svc {

const std::string& Rows::text(std::size_t r, std::size_t c) const {
    static const std::string empty;
    const auto& cell = cells_[r * cols_ + c];
    return cell ? *cell : empty;
}

std::int64_t Rows::integer(std::size_t r, std::size_t c) const {
    const auto& cell = cells_[r * cols_ + c];
    return cell ? std::strtoll(cell->c_str(), nullptr, 10) : 0;
}

double Rows::real(std::size_t r, std::size_t c) const {
    const auto& cell = cells_[r * cols_ + c];
    return cell ? std::strtod(cell->c_str(), nullptr) : 0;
}

Database::Lease Database::lease() {
    std::unique_lock lk(mu_);
    for (;;) {
        if (!idle_.empty()) {
            auto c = std::move(idle_.back());
            idle_.pop_back();
            return Lease(*this, std::move(c));
        }
        if (open_ < max_) {
            ++open_;
            // The slot is already counted, so connecting can run unlocked without passing max_; a
            // failure gives the slot back.
            lk.unlock();
            try {
                return Lease(*this, factory_());
            } catch (...) {
                lk.lock();
                --open_;
                cv_.notify_one();
                throw;
            }
        }
        cv_.wait(lk);
    }
}

Dialect Database::dialect() { return lease()->dialect(); }

void Database::giveBack(std::unique_ptr<Conn> c) {
    std::lock_guard lk(mu_);
    // A lost connection is not kept, and its slot becomes free.
    if (c && c->healthy()) idle_.push_back(std::move(c));
    else --open_;
    cv_.notify_one();
}

}  // namespace vq::svc
