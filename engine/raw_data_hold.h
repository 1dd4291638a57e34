#pragma once
// While a hold is taken the acquisition keeps the grid's raw values: its
// readings are neither stored nor checked for a stall. Work that switches
// expansion boards itself (the one-key setting) takes one, so that a board it
// selects or releases between the acquisition's own selection and reading can
// neither put another head's values into a head nor, read as all zeros,
// restart the tester.
//
// The epoch moves whenever a hold is taken or given back: a reading that began
// before a change of epoch may have been disturbed, even when no hold is left
// by the time it ends.

#include <atomic>
#include <cstdint>

namespace veltra {

class RawDataHold {
public:
    class Guard {
    public:
        explicit Guard(RawDataHold& hold) : hold_(&hold) { hold_->take(); }
        ~Guard() {
            if (hold_) hold_->give();
        }
        Guard(Guard&& other) noexcept : hold_(other.hold_) { other.hold_ = nullptr; }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        Guard& operator=(Guard&&) = delete;

    private:
        RawDataHold* hold_;
    };

    [[nodiscard]] Guard hold() { return Guard(*this); }
    bool held() const { return holders_.load() > 0; }
    std::uint64_t epoch() const { return epoch_.load(); }

private:
    void take() {
        holders_.fetch_add(1);
        epoch_.fetch_add(1);
    }
    void give() {
        epoch_.fetch_add(1);
        holders_.fetch_sub(1);
    }

    std::atomic<int> holders_{0};
    std::atomic<std::uint64_t> epoch_{0};
};

}  // namespace veltra
