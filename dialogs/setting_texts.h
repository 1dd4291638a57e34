#pragma once
// Texts of the baseline setting dialog in both languages. Texts the tester's
// operators know only in one form are the same in both.

#include "device/language.h"

namespace veltra::setting_texts {

inline constexpr Bilingual kTitleSingle{"Baseline setting", "基准值设置"};
// Filled with the head row, then the head column.
inline constexpr Bilingual kTitleMulti{"Row %1,Col %2 Baseline setting", "%1行,%2列基准值设置"};
inline constexpr Bilingual kAverageRow{"AVG", "均值"};
inline constexpr Bilingual kRead{"Read", "读取"};
inline constexpr Bilingual kByPercentage{"By percentage", "按百分比"};
inline constexpr Bilingual kByGaps{"By upper&&lower limits", "按上下限"};
inline constexpr Bilingual kOpenAll{"Open all channels", "全部打开"};
inline constexpr Bilingual kCloseAll{"Close all channels", "全部关闭"};
inline constexpr Bilingual kLoad{"Load", "载入"};
inline constexpr Bilingual kSave{"Save", "保存"};
inline constexpr Bilingual kGetBaseline{"Average", "求基准"};
inline constexpr Bilingual kPearsonSwitch{"Threshold", "相似度阀值"};

// Resource texts, the same in both languages.
inline constexpr const char* kNumberColumn = "No.";
inline constexpr const char* kViewRange = "View Range";
inline constexpr const char* kThresholdSetting = "Threshold Setting";
inline constexpr const char* kPearsonValue = "Pearson Value";
inline constexpr const char* kUpper = "Upper";
inline constexpr const char* kLower = "Lower";
inline constexpr const char* kWholeChannel = "Settings for the whole of the channel";
inline constexpr const char* kParticularChannel = "Particularly channel";
inline constexpr const char* kApply = "Apply";
inline constexpr const char* kCustomizedOrder = "Customized order";
inline constexpr const char* kOk = "Ok";
inline constexpr const char* kCancel = "Cancel";

// Messages.
inline constexpr const char* kAverageFailed = "ERR";
inline constexpr const char* kChooseChannel = "请选择需要单独设置的通道！";
inline constexpr const char* kBadOrderEntry = "数据不合法，有大于31或者小于0的序号！";
inline constexpr const char* kEnterNumber = "请输入一个数字。";
inline constexpr const char* kReallyReload = "真正需要重新载入？";
inline constexpr const char* kNoFile = "文件不存在";
// Filled with the count.
inline constexpr Bilingual kLinesSkipped{"%1 lines of the file are not readings and were skipped.",
                                         "文件中有%1行不是读数，已跳过。"};
// Filled with the file's path and the reason.
inline constexpr Bilingual kSaveFailed{"The readings could not be saved to %1: %2",
                                       "读数无法保存到 %1：%2"};

}  // namespace veltra::setting_texts
