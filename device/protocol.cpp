/*
 * Builds and follows the wire framing described by kCommands. findCommand looks codes up in the
 * table. headerReport, parameterReport and dataReport lay bytes into zeroed 65-byte reports with
 * byte 0 left as report ID 0. CommandStream walks incoming payloads through each command's header,
 * parameter and data reports using the same table.
 */
#include "device/protocol.h"

#include <algorithm>

namespace veltra {

const CommandSpec* findCommand(std::uint8_t code) {
    const auto it = std::find_if(kCommands.begin(), kCommands.end(),
                                 [code](const CommandSpec& c) { return c.code == code; });
    // Linear search of kCommands; unknown codes give nullptr.
    return it == kCommands.end() ? nullptr : &*it;
}

// Dereferences without a check; it relies on every CommandCode having a table entry.
const CommandSpec& commandSpec(CommandCode code) { return *findCommand(code); }

std::array<std::uint8_t, 10> writeSignature() {
    // Letters and digits kept apart so the signature never sits in the binary as
    // one searchable string.
    constexpr char letters[] = {'V', 'T'};
    constexpr unsigned number = 27184093u;
    std::array<std::uint8_t, 10> out{};
    out[0] = static_cast<std::uint8_t>(letters[0]);
    out[1] = static_cast<std::uint8_t>(letters[1]);
    unsigned rest = number;
    // Writes the decimal digits from the last byte backwards, so bytes 2..9 read most significant
    // first; for 12345678 they would be '1' through '8'.
    for (int i = 9; i >= 2; --i) {
        out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>('0' + rest % 10);
        rest /= 10;
    }
    return out;
}

namespace {

// Copies at most count bytes of from into the report from report byte at on.
void place(Report& report, std::size_t at, std::span<const std::uint8_t> from, std::size_t count) {
    // Smallest of the source size, the entry's count and the room left in the report. Example:
    // WriteRegisterBits copies 14 argument bytes to bytes 4..17, and a shorter span leaves the
    // rest 0.
    const std::size_t n = std::min({from.size(), count, kReportSize - at});
    std::copy_n(from.begin(), n, report.begin() + static_cast<std::ptrdiff_t>(at));
}

}  // namespace

Report headerReport(const CommandSpec& command, std::span<const std::uint8_t> arguments) {
    Report report{};
    report[1] = kHeaderMark0;
    report[2] = kHeaderMark1;
    report[3] = command.code;
    place(report, 4, arguments, command.headerArguments);
    return report;
}

Report parameterReport(const CommandSpec& command, std::span<const std::uint8_t> parameters) {
    Report report{};
    place(report, 1, parameters, command.parameterBytes);
    return report;
}

Report dataReport(std::span<const std::uint8_t> data) {
    Report report{};
    place(report, 1, data, kPayloadSize);
    return report;
}

bool isCommandHeader(std::span<const std::uint8_t> payload) {
    // Needs both marks and a known code; 0xAA 0x55 followed by an unknown code is not a header.
    return payload.size() >= 3 && payload[0] == kHeaderMark0 && payload[1] == kHeaderMark1 &&
           findCommand(payload[2]) != nullptr;
}

std::string_view partName(ReportPart part) {
    switch (part) {
        case ReportPart::Header: return "header";
        case ReportPart::Parameters: return "parameters";
        case ReportPart::Data: return "data";
        case ReportPart::Unframed: break;
    }
    return "";
}

CommandStream::Step CommandStream::advance(ReportPart part) {
    // Records the part being taken, then picks the next part or finishes. Example: WriteMemory
    // goes header, then parameters, then data, then complete; ReadIoBlock completes on its header.
    Step step{part, pending_, false};
    if (part == ReportPart::Header && pending_->parameterBytes > 0) {
        next_ = ReportPart::Parameters;
    } else if (part != ReportPart::Data && pending_->dataReport) {
        next_ = ReportPart::Data;
    } else {
        step.complete = true;
        pending_ = nullptr;
    }
    return step;
}

CommandStream::Step CommandStream::feed(std::span<const std::uint8_t> payload) {
    // A command in progress takes this report as its next part without looking at its bytes.
    if (pending_) return advance(next_);
    if (!isCommandHeader(payload)) return {};
    pending_ = findCommand(payload[2]);
    return advance(ReportPart::Header);
}

}  // namespace veltra
