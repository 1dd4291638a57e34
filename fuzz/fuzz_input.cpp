/*
 * Reads bytes from the buffer in order under a mutex, advancing one shared position.
 */
#include "fuzz/fuzz_input.h"

#include <algorithm>

namespace veltra::fuzz {

bool FuzzInput::exhausted() const {
    std::lock_guard lock(mutex_);
    return position_ >= data_.size();
}

std::uint8_t FuzzInput::byte(std::uint8_t fallback) {
    std::lock_guard lock(mutex_);
    // Past the end, returns the caller's fallback without moving the position.
    if (position_ >= data_.size()) return fallback;
    return data_[position_++];
}

std::size_t FuzzInput::bytes(std::span<std::uint8_t> out) {
    std::lock_guard lock(mutex_);
    // Copies at most the bytes left, so an exhausted input copies nothing and returns 0.
    const std::size_t n = std::min(out.size(), data_.size() - position_);
    std::copy_n(data_.begin() + static_cast<std::ptrdiff_t>(position_), n, out.begin());
    position_ += n;
    return n;
}

}  // namespace veltra::fuzz
