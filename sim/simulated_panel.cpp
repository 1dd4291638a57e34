/*
 * Models one head's panel: each read() gives 32 channel values as the baseline plus seeded noise,
 * unless a channel has an override or the head is stalled. Overrides and the noise amplitude
 * persist across reads, and only read() moves the splitmix64 state, so a given seed and the same
 * call sequence always give the same readings.
 */
#include "sim/simulated_panel.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace veltra::sim {

namespace {

// Turns a channel number into an array index; anything outside 0..kChannels-1 throws instead of
// touching the override array.
std::size_t checkedChannel(int channel) {
    if (channel < 0 || channel >= kChannels) {
        throw std::out_of_range("no channel " + std::to_string(channel));
    }
    return static_cast<std::size_t>(channel);
}

}  // namespace

SimulatedPanel::SimulatedPanel(const RawValues& baseline, std::uint64_t seed, int noiseAmplitude)
    : baseline_(baseline), state_(seed) {
    setNoiseAmplitude(noiseAmplitude);
}

// Clamped to 0..0xFFFF, so 2 * noise_ + 1 in read() stays positive and fits an int; a negative
// amplitude becomes no noise.
void SimulatedPanel::setNoiseAmplitude(int amplitude) { noise_ = std::clamp(amplitude, 0, 0xFFFF); }

void SimulatedPanel::setOverride(int channel, std::uint16_t value) {
    overrides_[checkedChannel(channel)] = value;
}

void SimulatedPanel::clearOverride(int channel) { overrides_[checkedChannel(channel)].reset(); }

void SimulatedPanel::clearOverrides() { overrides_.fill(std::nullopt); }

std::optional<std::uint16_t> SimulatedPanel::overrideAt(int channel) const {
    return overrides_[checkedChannel(channel)];
}

// splitmix64: cheap, seedable, and the same sequence on every platform.
std::uint64_t SimulatedPanel::next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

RawValues SimulatedPanel::read() {
    RawValues out{};
    // A stalled head reads all zeros and draws no noise, so the sequence resumes unchanged once
    // the stall is lifted.
    if (stalled_) return out;
    const auto span = static_cast<std::uint64_t>(2 * noise_ + 1);
    for (std::size_t c = 0; c < out.size(); ++c) {
        // With amplitude 6 the span is 13, so next() % 13 of 0 gives -6 and 12 gives +6; noise is
        // drawn even for overridden channels, so setting an override does not shift the other
        // channels' sequence.
        const long noise = noise_ ? static_cast<long>(next() % span) - noise_ : 0;
        const long value = overrides_[c] ? static_cast<long>(*overrides_[c])
                                         : std::clamp<long>(baseline_[c] + noise, 0, 0xFFFF);
        out[c] = static_cast<std::uint16_t>(value);
    }
    return out;
}

}  // namespace veltra::sim
