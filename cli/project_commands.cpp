/*
 * Runs save-project, load-project and save-legacy against a connected tester. Each starts with
 * connect, which reads the settings, the device type and, for the multi-board family, the mapping
 * table into the channel and derives the head grid; a failed read ends the command with
 * kExitNoAnswer before any file work. The file work itself is done in files::, and report and
 * reportLoad turn its ProjectResult into an error line and an exit status. Only a load that got
 * through asks the tester to restart, through FinishProjectLoad.
 */
#include "cli/project_commands.h"

#include <optional>
#include <ostream>

#include "cli/commands.h"
#include "cli/signal_progress.h"
#include "cli/terminal_text.h"
#include "engine/expansion_layout.h"
#include "files/legacy_file.h"
#include "files/project_file.h"

namespace veltra::cli {

namespace {

using files::ProjectResult;

// The grid the window would have: rows and cols stay 0 for an unknown family or a refused layout,
// so no heads are covered.
struct Connection {
    DeviceFamily family = DeviceFamily::Unknown;
    int rows = 0;
    int cols = 0;
    // Taken from the settings and passed only to save-legacy.
    int overd = 0;
};

// What the window holds after connecting: the settings, the device type and
// the layout, and for the multi-board family the mapping table.
std::optional<std::string> connect(CUSBChannel& channel, Connection& c) {
    // The settings are read first; config() below is only taken after this read succeeded.
    if (!channel.LoadConfig()) return "settings, register 249";
    IdentityRecord identity;
    if (!channel.ReadIdentity(identity)) return "device type, register 254";
    const ConfigRecord config = channel.config();
    c.family = familyOf(identity.deviceType());
    c.overd = config.guiOverd();
    if (c.family == DeviceFamily::SingleBoard) {
        // The single-board family is always one head, whatever the settings say.
        c.rows = c.cols = 1;
    } else if (c.family == DeviceFamily::MultiBoard) {
        // A refused layout (10 or more) leaves the window without heads.
        const int rows = config.expandBoardRow();
        const int cols = config.expandBoardCol();
        // Both sides must be below the limit: a 3 x 12 layout leaves the grid at 0 x 0, not 3 x 0.
        if (rows < kRefusedLayoutSize && cols < kRefusedLayoutSize) {
            c.rows = rows;
            c.cols = cols;
        }
        // The mapping table is read even when the layout was refused.
        if (!channel.ReadMappingTable()) return "mapping table";
    }
    return std::nullopt;
}

// Prints the line for a failed save or load and returns its exit status; Done prints nothing.
int report(const ProjectResult& result, const std::string& file, std::ostream& err) {
    switch (result.status) {
        case ProjectResult::Status::Done: return kExitOk;
        case ProjectResult::Status::FileUnreadable:
            err << "veltractl: " << printable(file) << " cannot be read: " << result.detail
                << "; nothing written to the tester\n";
            return kExitUsage;
        case ProjectResult::Status::TypeMismatch:
            err << "veltractl: " << printable(file) << " is not for this tester: its DEVICETYPE is"
                << " not " << printable(result.detail) << "; nothing written to the tester\n";
            return kExitUsage;
        case ProjectResult::Status::FileUnwritable:
            err << "veltractl: " << printable(file) << " could not be written: " << result.detail
                << "\n";
            return kExitFileNotWritten;
        case ProjectResult::Status::NoAnswer:
            err << "veltractl: " << result.detail << ": the tester did not answer; "
                << printable(file) << " was not written\n";
            return kExitNoAnswer;
        case ProjectResult::Status::NotSent:
        // NotSent and Stopped print nothing here and return kExitNoAnswer; reportLoad handles both
        // itself before calling report.
        case ProjectResult::Status::Stopped: break;
    }
    return kExitNoAnswer;
}

// A load that stopped names how far it got, so the operator can load again.
int reportLoad(const ProjectResult& result, const std::string& file, int signal,
               std::ostream& err) {
    // Only a load can stop between boards; signal is the number SignalProgress saw.
    if (result.status == ProjectResult::Status::Stopped) {
        err << "veltractl: load-project " << printable(file) << " stopped by signal " << signal
            << " between boards; written to the tester: " << files::LoadWrittenText(result)
            << "; not written: the rest of the file, and the tester was not restarted; load the "
               "file again\n";
        return kExitSignalBase + signal;
    }
    const bool unanswered = result.status == ProjectResult::Status::NoAnswer;
    // Any status other than NoAnswer and NotSent goes to the shared report.
    if (!unanswered && result.status != ProjectResult::Status::NotSent) {
        return report(result, file, err);
    }
    err << "veltractl: load-project " << printable(file) << " stopped at " << result.detail
        << (unanswered ? ": the tester did not answer" : ": the write did not reach the tester")
        << "; written to the tester: " << files::LoadWrittenText(result)
        << "; not written: the rest of the file, and the tester was not restarted"
        << (result.sectionsWritten.empty() && result.partSection.empty()
                ? "\n"
                : "; load the file again\n");
    return kExitNoAnswer;
}

int notConnected(const std::string& unanswered, std::ostream& err) {
    err << "veltractl: " << unanswered << ": the tester did not answer; nothing was done\n";
    return kExitNoAnswer;
}

}  // namespace

int runSaveProject(CUSBChannel& channel, const std::string& file, std::ostream& out,
                   std::ostream& err) {
    Connection c;
    // notConnected names the read that got no answer.
    if (auto unanswered = connect(channel, c)) return notConnected(*unanswered, err);
    NoWorkProgress progress;
    const ProjectResult result = files::SaveProjectFile(channel, c.rows, c.cols, file, progress);
    if (!result.done()) return report(result, file, err);
    // The grid had more heads than the file holds boards; the save still succeeds.
    if (result.cut()) {
        err << "veltractl: the grid has " << result.boardsAsked
            << " heads; the file holds the first " << result.boards << " boards\n";
    }
    out << "saved " << printable(result.deviceType) << ", " << c.rows << " x " << c.cols
        << " heads, " << result.boards << " board sections, to " << printable(file) << "\n";
    return kExitOk;
}

int runLoadProject(CUSBChannel& channel, const std::string& file, std::ostream& out,
                   std::ostream& err, const std::atomic<int>* stopSignal) {
    Connection c;
    if (auto unanswered = connect(channel, c)) return notConnected(*unanswered, err);
    ChannelState state;
    // The load is given the grid connect derived, as the window's state would hold it.
    state.GUIROW.store(c.rows);
    state.GUICOL.store(c.cols);
    SignalProgress progress(stopSignal);
    const ProjectResult result = files::LoadProjectFile(channel, state, file, progress);
    // Missing sections are only a warning: the load goes on with their settings as 0, and the
    // warning is printed even if the load fails after.
    if (!result.missingSections.empty()) {
        const bool one = result.missingSections.size() == 1;
        err << "veltractl: " << printable(file) << (one ? " has no section " : " has no sections ")
            << files::MissingSectionsText(result)
            << (one ? ": its settings were loaded as 0\n" : ": their settings were loaded as 0\n");
    }
    // progress.signal() gives the number that stopped the load, for the 128 + signal status.
    if (!result.done()) return reportLoad(result, file, progress.signal(), err);
    if (result.cut()) {
        err << "veltractl: the file's layout names " << result.boardsAsked << " boards; the first "
            << result.boards << " were loaded\n";
    }
    out << "loaded " << printable(file) << " into the " << printable(result.deviceType)
        << " tester (" << result.boards << " board sections)";
    // The load is complete even if the restart does not get through; the status is still
    // kExitNoAnswer since the set-up is not in effect yet.
    if (!files::FinishProjectLoad(channel)) {
        out << "\n";
        err << "veltractl: load-project " << printable(file)
            << ": the restart did not reach the tester; the loaded set-up takes effect when "
               "the tester restarts (veltractl restart, or unplug it and plug it in)\n";
        return kExitNoAnswer;
    }
    out << "; the tester restarts\n";
    return kExitOk;
}

int runSaveLegacy(CUSBChannel& channel, const std::string& file, std::ostream& out,
                  std::ostream& err) {
    Connection c;
    if (auto unanswered = connect(channel, c)) return notConnected(*unanswered, err);
    NoWorkProgress progress;
    const ProjectResult result =
        files::SaveLegacyFile(channel, c.overd, c.rows, c.cols, file, progress);
    if (!result.done()) return report(result, file, err);
    out << "saved " << result.boards << " pages in the old format to " << printable(file) << "\n";
    return kExitOk;
}

int runFileCommand(const std::string& name, CUSBChannel& channel, const std::string& file,
                   std::ostream& out, std::ostream& err, const std::atomic<int>* stopSignal) {
    if (name == "save-project") return runSaveProject(channel, file, out, err);
    if (name == "load-project") return runLoadProject(channel, file, out, err, stopSignal);
    // Any name other than the two above runs save-legacy.
    return runSaveLegacy(channel, file, out, err);
}

}  // namespace veltra::cli
