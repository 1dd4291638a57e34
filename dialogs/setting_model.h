#pragma once
// The arithmetic and text rules of the baseline setting dialog, without Qt:
// how fields read as numbers, how readings average into a baseline, how limits
// follow from it by a percentage or by gaps, the custom-order text, and the
// readings list with its counter. The widget keeps only controls.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/channel_state.h"

namespace veltra::setting {

// ---- fields ------------------------------------------------------------------------

// The field's leading decimal integer as the C library reads it (blanks, an
// optional sign, digits), 0 when there is none; beyond the int range it stops
// at the range's end.
std::int32_t leadingInteger(std::string_view text);
// The same, cut to its lowest 16 bits (the width of every numeric field here).
std::uint16_t fieldValue(std::string_view text);
// The field's leading decimal number (sign, digits, point, exponent), 0 when
// there is none or it is not finite.
double leadingNumber(std::string_view text);
// Whether the field holds one decimal number and nothing else: blanks and tabs
// around it are allowed, and a number that reads as zero must begin with the
// digit 0 ("-0", ".0" and "" are refused).
bool holdsNumber(std::string_view text);
// "%g" of the threshold in percent; a stored value that is not a number shows 0.
std::string pearsonPercentText(double pearsonThres);

// ---- limits ------------------------------------------------------------------------

struct Limits {
    ChannelValues high{};
    ChannelValues low{};
    bool operator==(const Limits&) const = default;
};

// The dialog's rule: R -/+ R * P / 100 in extended precision, the limit
// truncated toward zero, its lowest 16 bits kept. (The one-key setting
// truncates the difference instead: one_key_setting.h.)
Limits percentageLimits(const ChannelValues& reference, std::uint16_t percent);
// R - lowGap and R + highGap modulo 65536.
Limits gapLimits(const ChannelValues& reference, std::uint16_t lowGap, std::uint16_t highGap);
// One channel by gaps; the others keep their limits.
void applyGapToChannel(Limits& limits, const ChannelValues& reference, int channel,
                       std::uint16_t lowGap, std::uint16_t highGap);

// ---- custom order text ---------------------------------------------------------------

// 32 groups "%02d" joined by ",". An entry above 99 shows as 99 so that the
// field keeps its two digits a group (the check on OK refuses both alike).
std::string orderText(const ChannelBytes& order);

struct ParsedOrder {
    ChannelBytes entries{};
    // Display positions whose entry is above 31, in order.
    std::vector<int> invalidPositions;
    bool valid() const { return invalidPositions.empty(); }
};
// The field's digits in groups of two, as the masked field keeps them: missing
// digits read as 0, digits past the 64th are not part of the field.
ParsedOrder parseOrderText(std::string_view text);

// ---- readings ------------------------------------------------------------------------

struct Reading {
    int label = 0;  // the reading counter at the Read, or the saved position
    bool checked = true;
    ChannelValues values{};
    bool operator==(const Reading&) const = default;
};

// The readings list, newest on top, and the counter that labels each Read.
class Readings {
public:
    // Inserts a checked row at the top labelled with the counter; counts on.
    void addReading(const ChannelValues& values);
    // Inserts a row at the top as it stands (Load); the counter stays.
    void insertTop(const Reading& reading);
    void clear() { rows_.clear(); }
    void setChecked(std::size_t row, bool checked);

    const std::vector<Reading>& rows() const { return rows_; }
    bool empty() const { return rows_.empty(); }
    int counter() const { return counter_; }

private:
    std::vector<Reading> rows_;  // top first
    int counter_ = 0;
};

// Per channel, the mean of the checked rows, truncated toward zero; nothing
// when no row is checked (an empty list included).
std::optional<ChannelValues> averageOfChecked(const std::vector<Reading>& rows);

// ---- Get Baseline ----------------------------------------------------------------------

struct ThresholdMethod {
    bool percentage = false;  // false: gaps
    std::uint16_t percent = 0;
    std::uint16_t lowGap = 0;
    std::uint16_t highGap = 0;
};

enum class BaselineOutcome {
    Averaged,       // the checked readings gave the reference
    KeptReference,  // no readings: the reference stays, the limits are recomputed
    NoneChecked,    // readings but none checked: nothing changes
};

struct BaselineResult {
    BaselineOutcome outcome = BaselineOutcome::KeptReference;
    ChannelValues reference{};
    Limits limits{};
};

// Reference from the checked readings (or the current one when the list is
// empty), then the limits by the method. With rows but none checked the
// reference and limits returned are the current ones.
BaselineResult getBaseline(const std::vector<Reading>& rows, const ChannelValues& reference,
                           const Limits& current, const ThresholdMethod& method);

}  // namespace veltra::setting
