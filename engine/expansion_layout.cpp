#include "engine/expansion_layout.h"

#include "engine/head_loader.h"

namespace veltra {

LayoutLoadResult LoadExpansionLayout(CUSBChannel& channel, ChannelState& state,
                                     LayoutProgress* progress) {
    if (!channel.LoadConfigAskingAgain()) {
        LayoutLoadResult unknown;
        unknown.unanswered = true;
        return unknown;
    }
    const ConfigRecord config = channel.config();
    LayoutLoadResult result;
    result.rows = config.expandBoardRow();
    result.cols = config.expandBoardCol();
    if (progress) progress->progressRange(static_cast<std::uint16_t>(result.rows * result.cols));

    if (result.rows >= kRefusedLayoutSize || result.cols >= kRefusedLayoutSize) {
        result.refused = true;
        channel.SetFailLamp(1);
    } else {
        state.GUIROW.store(result.rows);
        state.GUICOL.store(result.cols);
        const std::stop_token stop = StopScope::current();
        for (int r = 0; r < result.rows && !stop.stop_requested() && !result.stoppedUnanswered;
             ++r) {
            for (int c = 0; c < result.cols && !stop.stop_requested(); ++c) {
                // A tester silent in the middle of the load: the heads after
                // it would each wait out every read in vain.
                if (LoadMultiBoardHead(channel, state, r, c) == HeadLoad::Unanswered) {
                    result.stoppedUnanswered = true;
                    break;
                }
                if (progress) progress->progressStep();
            }
        }
    }
    // The acquisition reads the heads through this table: one left from an
    // earlier layout would put one board's readings on another head.
    bool mapped = false;
    for (int attempt = 0;
         attempt < CUSBChannel::kIdentityAttempts && !mapped && !result.stoppedUnanswered;
         ++attempt) {
        mapped = channel.ReadMappingTable();
    }
    if (!mapped) result.stoppedUnanswered = true;
    state.GUIOVERD.store(channel.config().guiOverd());
    return result;
}

}  // namespace veltra
