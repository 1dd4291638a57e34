#pragma once
// The legacy text file ("old format"), written only: one page of settings per
// board, each channel's value under its own key, in the same INI form and with
// the same key-by-key writing as the project file (ini_file.h). Every value is
// a decimal number.
//
// Section GLOBAL (FPCTEST, COL, ROW), then for each board n of the GUIROW x
// GUICOL grid, whatever the family, from the parameter memory of the
// multi-board layout: PAGEnn_OFFSET, PAGEnn_REFDATA, PAGEnn_THRESHOLDHIGH,
// PAGEnn_THRESHOLDLOW, PAGEnn_DATARANG (MAX), PAGEnn_DATARANGE (MIN) and
// PAGEnn_MASK. The view range really is split over two differently spelt
// sections: readers of these files look for exactly these names.

#include <filesystem>

#include "device/usb_channel.h"
#include "engine/work_progress.h"
#include "files/project_file.h"

namespace veltra::files {

// A read without an answer stops it before the file is written. Progress: one
// step per board.
ProjectResult SaveLegacyFile(CUSBChannel& channel, int guiOverd, int guiRow, int guiCol,
                             const std::filesystem::path& path, WorkProgress& progress);

}  // namespace veltra::files
