/*
 * Turns each head's current raw values into its reference, derives upper and lower limits from it,
 * and writes all three into channel state and the tester. RunOneKeySetting reads the device
 * identity and dispatches to the single-board or multi-board run. Each run records one OneKeyHead
 * per head or mapping entry. The device's unsent report count before and after the writes tells
 * whether they reached the tester.
 */
#include "dialogs/one_key_setting.h"

#include <algorithm>

#include "device/command_transfers.h"

namespace veltra {

std::uint16_t oneKeyPercentageDifference(std::uint16_t reference, std::uint16_t percentage) {
    // Both factors are below 2^16, so the product is exact in a double and the
    // quotient truncates like the tester's own tools do.
    const double d = static_cast<double>(reference) * percentage / 100.0;
    // Example: reference 1005 at 10 % gives 100.5, truncated to 100. Results past 16 bits keep
    // their low bits: 60000 at 200 % gives 120000, which becomes 54464.
    return static_cast<std::uint16_t>(static_cast<std::uint64_t>(d) & 0xFFFFu);
}

HeadLimits deriveOneKeyLimits(const ChannelValues& reference, const LimitMethod& method) {
    HeadLimits limits;
    for (std::size_t ch = 0; ch < reference.size(); ++ch) {
        const std::uint16_t r = reference[ch];
        std::uint16_t up;
        std::uint16_t down;
        // Only type 1 means percentage; every other type uses the fixed gaps.
        if (method.type == 1) {
            up = down = oneKeyPercentageDifference(r, method.percentage);
        } else {
            up = method.allowedHigh;
            down = method.allowedLow;
        }
        // Both limits wrap modulo 65536: reference 65500 with a high gap of 100 gives 64, and
        // reference 50 with a low gap of 100 gives 65486.
        limits.high[ch] = static_cast<std::uint16_t>(r + up);
        limits.low[ch] = static_cast<std::uint16_t>(r - down);
    }
    return limits;
}

namespace {

RegisterBytes encoded(const ChannelValues& values) {
    RegisterBytes bytes{};
    encodeLe16Array(values, bytes);
    return bytes;
}

OneKeyResult runSingleBoard(CUSBChannel& device, ChannelState& state, WorkProgress& progress) {
    OneKeyResult result;
    result.family = DeviceFamily::SingleBoard;
    progress.progressRange(1);

    OneKeyHead head;
    // The count taken before the three writes; an unchanged count afterwards means every report
    // went out.
    const std::uint64_t unsent = device.unsentReports();
    head.reference = state.snapshot(0, 0).rawData;
    state.update(0, 0, [&](BoardRecord& r) { r.REFERENCE = head.reference; });
    WriteRegisterCommand(device, kRegReference, encoded(head.reference));

    // The limit method is read from the ConfigRecord cache after the reference has been written.
    head.limits = deriveOneKeyLimits(head.reference, LimitMethod::of(device.config()));
    state.update(0, 0, [&](BoardRecord& r) { r.THRESHOLD_HIGH = head.limits.high; });
    WriteRegisterCommand(device, kRegThresholdHigh, encoded(head.limits.high));
    state.update(0, 0, [&](BoardRecord& r) { r.THRESHOLD_LOW = head.limits.low; });
    WriteRegisterCommand(device, kRegThresholdLow, encoded(head.limits.low));
    head.sent = device.unsentReports() == unsent;

    progress.progressStep();
    result.heads.push_back(head);
    return result;
}

// ROW and COL must name a head record in state; ADDRESS indexes the expansion board addresses, and
// CHANNEL becomes the bit 1 << CHANNEL of the one-byte group mask.
bool addressable(const MappingEntry& e) {
    return ChannelState::inRange(e.ROW, e.COL) && e.ADDRESS < 8 && e.CHANNEL < 8;
}

// Example: a 9 x 9 layout gives 81 entries, capped at 64.
int entryCount(const ConfigRecord& config) {
    // The mapping table has 64 entries; a 9 x 9 layout has no more.
    return std::min(config.expandBoardRow() * config.expandBoardCol(),
                    static_cast<int>(kMappingEntries));
}

OneKeyResult runMultiBoard(CUSBChannel& device, ChannelState& state, WorkProgress& progress) {
    OneKeyResult result;
    result.family = DeviceFamily::MultiBoard;
    // The range is set once, while the loop bound below is recomputed from the cache on every
    // pass.
    progress.progressRange(entryCount(device.config()));

    for (int k = 0; k < entryCount(device.config()); ++k) {
        // Stopping is checked only between entries, so an entry that has started always finishes.
        if (progress.stopRequested()) {
            result.stopped = true;
            break;
        }
        const ConfigRecord config = device.config();
        OneKeyHead head;
        head.entry = k;
        head.mapping = device.mappingTable().entry(static_cast<std::size_t>(k));
        const MappingEntry& e = head.mapping;
        // An unaddressable entry sends nothing and so keeps sent true; it still counts one
        // progress step.
        if (!addressable(e)) {
            head.outcome = OneKeyHead::Outcome::NotAddressable;
            result.heads.push_back(head);
            progress.progressStep();
            continue;
        }
        const std::uint64_t unsent = device.unsentReports();
        const std::uint8_t address = config.expandBoardAddress(e.ADDRESS);
        SelectBoardCommand(device, address, static_cast<std::uint8_t>(1u << e.CHANNEL));

        // Entries on the layout's edge (COL equal to EXPANDBOARDCOL) pass this
        // check, as they always have; the head record exists (checked above).
        if (e.COL > config.expandBoardCol() || e.ROW > config.expandBoardRow()) {
            head.outcome = OneKeyHead::Outcome::OutsideLayout;
        } else {
            const int row = e.ROW;
            const int col = e.COL;
            head.reference = state.snapshot(row, col).rawData;
            state.update(row, col, [&](BoardRecord& r) { r.REFERENCE = head.reference; });
            // The board number written is the entry index k, not the number derived from the
            // head's row and column.
            device.WriteBoardArray(BoardArray::Reference, k, encoded(head.reference));

            // Whichever block was read or written last: the same for every head.
            head.limits = deriveOneKeyLimits(head.reference, LimitMethod::of(device.boardBlock()));
            state.update(row, col, [&](BoardRecord& r) { r.THRESHOLD_HIGH = head.limits.high; });
            device.WriteBoardArray(BoardArray::ThresholdHigh, k, encoded(head.limits.high));
            state.update(row, col, [&](BoardRecord& r) { r.THRESHOLD_LOW = head.limits.low; });
            device.WriteBoardArray(BoardArray::ThresholdLow, k, encoded(head.limits.low));
        }
        // The board is released even when the entry lay outside the layout and nothing was
        // written.
        SelectBoardCommand(device, address, 0);
        head.sent = device.unsentReports() == unsent;
        result.heads.push_back(head);
        // An unplugged tester takes none of the rest either.
        if (!head.sent) break;
        // An entry whose reports did not go out gets no progress step, because the loop has
        // already ended.
        progress.progressStep();
    }
    return result;
}

}  // namespace

// With no identity answer the result has answered false; an unknown device type gives a default
// result with answered true and no heads.
OneKeyResult RunOneKeySetting(CUSBChannel& device, ChannelState& state, WorkProgress& progress) {
    IdentityRecord identity;
    if (!device.ReadIdentity(identity)) {
        OneKeyResult result;
        result.answered = false;
        return result;
    }
    switch (familyOf(identity.deviceType())) {
        case DeviceFamily::SingleBoard: return runSingleBoard(device, state, progress);
        case DeviceFamily::MultiBoard: return runMultiBoard(device, state, progress);
        case DeviceFamily::Unknown: break;
    }
    return {};
}

}  // namespace veltra
