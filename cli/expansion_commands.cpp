/*
 * Runs the delay counter, layout and recover commands on the console through the dialog and
 * recovery code, mapping each outcome to an exit status and one explanatory line on err. Writes
 * are checked in two ways. A false result means a read went unanswered before anything was
 * written, and a change in channel.unsentReports() across the call means a write was not
 * delivered. storeLayout chains StoreLayout, SaveMapping of the default mapping and printLayout,
 * stopping at the first failure with a line that says how far it got.
 */
#include "cli/expansion_commands.h"

#include <algorithm>
#include <cstdio>
#include <ostream>

#include "cli/commands.h"
#include "cli/signal_progress.h"
#include "cli/terminal_text.h"
#include "dialogs/delay_counter.h"
#include "dialogs/expand_model.h"
#include "tools/recover/recovery_switch.h"

namespace veltra::cli {

namespace {

// Same message shape as the noAnswer in commands.cpp, except that consequence has no default here.
int noAnswer(std::ostream& err, const std::string& operation, const std::string& consequence) {
    err << "veltractl: " << operation << ": the tester did not answer" << consequence << "\n";
    return kExitNoAnswer;
}

const std::string kNothingWritten = "; nothing was written";

// "0x" with two lowercase hex digits: 10 gives "0x0a".
std::string hex(std::uint8_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02x", value);
    return text;
}

}  // namespace

int runDelayCounter(CUSBChannel& channel, std::optional<bool> on, std::uint8_t count,
                    std::ostream& out, std::ostream& err) {
    if (on) {
        // Taken before the write. A different count afterwards means the write was not delivered
        // even though the read before it was answered.
        const std::uint64_t unsent = channel.unsentReports();
        // off goes through SwitchOff, which takes no count, so count is used only when switching
        // on.
        const bool written =
            *on ? delay_counter::Write(channel, {true, count}) : delay_counter::SwitchOff(channel);
        if (!written) {
            return noAnswer(err, "delay-counter (register 255)", " the read" + kNothingWritten);
        }
        if (channel.unsentReports() != unsent) {
            err << "veltractl: delay-counter (register 255): the write did not reach the tester; "
                   "the setting is as it was\n";
            return kExitNoAnswer;
        }
    }
    // The setting is read back in every case, so the printed state is what the tester answers, not
    // what was asked for.
    const std::optional<delay_counter::Setting> setting = delay_counter::Read(channel);
    if (!setting) {
        // After a write, the message says the setting was written even though the read-back
        // failed.
        return noAnswer(err, "delay-counter (register 255)",
                        on ? " the read-back; the setting was written" : "");
    }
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
    // heads is rows times columns from the table that was read. For 3 by 4, heads 0 to 11 are
    // listed, but the first head past the table's entries ends the list with one summary line.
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
    const std::uint64_t unsent = channel.unsentReports();
    if (!expand::StoreLayout(channel, static_cast<std::uint8_t>(rows),
                             static_cast<std::uint8_t>(cols))) {
        return noAnswer(err, what + " (register 249)", " the read" + kNothingWritten);
    }
    if (channel.unsentReports() != unsent) {
        err << "veltractl: " << what << " (register 249): the write did not reach the tester; "
            << "nothing else was written\n";
        return kExitNoAnswer;
    }
    // SaveMapping gets NoWorkProgress as its progress; this path has no stop signal.
    NoWorkProgress progress;
    const expand::SaveResult saved =
        expand::SaveMapping(channel, expand::defaultMapping(rows, cols), progress);
    // The total is capped at kMappingEntries because no more entries are written. For 3 by 4
    // within the table, the line reads "N of 12".
    const std::string stored = "; the layout (register 249) was stored and " +
                               std::to_string(saved.written) + " of " +
                               std::to_string(std::min(rows * cols, int(kMappingEntries))) +
                               " mapping entries were written";
    if (!saved.answered) {
        return noAnswer(err, what + " (mapping table)",
                        stored + ", none after the unanswered read");
    }
    // saved.written is used as the number of the entry whose write was not delivered.
    if (!saved.sent) {
        err << "veltractl: " << what << " (mapping entry " << saved.written
            << "): the write did not reach the tester" << stored << ", none after them\n";
        return kExitNoAnswer;
    }
    // On success the layout is read back and printed, so the output shows what the tester now
    // answers.
    return printLayout(channel, out, err);
}

int runRecover(CUSBChannel& channel, int heads, std::ostream& out, std::ostream& err,
               const std::atomic<int>* stopSignal) {
    const std::string what = "recover " + std::to_string(heads);
    // SignalProgress carries stopSignal into Switch, which may then stop between mapping entries.
    SignalProgress progress(stopSignal);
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
        case recover::Outcome::Stopped: {
            const int signal = progress.signal();
            err << "veltractl: " << what << ": stopped by signal " << signal
                << " between mapping entries; " << recover::progressText(result, heads)
                << "; run it again to complete the switch\n";
            // 128 plus the signal number, for example 130 for Ctrl+C.
            return kExitSignalBase + signal;
        }
        case recover::Outcome::NotSent:
            err << "veltractl: " << what << ": the " << result.failedStep
                << " did not reach the tester; " << recover::progressText(result, heads) << "\n";
            return kExitNoAnswer;
        // NoAnswer, and any outcome not listed here, fall through to the noAnswer line after the
        // switch.
        case recover::Outcome::NoAnswer: break;
    }
    return noAnswer(err, what + " (" + result.failedStep + ")",
                    "; " + recover::progressText(result, heads));
}

}  // namespace veltra::cli
