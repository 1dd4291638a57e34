#pragma once
// The one-key setting: the raw values shown for every test head become its
// reference (REFERENCE), the upper and lower limits follow from that reference
// with the threshold method already configured, and all three arrays go into
// the tester and into the channel state. MASK, order, view range and Pearson
// settings are not touched. Qt-free: the main window runs it on its long-work
// runner, veltractl on the console; both through RunOneKeySetting.

#include <cstdint>
#include <vector>

#include "device/device_records.h"
#include "device/language.h"
#include "device/usb_channel.h"
#include "engine/channel_state.h"
#include "engine/work_progress.h"

namespace veltra {

// The threshold method fields shared by ConfigRecord and BoardBlock.
struct LimitMethod {
    std::uint8_t type = 0;  // 1: percentage; any other value: gaps
    std::uint16_t percentage = 0;
    std::uint16_t allowedHigh = 0;  // ALLOWEDTHRES_HIGH
    std::uint16_t allowedLow = 0;   // ALLOWEDTHRES_LOW

    template <std::size_t N>
    static LimitMethod of(const SettingsBytes<N>& settings) {
        return {settings.type(), settings.percentage(), settings.allowedThresHigh(),
                settings.allowedThresLow()};
    }
};

struct HeadLimits {
    ChannelValues high{};
    ChannelValues low{};
    bool operator==(const HeadLimits&) const = default;
};

// R x P / 100 in floating point, truncated toward zero, its low 16 bits. The
// difference is truncated before it is added or taken away (so 10 % of 1005
// gives 905 .. 1105).
std::uint16_t oneKeyPercentageDifference(std::uint16_t reference, std::uint16_t percentage);
// Percentage (type 1): R + d and R - d; gaps (any other type): R + high gap and
// R - low gap; all modulo 65536.
HeadLimits deriveOneKeyLimits(const ChannelValues& reference, const LimitMethod& method);

struct OneKeyHead {
    enum class Outcome {
        Written,
        // ROW above EXPANDBOARDROW or COL above EXPANDBOARDCOL: the board was
        // selected and released, nothing written.
        OutsideLayout,
        // ROW or COL 8 or more (no head record), or ADDRESS or CHANNEL 8 or
        // more (no such board or group): nothing sent at all.
        NotAddressable,
    };
    int entry = 0;  // mapping entry, which is also the board number written
    MappingEntry mapping;
    Outcome outcome = Outcome::Written;
    ChannelValues reference{};
    HeadLimits limits;
    // False when a report of this entry did not reach the tester (unplugged):
    // its values may not be in the tester, and the run stopped there.
    bool sent = true;
};

struct OneKeyResult {
    DeviceFamily family = DeviceFamily::Unknown;  // Unknown: nothing was done
    // False when the device type went unanswered: nothing was done.
    bool answered = true;
    std::vector<OneKeyHead> heads;
    // The work was asked to stop and ended before its last entry.
    bool stopped = false;
    // The last head's writes did not all reach the tester; nothing after it was sent.
    bool unsent() const { return !heads.empty() && !heads.back().sent; }
    // The completion message is shown: every entry of a known family went out.
    bool completed() const { return family != DeviceFamily::Unknown && !stopped && !unsent(); }
};

// Reads the device type; single board: head (0, 0) into registers 250, 251,
// 252; multi-board: every mapping entry k < EXPANDBOARDROW x EXPANDBOARDCOL
// (recomputed from the ConfigRecord cache before each entry, at most the 64
// entries of the table): SelectBoard, the three arrays of board k, release. The
// limit method comes from the ConfigRecord cache (single board) or the
// BoardBlock cache (multi-board). Each transfer takes the command lock for its
// own duration. progress gets one step per entry and is asked between entries
// whether to stop. An entry whose reports did not all reach the tester (it was
// unplugged) ends the run there.
OneKeyResult RunOneKeySetting(CUSBChannel& device, ChannelState& state, WorkProgress& progress);

inline constexpr Bilingual kOneKeyCompleted{"Onekey setting completed!", "一键设置完成!"};
// Filled with the head's row and column.
inline constexpr Bilingual kOneKeyNotSent{
    "The one-key setting stopped at head (%1, %2): the tester could not be reached. Heads after "
    "it were not written. Run it again once the tester is connected.",
    "一键设置在测试头（%1, "
    "%2）处停止：无法连接测试仪，之后的测试头没有写入。请在测试仪连接后重新执行。"};

}  // namespace veltra
