/*
 * Copies tester bytes into a head's BoardRecord without touching the device. applyBoardArray
 * decodes one array into its field. applyCustomOrder checks a display order page that
 * customOrderFrom cut from a reply, then takes it. The config and board-block functions set the
 * same view range and Pearson fields from their two sources. applyConfigRecord is the view range
 * step followed by the Pearson step.
 */
#include "engine/board_record_loader.h"

#include <algorithm>
#include <span>

namespace veltra {

void applyBoardArray(BoardRecord& head, BoardArray array, const RegisterBytes& bytes) {
    switch (array) {
        case BoardArray::Reference: head.REFERENCE = decodeLe16Array(bytes); break;
        case BoardArray::ThresholdHigh: head.THRESHOLD_HIGH = decodeLe16Array(bytes); break;
        case BoardArray::ThresholdLow: head.THRESHOLD_LOW = decodeLe16Array(bytes); break;
        case BoardArray::Mask:
            // MASK is taken as raw bytes, not decoded: the first head.MASK.size() (32) bytes of
            // the reply. bytes must hold at least that many.
            std::copy_n(bytes.begin(), head.MASK.size(), head.MASK.begin());
            break;
    }
}

bool applyCustomOrder(BoardRecord& head, const CustomOrder& page) {
    // A page not in force leaves head.order untouched and reports false.
    if (!page.inForce()) return false;
    // The grid indexes the channel arrays with these bytes: a page naming a
    // channel beyond 31 is corrupt, not an order.
    const auto entries = std::span(page.bytes).first(kHeadChannels);
    // Every entry is checked before anything is copied, so a bad page never leaves a half-written
    // order.
    if (std::any_of(entries.begin(), entries.end(),
                    [](std::uint8_t ch) { return ch >= kHeadChannels; })) {
        return false;
    }
    // Only the first kHeadChannels bytes become the order. For example, a byte 5 at index 2 shows
    // channel 5 at display position 2.
    std::copy(entries.begin(), entries.end(), head.order.begin());
    return true;
}

CustomOrder customOrderFrom(const RegisterBytes& reply) {
    CustomOrder page;
    // Takes CustomOrder::kSize bytes from the start of the reply; the rest of the reply is
    // ignored.
    std::copy_n(reply.begin(), CustomOrder::kSize, page.bytes.begin());
    return page;
}

void applyConfigViewRange(BoardRecord& head, const ConfigRecord& config) {
    head.VIEWDATARANGE_MAX = static_cast<double>(config.viewDataRangeMax());
    head.VIEWDATARANGE_MIN = static_cast<double>(config.viewDataRangeMin());
}

void applyConfigPearson(BoardRecord& head, const ConfigRecord& config) {
    // Any set flag becomes exactly 1, so PEARSONEN only ever holds 0 or 1 here.
    head.PEARSONEN = config.flag(CONFIG_PEARSONEN) ? 1 : 0;
    head.PEARSONTHRES = config.pearsonThres();
}

void applyConfigRecord(BoardRecord& head, const ConfigRecord& config) {
    applyConfigViewRange(head, config);
    applyConfigPearson(head, config);
}

void applyBoardBlock(BoardRecord& head, const BoardBlock& block) {
    head.VIEWDATARANGE_MAX = static_cast<double>(block.viewDataRangeMax());
    head.VIEWDATARANGE_MIN = static_cast<double>(block.viewDataRangeMin());
    // The block's boolean is stored as 0 or 1, the same encoding as the single-board path.
    head.PEARSONEN = block.pearsonEnabled() ? 1 : 0;
    head.PEARSONTHRES = block.pearsonThres();
}

}  // namespace veltra
