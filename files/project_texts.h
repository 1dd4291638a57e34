#pragma once
// What the project file and legacy file commands tell the operator, in both
// languages. The three boxes the stations have always shown keep their
// Chinese texts in either language: operators know them by those words.

#include "device/language.h"

namespace veltra::project_texts {

inline constexpr Bilingual kFilter{"配置文件(*.ini)", "配置文件(*.ini)"};
inline constexpr Bilingual kSaveTitle{"Save As", "另存为"};
inline constexpr Bilingual kOpenTitle{"Open", "打开"};

inline constexpr Bilingual kSaved{"文件保存成功！", "文件保存成功！"};
inline constexpr Bilingual kSavedCaption{"参数保存", "参数保存"};
inline constexpr Bilingual kLoaded{"文件载入成功！", "文件载入成功！"};
inline constexpr Bilingual kLoadedCaption{"参数载入", "参数载入"};
inline constexpr Bilingual kTypeMismatch{"设备类型与配置参数不符!", "设备类型与配置参数不符!"};

// Filled with the file's path and the reason.
inline constexpr Bilingual kNotSaved{"The file could not be saved to %1: %2",
                                     "文件无法保存到 %1：%2"};
inline constexpr Bilingual kNotRead{"The file %1 could not be read: %2", "无法读取文件 %1：%2"};
// Filled with what went unanswered.
inline constexpr Bilingual kNoAnswer{
    "The tester did not answer (%1). The command stopped there; nothing was written after it.",
    "测试仪没有应答（%1），操作已在此停止，之后没有写入任何数据。"};
// A load cut short, filled with what stopped it and what was written
// (LoadWrittenText).
inline constexpr Bilingual kLoadStopped{
    "The load stopped at %1. Written to the tester: %2. Not written: the rest of the file; the "
    "tester was not restarted. Load the file again once the tester answers.",
    "载入在%1处停止。已写入测试仪：%"
    "2。未写入：文件的其余部分，测试仪没有重启。请在测试仪恢复应答后重新载入该文件。"};
inline constexpr Bilingual kUnanswered{"%1 (the tester did not answer)", "%1（测试仪没有应答）"};
inline constexpr Bilingual kNotSent{"%1 (the write did not reach the tester)",
                                    "%1（数据没有送达测试仪）"};
inline constexpr Bilingual kNotRestarted{
    "The restart did not reach the tester: the loaded set-up takes effect when the tester "
    "restarts (unplug it and plug it in).",
    "重启命令没有送达测试仪：重新插拔测试仪后，载入的参数才会生效。"};
// Filled with the number of boards asked for.
inline constexpr Bilingual kSaveCut{
    "The grid has %1 heads; the tester holds 64 boards, so the file holds the first 64.",
    "网格有%1个测试头，测试仪只有64块板的参数，文件只保存前64块。"};
// Filled with the file's path and MissingSectionsText.
inline constexpr Bilingual kLoadMissing{
    "The file %1 lacks the section(s) %2: their settings were loaded as 0.",
    "配置文件 %1 中没有 %2 节，这些参数按 0 载入。"};
inline constexpr Bilingual kLoadCut{
    "The file's layout names %1 boards; the tester holds 64, so the first 64 were loaded.",
    "配置文件的布局有%1块板，测试仪只能存64块，只载入了前64块。"};

}  // namespace veltra::project_texts
