#pragma once
// What one paint of the bar grid shows, taken from the channel state together
// with the judgement that the paint runs: the heads as drawn, their verdicts and
// the PASS overlay. Both grid renderers draw from a GridScene only.

#include <cstdint>
#include <vector>

#include "device/language.h"
#include "engine/channel_state.h"
#include "engine/head_judgement.h"

namespace veltra {

struct HeadScene {
    // The head as this paint draws it: its values, the excess marks as they
    // stood before this paint (a new mark shows from the next paint on) and,
    // with PEARSONEN, the coefficient computed in this paint.
    BoardRecord record;
    HeadVerdict verdict = HeadVerdict::Pass;  // meaningful with showVerdict only
    // The head's version, read before the copy: an unchanged version means the
    // record is unchanged too.
    std::uint64_t version = 0;
};

struct GridScene {
    int width = 0;
    int height = 0;
    int rows = 0;
    int cols = 0;
    bool showVerdict = true;
    bool overd = false;                     // GUIOVERD: marked bars in the excess colour
    bool passOverlay = false;               // the whole-grid PASS
    Language language = Language::English;  // of the no-data verdict (set by the grid)
    std::vector<HeadScene> heads;           // head (r, c) at r * cols + c

    const HeadScene& head(int row, int col) const {
        return heads[static_cast<std::size_t>(row * cols + col)];
    }
};

// Copies the heads in use and runs the judgement of one paint on the state, in
// the paint's order: per head (rows outer) the marks and the Pearson
// coefficient; then, with showVerdict, the verdicts and failHeadCount; then the
// automatic clearing of the marks. scene is reused to spare allocations.
void CaptureGridScene(ChannelState& state, bool showVerdict, int width, int height,
                      GridScene& scene);

}  // namespace veltra
