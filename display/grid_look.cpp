/*
 * Derives the colours and texts the grid shows for a channel or head from a BoardRecord: bar top,
 * difference text and label colours by comparing the raw value with the two limits, the formatted
 * raw, difference, label and Pearson texts, and the look of each verdict box. It also gives the
 * 16-bit gradient interpolation twice: as a direct formula per step and as a stepper that adds a
 * fixed increment per step instead of dividing, both yielding the same colours.
 */
#include "display/grid_look.h"

#include <cstdio>

namespace veltra {

namespace {

// Weighted mean of the two ends on 16 bits, then the high byte; e.g. from 0xF000, to 0xFF00, pos
// 1, len 2 gives (0xF000 + 0xFF00) / 2 = 0xF780, so 0xF7. The 64-bit product keeps component times
// len from overflowing.
std::uint8_t mix(std::uint16_t from, std::uint16_t to, int pos, int len) {
    const std::int64_t v = (std::int64_t{from} * (len - pos) + std::int64_t{to} * pos) / len;
    return static_cast<std::uint8_t>(v >> 8);
}

std::size_t at(int ch) { return static_cast<std::size_t>(ch); }

}  // namespace

Rgb GradientColor(Rgb16 from, Rgb16 to, int pos, int len) {
    // A zero or negative length would divide by zero, so it yields the from colour unchanged.
    if (len <= 0)
        return {static_cast<std::uint8_t>(from.r >> 8), static_cast<std::uint8_t>(from.g >> 8),
                static_cast<std::uint8_t>(from.b >> 8)};
    return {mix(from.r, to.r, pos, len), mix(from.g, to.g, pos, len), mix(from.b, to.b, pos, len)};
}

GradientStepper::GradientStepper(Rgb16 from, Rgb16 to, int start, int len)
    : len_(len > 0 ? len : 1) {
    const std::int64_t a[3] = {from.r, from.g, from.b};
    const std::int64_t b[3] = {to.r, to.g, to.b};
    for (int k = 0; k < 3; ++k) {
        if (len <= 0) {  // GradientColor's from colour, every step
            q_[k] = a[k];
            r_[k] = dq_[k] = dr_[k] = 0;
            continue;
        }
        // numerator(pos) = a len + (b - a) pos >= 0; per step it moves by b - a.
        const std::int64_t n = a[k] * len_ + (b[k] - a[k]) * start;
        q_[k] = n / len_;
        r_[k] = n % len_;
        const std::int64_t d = b[k] - a[k];
        // Floor rather than truncation keeps dr_ within [0, len_), so next() needs at most one
        // carry; e.g. d = -5, len 2 gives dq -3, dr 1.
        dq_[k] = d >= 0 ? d / len_ : -((-d + len_ - 1) / len_);  // floor
        dr_[k] = d - dq_[k] * len_;
    }
}

// The excess mark only counts when overd is set; the limits are compared strictly, so a value
// equal to a limit gets the normal colour.
Rgb16 ValueBarTopColor(const BoardRecord& head, int ch, bool overd) {
    if (overd && head.excessMark[at(ch)] != 0) return look::kBarExcess;
    if (head.rawData[at(ch)] > head.THRESHOLD_HIGH[at(ch)]) return look::kBarHigh;
    if (head.rawData[at(ch)] < head.THRESHOLD_LOW[at(ch)]) return look::kBarLow;
    return look::kBarNormal;
}

Rgb DiffTextColor(const BoardRecord& head, int ch) {
    if (head.rawData[at(ch)] > head.THRESHOLD_HIGH[at(ch)]) return {255, 50, 50};
    if (head.rawData[at(ch)] < head.THRESHOLD_LOW[at(ch)]) return {255, 255, 50};
    return {50, 155, 50};
}

Rgb LabelFillColor(const BoardRecord& head, int ch) {
    if (head.rawData[at(ch)] > head.THRESHOLD_HIGH[at(ch)]) return {255, 200, 100};
    if (head.rawData[at(ch)] < head.THRESHOLD_LOW[at(ch)]) return {255, 255, 100};
    return {100, 255, 100};
}

std::string RawText(const BoardRecord& head, int ch) {
    return std::to_string(head.rawData[at(ch)]);
}

std::string DiffText(const BoardRecord& head, int ch) {
    // A signed difference of the two unsigned values.
    return std::to_string(int{head.rawData[at(ch)]} - int{head.REFERENCE[at(ch)]});
}

std::string LabelText(int ch) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d", ch);
    return text;
}

// E.g. r = 0.5 gives 100 r = 50 and the text "50%"; %g drops trailing zeros and keeps at most five
// significant digits.
std::string PearsonText(double r) {
    char text[64];
    std::snprintf(text, sizeof text, "%02.5g%%", 100 * r);
    return text;
}

Rgb PearsonTextColor(const BoardRecord& head) {
    // Equality shows red.
    if (head.PEARSONTHRES < head.pearsonR) return {50, 150, 50};
    return {250, 50, 50};
}

VerdictLook LookOfVerdict(HeadVerdict verdict, Language language) {
    switch (verdict) {
        // Plain grey: the head shows no judgement at all, not even LOAD's.
        case HeadVerdict::NoData:
            return {language == Language::English ? "NO DATA" : "无数据",
                    {255, 255, 255},
                    false,
                    {128, 128, 128}};
        case HeadVerdict::Fail: return {"FAIL", {250, 250, 50}, false, {255, 100, 100}};
        case HeadVerdict::Load: return {"LOAD", {150, 150, 150}, true, look::kHatch};
        // Pass leaves the switch and takes the final return, as does any value outside the four
        // cases.
        case HeadVerdict::Pass: break;
    }
    return {"PASS", {50, 50, 250}, false, {100, 255, 100}};
}

}  // namespace veltra
