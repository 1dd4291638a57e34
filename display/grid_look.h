#pragma once
// Colours and texts of the bar grid, and which of them a channel or head shows.
// Shared by both grid renderers, so they can only differ in how they draw.

#include <cstdint>
#include <string>

#include "device/language.h"
#include "engine/channel_state.h"
#include "engine/head_judgement.h"

namespace veltra {

struct Rgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    bool operator==(const Rgb&) const = default;
};

// Gradient end colours, 16 bits per component as GradientFill takes them.
struct Rgb16 {
    std::uint16_t r = 0;
    std::uint16_t g = 0;
    std::uint16_t b = 0;
    bool operator==(const Rgb16&) const = default;
};

namespace look {
inline constexpr Rgb kWhite{255, 255, 255};
inline constexpr Rgb kNoHeads{100, 100, 100};  // background without heads
inline constexpr Rgb kGridPen{100, 100, 100};
inline constexpr Rgb kHatch{155, 155, 155};
inline constexpr Rgb kUpperZone{255, 200, 200};
inline constexpr Rgb kLowerZone{255, 255, 200};
inline constexpr Rgb kPassBand{200, 255, 200};
inline constexpr Rgb kReference{255, 0, 0};
inline constexpr Rgb kRawText{255, 50, 50};
inline constexpr Rgb kLabelText{50, 50, 150};
inline constexpr Rgb kOverlayText{0, 255, 0};

inline constexpr Rgb16 kGradientWhite{0xFF00, 0xFF00, 0xFF00};
inline constexpr Rgb16 kGradientBlack{0, 0, 0};
inline constexpr Rgb16 kBarExcess{0x0000, 0x8000, 0x0000};
inline constexpr Rgb16 kBarHigh{0xD000, 0x0000, 0x0000};
inline constexpr Rgb16 kBarLow{0xC800, 0xC800, 0x0000};
inline constexpr Rgb16 kBarNormal{0x0000, 0x0000, 0xF000};
}  // namespace look

// Colour of a gradient at step pos of len (pos 0 is the from colour), each
// component interpolated on 16 bits and cut to 8.
Rgb GradientColor(Rgb16 from, Rgb16 to, int pos, int len);

// The colours of GradientColor for pos = start, start + 1, ... without a
// division per step: each component's numerator from * (len - pos) + to * pos
// is carried as quotient and remainder of len.
class GradientStepper {
public:
    GradientStepper(Rgb16 from, Rgb16 to, int start, int len);
    Rgb color() const {
        return {static_cast<std::uint8_t>(q_[0] >> 8), static_cast<std::uint8_t>(q_[1] >> 8),
                static_cast<std::uint8_t>(q_[2] >> 8)};
    }
    void next() {
        for (int k = 0; k < 3; ++k) {
            q_[k] += dq_[k];
            r_[k] += dr_[k];
            if (r_[k] >= len_) {
                r_[k] -= len_;
                ++q_[k];
            }
        }
    }

private:
    std::int64_t len_;
    std::int64_t q_[3];
    std::int64_t r_[3];
    std::int64_t dq_[3];
    std::int64_t dr_[3];
};

// Top colour of an open channel's value bar: the excess colour for a marked
// channel while the excess indication is on, else by the value against the limits.
// The channel shown at display position i, or -1 when the order names no
// channel (an entry above 31 draws nothing rather than index past the arrays).
inline int ChannelAtPosition(const BoardRecord& head, int i) {
    const int ch = head.order[static_cast<std::size_t>(i)];
    return ch < kHeadChannels ? ch : -1;
}

Rgb16 ValueBarTopColor(const BoardRecord& head, int ch, bool overd);

// Colour of an open channel's difference text and label cell.
Rgb DiffTextColor(const BoardRecord& head, int ch);
Rgb LabelFillColor(const BoardRecord& head, int ch);

// The texts: "%d" of the raw value, "%d" of raw - reference, "%02d" of the
// channel, "%02.5g%%" of 100 r.
std::string RawText(const BoardRecord& head, int ch);
std::string DiffText(const BoardRecord& head, int ch);
std::string LabelText(int ch);
std::string PearsonText(double r);
Rgb PearsonTextColor(const BoardRecord& head);

struct VerdictLook {
    const char* text;
    Rgb textColor;
    bool hatched;  // LOAD: hatched instead of a colour fill
    Rgb fill;
};
// The no-data box carries the only verdict text with a language of its own.
VerdictLook LookOfVerdict(HeadVerdict verdict, Language language = Language::English);

}  // namespace veltra
