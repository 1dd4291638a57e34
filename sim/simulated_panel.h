#pragma once
// One test head's panel as the tester measures it: a baseline per channel plus a
// little deterministic noise, channels forced to a fixed value (a short, an open,
// a dead channel), and a stall switch under which the whole head reads 0.
// Not thread-safe on its own; the tester guards its panels.

#include <array>
#include <cstdint>
#include <optional>

#include "device/usb_channel.h"

namespace veltra::sim {

class SimulatedPanel {
public:
    static constexpr int kDefaultNoise = 6;

    SimulatedPanel() = default;
    SimulatedPanel(const RawValues& baseline, std::uint64_t seed,
                   int noiseAmplitude = kDefaultNoise);

    const RawValues& baseline() const { return baseline_; }
    void setBaseline(const RawValues& values) { baseline_ = values; }

    // Each reading adds a value in [-amplitude, +amplitude] per channel; 0 = none.
    int noiseAmplitude() const { return noise_; }
    void setNoiseAmplitude(int amplitude);
    void seed(std::uint64_t value) { state_ = value; }

    // Channel 0..31; throws std::out_of_range otherwise.
    void setOverride(int channel, std::uint16_t value);
    void clearOverride(int channel);
    void clearOverrides();
    std::optional<std::uint16_t> overrideAt(int channel) const;

    bool stalled() const { return stalled_; }
    void setStalled(bool on) { stalled_ = on; }

    // One measurement of the 32 channels; advances the noise.
    RawValues read();

private:
    std::uint64_t next();

    RawValues baseline_{};
    std::array<std::optional<std::uint16_t>, kChannels> overrides_{};
    int noise_ = kDefaultNoise;
    std::uint64_t state_ = 0;
    bool stalled_ = false;
};

}  // namespace veltra::sim
