#pragma once
// The project file: a tester's whole test set-up as an INI file (see
// ini_file.h), for both families. Save collects the values from the device
// object's caches and, for the per-board arrays, from the tester; Load writes
// every value back into the tester and is completed by a restart of the
// tester, which then comes back with the loaded set-up.
//
// Sections, in the order Save writes them: GLOBALPARAMETER, PARAMETER,
// EXPANDBOARD, then BRIDGEBOARD_PARA (single-board family) or one
// EXPANDBOARD_%02d_PARA per board (multi-board family). Not in the file: the
// custom channel order, the language and certificate flags and the delay
// counter; Load leaves them as the tester holds them.
//
// Device work goes through the device layer's transactions, each under the
// command lock for its own duration, so acquisition goes on between them. A
// read without an answer stops the command there: Save then writes no file,
// and Load writes nothing after it and tells how far it got. A write that did
// not reach the tester (it was unplugged) stops Load the same way. Lists with fewer pieces than
// their field change the first elements only (the rest keeps the tester's values); pieces past the
// 8th or 32nd are ignored. More than 64 boards are cut to 64.

#include <filesystem>
#include <string>
#include <vector>

#include "device/language.h"
#include "device/usb_channel.h"
#include "engine/channel_state.h"
#include "engine/work_progress.h"

namespace veltra::files {

// The tester holds 64 boards (its mapping table has 64 entries).
inline constexpr int kMaxProjectBoards = 64;

struct ProjectResult {
    enum class Status {
        Done,
        FileUnreadable,  // detail: the reason
        FileUnwritable,  // detail: the reason; the file is as it was
        TypeMismatch,    // DEVICETYPE is not the tester's: nothing written
        NoAnswer,        // detail: what went unanswered
        NotSent,         // detail: the write that did not reach the tester (unplugged)
        Stopped,         // the work was asked to stop
    };
    Status status = Status::Done;
    std::string detail;
    std::string deviceType;  // the tester's, upper-cased
    int boards = 0;          // board sections written or loaded
    int boardsAsked = 0;     // before the cut at 64
    // Load: what reached the tester before it stopped, so the operator knows
    // how far it got: the sections written whole, in order, then the section
    // it stopped in with the keys of it that were written.
    std::vector<std::string> sectionsWritten;
    std::string partSection;
    std::vector<std::string> partKeys;
    // Load: sections it read that the file lacks; their keys loaded as 0 (a
    // missing key reads as the empty text, as on the Windows stations).
    std::vector<std::string> missingSections;
    bool cut() const { return boardsAsked > boards && status == Status::Done; }
    bool done() const { return status == Status::Done; }
};

// guiRow, guiCol: GUIROW and GUICOL as the window has them; the multi-board
// family saves GUIROW x GUICOL boards.
ProjectResult SaveProjectFile(CUSBChannel& channel, int guiRow, int guiCol,
                              const std::filesystem::path& path, WorkProgress& progress);

// Checks DEVICETYPE against the tester before anything is written, sets
// GUIROW and GUICOL of state (put back when the load does not complete) and
// writes the set-up into the tester. A completed load is followed by
// FinishProjectLoad once the operator has been told.
ProjectResult LoadProjectFile(CUSBChannel& channel, ChannelState& state,
                              const std::filesystem::path& path, WorkProgress& progress);
// The restart that brings the loaded set-up into the program. False when it
// did not reach the tester.
bool FinishProjectLoad(CUSBChannel& channel);

// What a load wrote, for the operator: "GLOBALPARAMETER, PARAMETER,
// EXPANDBOARD, EXPANDBOARD_00_PARA to EXPANDBOARD_02_PARA and
// EXPANDBOARD_03_PARA in part (COL, ROW, ADDRESS, CHANNEL)"; "nothing" when
// nothing was.
std::string LoadWrittenText(const ProjectResult& result, Language language = Language::English);

// The sections a load found missing, in the same manner: "PARAMETER,
// EXPANDBOARD and EXPANDBOARD_00_PARA to EXPANDBOARD_03_PARA"; empty when none.
std::string MissingSectionsText(const ProjectResult& result, Language language = Language::English);

}  // namespace veltra::files
