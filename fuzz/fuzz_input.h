#pragma once
// The fuzz input as one stream read front to back by whoever needs a decision:
// the harness for its next operation, the fuzz tester for its next answer. When
// the stream is used up every read gives the caller's fallback, so a short input
// still runs to the end with a tester that then behaves.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>

namespace veltra::fuzz {

class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data, size) {}

    bool exhausted() const;
    std::uint8_t byte(std::uint8_t fallback = 0);
    // Copies up to out.size() bytes; returns how many there were.
    std::size_t bytes(std::span<std::uint8_t> out);

private:
    mutable std::mutex mutex_;  // the harness and a session's worker both read
    std::span<const std::uint8_t> data_;
    std::size_t position_ = 0;
};

}  // namespace veltra::fuzz
