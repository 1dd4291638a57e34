#pragma once
// Loads the whole expansion layout of a multi-board tester: every head of the
// EXPANDBOARDROW x EXPANDBOARDCOL grid, the mapping table and the excess
// indication switch.

#include "device/usb_channel.h"
#include "engine/channel_state.h"

namespace veltra {

// Where the load reports its progress (the status bar's progress control).
class LayoutProgress {
public:
    virtual ~LayoutProgress() = default;
    virtual void progressRange(int maximum) = 0;
    virtual void progressStep() = 0;
};

// Rows or columns from this value on are refused.
inline constexpr int kRefusedLayoutSize = 10;

struct LayoutLoadResult {
    bool refused = false;  // 10 or more rows or columns: no head loaded, fail lamp lit
    // The settings register never answered: the layout is unknown and nothing
    // was loaded or changed.
    bool unanswered = false;
    // A read of a head or of the mapping table never answered, however often
    // it was asked: the load stopped there, and the heads after it keep what
    // they had.
    bool stoppedUnanswered = false;
    int rows = 0;
    int cols = 0;
};

// LoadConfig (asked again, like the device type, when its reply is lost; a
// layout taken from an old cache would test no head or the wrong ones); a
// refused layout lights the fail lamp and leaves GUIROW/GUICOL as they were;
// otherwise GUIROW/GUICOL take the layout and every head in use is loaded row
// by row (LoadMultiBoardHead; the first head that stays unanswered ends the
// load). Then ReadMappingTable, asked again the same way, and GUIOVERD from the
// config cache. Heads beyond the 8 x 8 records (a 9-row layout) are not read.
LayoutLoadResult LoadExpansionLayout(CUSBChannel& channel, ChannelState& state,
                                     LayoutProgress* progress);

}  // namespace veltra
