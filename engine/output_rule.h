#pragma once
// How the buzzer and the two lamps follow the number of failing heads, by the
// enable and invert flags of the configuration.

#include <cstdint>

#include "device/device_records.h"

namespace veltra {

// f as one byte when enabled and not inverted; 1 if f == 0 else 0 when inverted;
// 0 when the output is disabled.
constexpr std::uint8_t followFailures(bool enabled, bool inverted, int failHeadCount) {
    if (!enabled) return 0;
    const auto f = static_cast<std::uint8_t>(failHeadCount);
    const std::uint8_t none = failHeadCount == 0 ? 1 : 0;
    return inverted ? none : f;
}

constexpr std::uint8_t buzzerOutput(std::uint8_t flags, int failHeadCount) {
    return followFailures(flags & BUZZERENABLE, flags & BUZZERINVERT, failHeadCount);
}
constexpr std::uint8_t failLampOutput(std::uint8_t flags, int failHeadCount) {
    return followFailures(flags & LEDENABLE, flags & LEDINVERT, failHeadCount);
}
// The pass lamp is the fail lamp's opposite: inverting swaps them.
constexpr std::uint8_t passLampOutput(std::uint8_t flags, int failHeadCount) {
    return followFailures(flags & LEDENABLE, !(flags & LEDINVERT), failHeadCount);
}

}  // namespace veltra
