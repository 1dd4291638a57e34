/*
 * Reads each board's settings block and its four per-channel arrays from the tester and sets them
 * into the legacy INI file, which is loaded first so that keys this save does not set stay as they
 * were. The GLOBAL keys are set, then boards 0 up to the grid's count are read in order. The first
 * read that goes unanswered returns before save(), so the file on disk is left untouched. A stop
 * request is checked before each board, and progress takes one step per finished board.
 */
#include "files/legacy_file.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

#include "device/command_transfers.h"
#include "files/ini_file.h"
#include "files/profile_values.h"

namespace veltra::files {

namespace {

using Status = ProjectResult::Status;

// Board 7 with "MASK" gives "PAGE07_MASK" and board 123 gives "PAGE123_MASK"; any int plus the
// longest suffix here fits the 48 bytes.
std::string page(int n, const char* suffix) {
    char name[48];
    std::snprintf(name, sizeof name, "PAGE%02d_%s", n, suffix);
    return name;
}

// Channel 5 gives "CH05"; channels here stay below kChannels, so two digits and the terminator fit
// the 8 bytes.
std::string channelKey(std::size_t channel) {
    char name[8];
    std::snprintf(name, sizeof name, "CH%02u", static_cast<unsigned>(channel));
    return name;
}

// false when the read went unanswered.
bool writeChannels(CUSBChannel& channel, BoardArray array, int n, const std::string& section,
                   IniFile& ini) {
    const std::optional<RegisterBytes> bytes =
        TryReadBoardArray(channel, array, static_cast<std::uint8_t>(n));
    if (!bytes) return false;
    // The mask holds one byte per channel, while the other arrays hold 16-bit values that
    // decodeLe16Array unpacks, one per channel.
    if (array == BoardArray::Mask) {
        for (std::size_t c = 0; c < kChannels; ++c) {
            ini.set(section, channelKey(c), numberText((*bytes)[c]));
        }
    } else {
        const auto values = decodeLe16Array(*bytes);
        for (std::size_t c = 0; c < kChannels; ++c) {
            ini.set(section, channelKey(c), numberText(values[c]));
        }
    }
    return true;
}

ProjectResult noAnswer(int n, const char* what) {
    ProjectResult result;
    result.status = Status::NoAnswer;
    result.detail = "board " + std::to_string(n) + " " + what;
    return result;
}

}  // namespace

ProjectResult SaveLegacyFile(CUSBChannel& channel, int guiOverd, int guiRow, int guiCol,
                             const std::filesystem::path& path, WorkProgress& progress) {
    ProjectResult result;
    // A missing file starts as an empty document; only a file that exists but cannot be read stops
    // the save here.
    IniFile::Load loaded = IniFile::load(path);
    if (!loaded.error.empty()) {
        result.status = Status::FileUnreadable;
        result.detail = loaded.error;
        return result;
    }
    IniFile& ini = loaded.file;

    // Board numbers are one byte on the wire.
    const long count = std::clamp(static_cast<long>(guiRow) * guiCol, 0L, 256L);
    result.boardsAsked = static_cast<int>(count);
    progress.progressRange(static_cast<int>(count));
    ini.set("GLOBAL", "FPCTEST", numberText(guiOverd));
    ini.set("GLOBAL", "COL", numberText(guiCol));
    ini.set("GLOBAL", "ROW", numberText(guiRow));

    // A stop returns Stopped before save(), so nothing read so far reaches the file.
    for (int n = 0; n < count; ++n) {
        if (progress.stopRequested()) {
            result.status = Status::Stopped;
            return result;
        }
        const std::optional<BoardBlock> block =
            TryReadBoardBlock(channel, static_cast<std::uint8_t>(n));
        if (!block) return noAnswer(n, "settings block");
        const std::string offset = page(n, "OFFSET");
        // The keys repeat the page prefix: board 3 gives section PAGE03_OFFSET with key
        // PAGE03_OFFSETTYPE.
        ini.set(offset, page(n, "OFFSETTYPE"), numberText(block->type()));
        ini.set(offset, page(n, "PERCENTAGE"), numberText(block->percentage()));
        ini.set(offset, page(n, "OFFSETUPPER"), numberText(block->allowedThresHigh()));
        ini.set(offset, page(n, "OFFSETLOWER"), numberText(block->allowedThresLow()));
        if (!writeChannels(channel, BoardArray::Reference, n, page(n, "REFDATA"), ini)) {
            return noAnswer(n, "REFERENCE");
        }
        if (!writeChannels(channel, BoardArray::ThresholdHigh, n, page(n, "THRESHOLDHIGH"), ini)) {
            return noAnswer(n, "THRESHOLD_HIGH");
        }
        if (!writeChannels(channel, BoardArray::ThresholdLow, n, page(n, "THRESHOLDLOW"), ini)) {
            return noAnswer(n, "THRESHOLD_LOW");
        }
        // The maximum goes under PAGEnn_DATARANG and the minimum under PAGEnn_DATARANGE, each as
        // its own section with one key.
        ini.set(page(n, "DATARANG"), "MAX", numberText(block->viewDataRangeMax()));
        ini.set(page(n, "DATARANGE"), "MIN", numberText(block->viewDataRangeMin()));
        if (!writeChannels(channel, BoardArray::Mask, n, page(n, "MASK"), ini)) {
            return noAnswer(n, "MASK");
        }
        ++result.boards;
        progress.progressStep();
    }

    // The file is written once, only after every board answered.
    const std::string error = ini.save(path);
    if (!error.empty()) {
        result.status = Status::FileUnwritable;
        result.detail = error;
    }
    return result;
}

}  // namespace veltra::files
