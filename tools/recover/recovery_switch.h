#pragma once
// The quick recovery switch without its window: turns a tester into either
// family and puts its configuration back to that family's defaults. One-to-one
// (N = 1) is the single-board family; one-to-N (N = 2..8) the multi-board family
// with N test heads in one row. CRecoverTools and veltractl recover share it.
//
// Every step is a transaction of the device layer: a read that went unanswered
// writes nothing, and the switch writes nothing after it.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "device/language.h"
#include "device/usb_channel.h"
#include "engine/work_progress.h"

namespace veltra::recover {

inline constexpr int kMinHeads = 1;
inline constexpr int kMaxHeads = 8;

// The device-type texts as the switch writes them: one-to-one pads with zero
// bytes, one-to-N fills all 16 bytes (no terminator).
inline constexpr const char* kOneToOneType = "Veltraconduct";
inline constexpr const char* kOneToNType = "VeltraconductPlu";
std::array<std::uint8_t, 16> typeBytes(int heads);
const char* expectedType(int heads);

// The family defaults of register 249 (flags, bytes 1..3 and PEARSONTHRES keep
// the tester's values).
void applyDefaults(ConfigRecord& config, int heads);
inline constexpr std::uint8_t kFirstBoardAddress = 0x70;

// One-to-N's mapping entry k: (row 0, column k, k / 8, k mod 8).
MappingEntry oneRowEntry(int k);
// Before and after each mapping entry.
inline constexpr Millis kEntryPause{150};

// Register 254 bytes 48..63 as stored, up to the first zero byte, case kept.
// Nothing when the tester did not answer.
std::optional<std::string> ReadTypeText(CUSBChannel& device);

enum class Outcome {
    Switched,  // the read-back type is the one written
    NotTaken,  // the tester answered with another type
    NoAnswer,  // a read went unanswered: nothing written after it
    NotSent,   // a write did not reach the tester (unplugged): nothing sent after it
    Stopped,   // asked to stop between mapping entries: nothing written after that
};

// How far a switch got, so that a cut-short one can be told exactly.
struct Result {
    Outcome outcome = Outcome::NoAnswer;
    std::string readBack;  // the type read back (when it was read)
    std::string
        failedStep;  // NoAnswer, NotSent: "device type", "defaults", "mapping entry 3", "read-back"
    bool typeWritten = false;
    bool defaultsWritten = false;
    int entriesWritten = 0;  // one-to-N: entries 0 .. entriesWritten - 1
};
// What a switch that did not end Switched did and did not do: "written: the
// device type, the one-to-8 defaults, mapping entries 0..2; not done: mapping
// entries 3..7, the read-back check".
std::string progressText(const Result& result, int heads);

// One-to-one: the type, its read-back check, then (checked) the defaults.
// One-to-N: the type, the defaults with N columns, the N mapping entries with
// their pauses, then the read-back check. heads is 1..8; progress gets one step
// per mapping entry and is asked between entries whether to stop.
Result Switch(CUSBChannel& device, int heads, WorkProgress& progress);

// ---- texts (the tool's own; Chinese only where the tool has no other) ----
inline constexpr const char* kTitle = "快速恢复工具";
inline constexpr const char* kSwitchButton = "切换";
inline constexpr std::array<const char*, kMaxHeads> kItems = {
    "一拖一", "一拖二", "一拖三", "一拖四", "一拖五", "一拖六", "一拖七", "一拖八"};
inline constexpr const char* kOneToOneNotice = "切换一拖一无需插入扩展板！";
inline constexpr const char* kOneToNNotice =
    "切换一拖N需插入扩展板，并且测试头数量必须与设置的测头数量一致！";
inline constexpr const char* kSwitched = "切换成功!";
inline constexpr const char* kNotSwitched = "切换不成功!";
inline constexpr Bilingual kTitleConnected{"USB Connected", "设备已连接"};
inline constexpr const char* kTitleNoTester = "USB Disconnected";
inline constexpr const char* kTitleRemoved = "Disconnected";

}  // namespace veltra::recover
