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
        for (int r = 0; r < result.rows && !stop.stop_requested(); ++r) {
            for (int c = 0; c < result.cols && !stop.stop_requested(); ++c) {
                LoadMultiBoardHead(channel, state, r, c);
                if (progress) progress->progressStep();
            }
        }
    }
    channel.ReadMappingTable();
    state.GUIOVERD.store(channel.config().guiOverd());
    return result;
}

}  // namespace veltra
