#include "model/RC4.h"

#include <utility>

#include "platform/TRVInternalInconsistency.h"

namespace orv {

RC4::RC4(std::span<const std::uint8_t> key) {
    if (key.empty() || key.size() > state_.size())
        raiseInternalInconsistency("RC4.cpp: a key has 1 to 256 bytes");
    for (std::size_t n = 0; n < state_.size(); ++n)
        state_[n] = static_cast<std::uint8_t>(n);
    std::uint8_t j = 0;
    for (std::size_t n = 0; n < state_.size(); ++n) {
        j = static_cast<std::uint8_t>(j + state_[n] + key[n % key.size()]);
        std::swap(state_[n], state_[j]);
    }
}

std::uint8_t RC4::next() {
    ++i_;
    j_ = static_cast<std::uint8_t>(j_ + state_[i_]);
    std::swap(state_[i_], state_[j_]);
    return state_[static_cast<std::uint8_t>(state_[i_] + state_[j_])];
}

void RC4::apply(std::span<std::uint8_t> data) {
    for (std::uint8_t& byte : data)
        byte ^= next();
}

void RC4::discard(std::size_t count) {
    while (count-- > 0)
        next();
}

}  // namespace orv
