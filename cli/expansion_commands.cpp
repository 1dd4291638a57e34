#include "cli/expansion_commands.h"

#include <cstdio>
#include <ostream>

#include "cli/commands.h"
#include "cli/terminal_text.h"
#include "dialogs/delay_counter.h"
#include "dialogs/expand_model.h"
#include "tools/recover/recovery_switch.h"

namespace veltra::cli {

namespace {

int noAnswer(std::ostream& err, const std::string& operation, const std::string& consequence) {
    err << "veltractl: " << operation << ": the tester did not answer" << consequence << "\n";
    return kExitNoAnswer;
}

const std::string kNothingWritten = "; nothing was written";

std::string hex(std::uint8_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02x", value);
    return text;
}

}  // namespace

int runDelayCounter(CUSBChannel& channel, std::optional<bool> on, std::uint8_t count,
                    std::ostream& out, std::ostream& err) {
    if (on) {
        const bool written =
            *on ? delay_counter::Write(channel, {true, count}) : delay_counter::SwitchOff(channel);
        if (!written) {
            return noAnswer(err, "delay-counter (register 255)", " the read" + kNothingWritten);
        }
    }
    const std::optional<delay_counter::Setting> setting = delay_counter::Read(channel);
    if (!setting) return noAnswer(err, "delay-counter (register 255)", "");
    out << (setting->on ? "on" : "off") << ", count " << int(setting->count) << "\n";
    return kExitOk;
}

int printLayout(CUSBChannel& channel, std::ostream& out, std::ostream& err) {
    const expand::MappingRead read = expand::ReadMapping(channel);
    if (!read.answered) return noAnswer(err, "layout (register 249, mapping table)", "");
    const ConfigRecord config = channel.config();
    out << "rows:              " << read.rows << "\n"
        << "columns:           " << read.cols << "\n"
        << "expansion boards:  " << int(config.expandBoardNum()) << "\n"
        << "addresses:        ";
    for (std::size_t i = 0; i < 8; ++i) out << " " << hex(config.expandBoardAddress(i));
    out << "\n"
        << "mapping (head: row col index channel):\n";
    const int heads = read.rows * read.cols;
    for (int k = 0; k < heads; ++k) {
        const std::optional<MappingEntry> e = read.entry(k);
        if (!e) {
            out << "  heads " << k << ".." << heads - 1 << ": past the table's " << kMappingEntries
                << " entries\n";
            break;
        }
        out << "  " << k << ": " << int(e->ROW) << " " << int(e->COL) << " " << int(e->ADDRESS)
            << " " << int(e->CHANNEL) << "\n";
    }
    return kExitOk;
}

int storeLayout(CUSBChannel& channel, int rows, int cols, std::ostream& out, std::ostream& err) {
    const std::string what = "layout " + std::to_string(rows) + " " + std::to_string(cols);
    if (!expand::StoreLayout(channel, static_cast<std::uint8_t>(rows),
                             static_cast<std::uint8_t>(cols))) {
        return noAnswer(err, what + " (register 249)", " the read" + kNothingWritten);
    }
    NoWorkProgress progress;
    const expand::SaveResult saved =
        expand::SaveMapping(channel, expand::defaultMapping(rows, cols), progress);
    if (!saved.answered) {
        return noAnswer(err, what + " (mapping table)",
                        "; " + std::to_string(saved.written) +
                            " entries written before the unanswered read, none after it");
    }
    return printLayout(channel, out, err);
}

int runRecover(CUSBChannel& channel, int heads, std::ostream& out, std::ostream& err) {
    const std::string what = "recover " + std::to_string(heads);
    NoWorkProgress progress;
    const recover::Result result = recover::Switch(channel, heads, progress);
    switch (result.outcome) {
        case recover::Outcome::Switched:
            out << (heads == 1 ? std::string("one-to-one") : "one-to-" + std::to_string(heads))
                << ": device type " << printable(result.readBack) << ", defaults written"
                << (heads == 1 ? ""
                               : ", " + std::to_string(result.entriesWritten) + " mapping entries")
                << "\n";
            return kExitOk;
        case recover::Outcome::NotTaken:
            err << "veltractl: " << what << ": the tester reads back the device type '"
                << printable(result.readBack) << "', not '" << recover::expectedType(heads)
                << "'\n";
            return kExitNotTaken;
        case recover::Outcome::NoAnswer:
        case recover::Outcome::Stopped: break;
    }
    return noAnswer(err, what, "; nothing was written after the unanswered read");
}

}  // namespace veltra::cli
