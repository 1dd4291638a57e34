/*
 * Switches the tester between the one-to-one and one-to-N families by writing its device type, a
 * default config and, for one-to-N, one mapping entry per head, then reading the type text back.
 * Each write step takes a SentCheck of the unsent-report count before it, and failed turns an
 * unanswered step or a report that did not go out into the Result's outcome and failed step. The
 * orders differ: one-to-one checks the read-back before writing its defaults, while one-to-N
 * writes defaults and entries first and checks last. progressText rebuilds from a Result which
 * steps were done and which were not.
 */
#include "tools/recover/recovery_switch.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "device/command_transfers.h"

namespace veltra::recover {

namespace {

constexpr std::uint16_t kViewMax = 2000;
constexpr std::uint16_t kPercentage = 10;
constexpr std::uint16_t kGap = 100;

bool oneToOne(int heads) { return heads <= kMinHeads; }

}  // namespace

const char* expectedType(int heads) { return oneToOne(heads) ? kOneToOneType : kOneToNType; }

std::array<std::uint8_t, 16> typeBytes(int heads) {
    std::array<std::uint8_t, 16> bytes{};
    const char* text = expectedType(heads);
    // At most 16 bytes are copied and the rest stay zero; a text of 16 characters or more has no
    // zero byte after it.
    std::memcpy(bytes.data(), text, std::min<std::size_t>(std::strlen(text), bytes.size()));
    return bytes;
}

void applyDefaults(ConfigRecord& config, int heads) {
    config.setViewDataRangeMax(kViewMax);
    config.setViewDataRangeMin(0);
    config.setType(1);
    config.setPercentage(kPercentage);
    config.setAllowedThresHigh(kGap);
    config.setAllowedThresLow(kGap);
    config.setGuiOverd(0);
    config.setExpandBoardNum(1);
    config.setExpandBoardAddress(0, kFirstBoardAddress);
    for (std::size_t i = 1; i < 8; ++i) config.setExpandBoardAddress(i, 0);
    // One-to-one stores 0 columns and 0 rows; one-to-N stores the head count as columns in one
    // row, for example 4 heads give 4 columns and row 1.
    config.setExpandBoardCol(static_cast<std::uint8_t>(oneToOne(heads) ? 0 : heads));
    config.setExpandBoardRow(oneToOne(heads) ? 0 : 1);
}

MappingEntry oneRowEntry(int k) {
    // Row 0, column k, then k / 8 and k % 8: for k = 10 the entry is {0, 10, 1, 2}.
    return {0, static_cast<std::uint8_t>(k), static_cast<std::uint8_t>(k / 8),
            static_cast<std::uint8_t>(k % 8)};
}

std::optional<std::string> ReadTypeText(CUSBChannel& device) {
    const std::optional<RegisterBytes> reg = ReadRegisterCommand(device, kRegIdentity);
    if (!reg) return std::nullopt;
    std::string text;
    // The type text is bytes 48 to 63 of the identity register, up to the first zero byte.
    for (std::size_t i = 48; i < 64 && (*reg)[i] != 0; ++i) text.push_back(char((*reg)[i]));
    return text;
}

namespace {

// The tester acknowledges no write: a write into an unplugged tester shows
// only as a report that did not go out.
class SentCheck {
public:
    explicit SentCheck(const CUSBChannel& device)
        : device_(device), unsent_(device.unsentReports()) {}
    bool allSent() const { return device_.unsentReports() == unsent_; }

private:
    const CUSBChannel& device_;
    std::uint64_t unsent_;
};

// A step whose read went unanswered or whose writes did not all go out.
bool failed(Result& result, bool answered, const SentCheck& sent, const char* step) {
    if (answered && sent.allSent()) return false;
    // An answered step with an unsent report is NotSent; an unanswered step is NoAnswer, whatever
    // was sent.
    result.outcome = answered ? Outcome::NotSent : Outcome::NoAnswer;
    result.failedStep = step;
    return true;
}

// The read-back check: exactly the text written, case included.
void check(CUSBChannel& device, int heads, Result& result) {
    const std::optional<std::string> text = ReadTypeText(device);
    if (!text) {
        result.outcome = Outcome::NoAnswer;
        result.failedStep = "read-back";
        return;
    }
    result.readBack = *text;
    // A different text, case included, gives NotTaken and keeps the text read in readBack.
    result.outcome = *text == expectedType(heads) ? Outcome::Switched : Outcome::NotTaken;
}

bool writeType(CUSBChannel& device, int heads, Result& result) {
    const SentCheck sent(device);
    // The bool WriteDeviceType returns counts as the step's answer.
    if (failed(result, device.WriteDeviceType(typeBytes(heads)), sent, "device type")) {
        return false;
    }
    result.typeWritten = true;
    return true;
}

bool writeDefaults(CUSBChannel& device, int heads, Result& result) {
    const SentCheck sent(device);
    const bool answered =
        device.EditConfig([heads](ConfigRecord& config) { applyDefaults(config, heads); });
    if (failed(result, answered, sent, "defaults")) return false;
    result.defaultsWritten = true;
    return true;
}

Result switchToOneToOne(CUSBChannel& device) {
    Result result;
    if (!writeType(device, 1, result)) return result;
    check(device, 1, result);
    // Defaults are written only after the tester reports the one-to-one type.
    if (result.outcome != Outcome::Switched) return result;
    // The layout has no rows: no mapping entry is written.
    writeDefaults(device, 1, result);
    return result;
}

Result switchToOneToN(CUSBChannel& device, int heads, WorkProgress& progress) {
    Result result;
    if (!writeType(device, heads, result)) return result;
    if (!writeDefaults(device, heads, result)) return result;
    progress.progressRange(heads);
    for (int k = 0; k < heads; ++k) {
        // The stop is checked before each entry, so a stopped switch leaves exactly entriesWritten
        // entries written.
        if (progress.stopRequested()) {
            result.outcome = Outcome::Stopped;
            return result;
        }
        // Each entry is written between two pauses of kEntryPause.
        device.pacer().pause(kEntryPause);
        const SentCheck sent(device);
        const std::string step = "mapping entry " + std::to_string(k);
        if (failed(result, device.SetMappingEntry(k, oneRowEntry(k)), sent, step.c_str())) {
            return result;
        }
        ++result.entriesWritten;
        device.pacer().pause(kEntryPause);
        progress.progressStep();
    }
    // The read-back comes only after every entry went out.
    check(device, heads, result);
    return result;
}

std::string entries(int from, int to) {
    if (from == to) return "mapping entry " + std::to_string(from);
    return "mapping entries " + std::to_string(from) + ".." + std::to_string(to);
}

}  // namespace

Result Switch(CUSBChannel& device, int heads, WorkProgress& progress) {
    // A head count outside kMinHeads to kMaxHeads is moved to the nearer limit.
    heads = std::clamp(heads, kMinHeads, kMaxHeads);
    return oneToOne(heads) ? switchToOneToOne(device) : switchToOneToN(device, heads, progress);
}

std::string progressText(const Result& r, int heads) {
    const bool oneToN = !oneToOne(heads);
    const std::string defaults =
        oneToN ? "the one-to-" + std::to_string(heads) + " defaults" : "the one-to-one defaults";
    std::vector<std::string> done;
    std::vector<std::string> notDone;
    (r.typeWritten ? done : notDone).push_back("the device type");
    // One-to-one checks the type before its defaults.
    if (!oneToN && r.typeWritten) {
        (r.outcome == Outcome::NoAnswer && r.failedStep == "read-back" ? notDone : done)
            .push_back("the read-back check");
    }
    (r.defaultsWritten ? done : notDone).push_back(defaults);
    if (oneToN) {
        // Example: 4 heads with entriesWritten 2 give done "mapping entries 0..1" and not done
        // "mapping entries 2..3".
        if (r.entriesWritten > 0) done.push_back(entries(0, r.entriesWritten - 1));
        if (r.entriesWritten < heads) notDone.push_back(entries(r.entriesWritten, heads - 1));
        notDone.push_back("the read-back check");
    }
    const auto join = [](const std::vector<std::string>& parts) {
        std::string text;
        for (const std::string& p : parts) text += (text.empty() ? "" : ", ") + p;
        // An empty list reads "nothing".
        return text.empty() ? std::string("nothing") : text;
    };
    return "written: " + join(done) + "; not done: " + join(notDone);
}

}  // namespace veltra::recover
