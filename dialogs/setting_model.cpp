/*
 * Turns the dialog's text fields into numbers, derives each channel's high and low limits from a
 * reference by a percentage or by gaps, formats and parses the custom order text, and keeps the
 * readings list. Decimal fields are scanned by numberLength and converted with std::from_chars, so
 * the locale's decimal point never matters. Integer fields go through files::leadingInteger and
 * keep their lowest 16 bits. getBaseline ties the parts together: it turns the checked readings
 * into a new reference when there are any, then picks percentageLimits or gapLimits by the method.
 */
#include "dialogs/setting_model.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "files/leading_integer.h"

namespace veltra::setting {

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Length of the decimal number at the start of text (sign, digits, point,
// exponent), 0 when there is none.
std::size_t numberLength(std::string_view text) {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < text.size() && isDigit(text[i])) ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && isDigit(text[i])) ++i, ++digits;
    }
    // The digit count covers both sides of the point, so a lone sign or point such as "-." or "."
    // yields length 0.
    if (digits == 0) return 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
        // The exponent counts only when a digit follows its optional sign: "2e+" has length 1, and
        // "e+" is left as trailing text.
        if (j < text.size() && isDigit(text[j])) {
            while (j < text.size() && isDigit(text[j])) ++j;
            i = j;
        }
    }
    return i;
}

// Wraps rather than clamps: -1 becomes 65535 and 70000 becomes 4464.
std::uint16_t low16(std::int64_t value) { return static_cast<std::uint16_t>(value & 0xFFFF); }

// Truncation toward zero of a value that fits comfortably in 64 bits.
std::uint16_t truncatedLow16(long double value) { return low16(static_cast<std::int64_t>(value)); }

}  // namespace

std::int32_t leadingInteger(std::string_view text) { return files::leadingInteger(text); }

std::uint16_t fieldValue(std::string_view text) { return low16(leadingInteger(text)); }

double leadingNumber(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isSpace(text[i])) ++i;
    text.remove_prefix(i);
    const std::size_t length = numberLength(text);
    if (length == 0) return 0.0;
    // from_chars takes no '+' and is independent of the locale's decimal point.
    std::string_view number = text.substr(0, length);
    // from_chars refuses a leading '+', so it is dropped first: "+2.5" reads 2.5.
    const bool plus = number.front() == '+';
    if (plus) number.remove_prefix(1);
    double value = 0.0;
    const auto result = std::from_chars(number.data(), number.data() + number.size(), value);
    // An out-of-range text such as "1e999" fails in from_chars and reads as 0 rather than
    // infinity.
    if (result.ec != std::errc{} || !std::isfinite(value)) return 0.0;
    return value;
}

bool holdsNumber(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    text.remove_prefix(i);
    const std::size_t length = numberLength(text);
    if (length == 0) return false;
    double value = 0.0;
    std::string_view number = text.substr(0, length);
    if (number.front() == '+') number.remove_prefix(1);
    const auto result = std::from_chars(number.data(), number.data() + number.size(), value);
    if (result.ec != std::errc{} || !std::isfinite(value)) return false;
    // text.front() is the first character after the blanks, so "0.0" passes while "-0" and ".0"
    // are refused.
    if (value == 0.0 && text.front() != '0') return false;
    // Only spaces and tabs may follow the number: "3 x" is refused.
    for (std::size_t j = length; j < text.size(); ++j) {
        if (text[j] != ' ' && text[j] != '\t') return false;
    }
    return true;
}

std::string pearsonPercentText(double pearsonThres) {
    // NaN would print as "nan", so it shows as 0; 0.95 shows as "95".
    if (std::isnan(pearsonThres)) pearsonThres = 0.0;
    char text[64];
    std::snprintf(text, sizeof text, "%g", pearsonThres * 100.0);
    return text;
}

Limits percentageLimits(const ChannelValues& reference, std::uint16_t percent) {
    Limits limits;
    for (std::size_t ch = 0; ch < reference.size(); ++ch) {
        const long double r = reference[ch];
        // With r=5 and percent=30, d=1.5, so low is 3.5 truncated to 3 and high is 6.5 truncated
        // to 6. With r=100 and percent=300, low is -200, which keeps 65336.
        const long double d = r * percent / 100.0L;
        limits.low[ch] = truncatedLow16(r - d);
        limits.high[ch] = truncatedLow16(r + d);
    }
    return limits;
}

Limits gapLimits(const ChannelValues& reference, std::uint16_t lowGap, std::uint16_t highGap) {
    Limits limits;
    for (std::size_t ch = 0; ch < reference.size(); ++ch) {
        applyGapToChannel(limits, reference, static_cast<int>(ch), lowGap, highGap);
    }
    return limits;
}

void applyGapToChannel(Limits& limits, const ChannelValues& reference, int channel,
                       std::uint16_t lowGap, std::uint16_t highGap) {
    // A channel outside the head leaves every limit as it was.
    if (channel < 0 || channel >= kHeadChannels) return;
    const auto ch = static_cast<std::size_t>(channel);
    // The subtraction is done in int and then wrapped: a reference of 10 with a low gap of 20
    // gives 65526.
    limits.low[ch] = static_cast<std::uint16_t>(reference[ch] - lowGap);
    limits.high[ch] = static_cast<std::uint16_t>(reference[ch] + highGap);
}

std::string orderText(const ChannelBytes& order) {
    std::string text;
    text.reserve(3 * order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (i > 0) text += ',';
        // Each entry takes exactly two digits, so 5 shows as "05".
        const int value = order[i] > 99 ? 99 : order[i];
        text += static_cast<char>('0' + value / 10);
        text += static_cast<char>('0' + value % 10);
    }
    return text;
}

ParsedOrder parseOrderText(std::string_view text) {
    std::string digits;
    for (const char c : text) {
        // Separators are skipped, so "1,2" gives the digits "12": the first entry is 12 and the
        // padding makes every later entry 0.
        if (isDigit(c) && digits.size() < 2 * kHeadChannels) digits += c;
    }
    digits.resize(2 * kHeadChannels, '0');
    ParsedOrder parsed;
    for (std::size_t i = 0; i < parsed.entries.size(); ++i) {
        const int value = (digits[2 * i] - '0') * 10 + (digits[2 * i + 1] - '0');
        parsed.entries[i] = static_cast<std::uint8_t>(value);
        // An entry above the last channel is still stored; only its position is recorded.
        if (value > kHeadChannels - 1) parsed.invalidPositions.push_back(static_cast<int>(i));
    }
    return parsed;
}

void Readings::addReading(const ChannelValues& values) {
    // The label is the counter before it counts on, so the first Read is labelled 0.
    rows_.insert(rows_.begin(), Reading{counter_++, true, values});
}

void Readings::insertTop(const Reading& reading) { rows_.insert(rows_.begin(), reading); }

void Readings::setChecked(std::size_t row, bool checked) {
    if (row < rows_.size()) rows_[row].checked = checked;
}

std::optional<ChannelValues> averageOfChecked(const std::vector<Reading>& rows) {
    std::array<std::uint64_t, kHeadChannels> sums{};
    std::uint64_t count = 0;
    for (const Reading& row : rows) {
        if (!row.checked) continue;
        ++count;
        // Sums are kept in 64 bits so that many 16-bit readings cannot overflow.
        for (std::size_t ch = 0; ch < sums.size(); ++ch) sums[ch] += row.values[ch];
    }
    if (count == 0) return std::nullopt;
    ChannelValues average{};
    for (std::size_t ch = 0; ch < sums.size(); ++ch) {
        // Integer division truncates: readings of 3 and 4 average to 3.
        average[ch] = static_cast<std::uint16_t>(sums[ch] / count);
    }
    return average;
}

BaselineResult getBaseline(const std::vector<Reading>& rows, const ChannelValues& reference,
                           const Limits& current, const ThresholdMethod& method) {
    BaselineResult result;
    result.reference = reference;
    // With an empty list the passed reference stays and the outcome keeps its default,
    // KeptReference.
    if (!rows.empty()) {
        const auto average = averageOfChecked(rows);
        if (!average) {
            result.outcome = BaselineOutcome::NoneChecked;
            // With no row checked the current limits return unchanged, and the method is not
            // applied.
            result.limits = current;
            return result;
        }
        result.outcome = BaselineOutcome::Averaged;
        result.reference = *average;
    }
    result.limits = method.percentage ? percentageLimits(result.reference, method.percent)
                                      : gapLimits(result.reference, method.lowGap, method.highGap);
    return result;
}

}  // namespace veltra::setting
