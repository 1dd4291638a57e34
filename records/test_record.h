#pragma once
// One test record: a head's verdict at one moment, with what it was judged
// from (the 32 raw values, the channels out of their limits, the Pearson
// coefficient) and a fingerprint of the set-up that judged it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/channel_state.h"
#include "engine/head_judgement.h"
#include "engine/judged_cycle.h"

namespace veltra {

struct TesterIdentity {
    std::string serialNumber;
    std::string deviceType;
    bool operator==(const TesterIdentity&) const = default;
};

struct TestRecord {
    std::int64_t timeMs = 0;  // UTC, milliseconds since 1970-01-01
    // Shared: a record is copied on the acquisition thread, where a string of
    // its own would cost an allocation per record.
    std::shared_ptr<const TesterIdentity> tester;
    int row = 0;
    int col = 0;
    HeadVerdict verdict = HeadVerdict::NoData;
    // Bit ch set: open channel ch read above THRESHOLD_HIGH (below THRESHOLD_LOW).
    std::uint32_t above = 0;
    std::uint32_t below = 0;
    // With the head's Pearson test on only.
    std::optional<double> pearson;
    // The judged reading; none for NO DATA (nothing was read).
    std::optional<ChannelValues> raw;
    std::uint64_t setup = 0;  // SetupFingerprint of the head
};

// Same content (the tester compared by value).
bool SameRecord(const TestRecord& a, const TestRecord& b);

// "PASS", "FAIL", "LOAD", "NODATA"; and back (nothing for another text).
const char* VerdictText(HeadVerdict verdict);
std::optional<HeadVerdict> VerdictFromText(std::string_view text);

// FNV-1a (64 bit) over REFERENCE, THRESHOLD_HIGH, THRESHOLD_LOW (32 values each,
// 16-bit little-endian), MASK (32 bytes), PEARSONEN (1 byte) and PEARSONTHRES
// (8 bytes, IEEE 754 little-endian), in that order.
std::uint64_t SetupFingerprint(const BoardRecord& head);

// Channel bit masks of the open channels above / below their limits.
std::uint32_t ChannelsAbove(const BoardRecord& head);
std::uint32_t ChannelsBelow(const BoardRecord& head);

TestRecord MakeTestRecord(const JudgedHead& head, std::int64_t timeMs,
                          std::shared_ptr<const TesterIdentity> tester);

}  // namespace veltra
