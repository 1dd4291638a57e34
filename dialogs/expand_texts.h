#pragma once
// Texts of the expansion board setting and the delay counter. The dialogs'
// own controls carry their resource texts in one language only.

#include "device/language.h"

namespace veltra::expand_texts {

// The expansion board dialog (its resource is English).
inline constexpr const char* kTitle = "Expand board setting";
inline constexpr const char* kExpandBoard = "Expandboard";
inline constexpr const char* kNumbers = "Numbers";
inline constexpr const char* kAddress = "Address";
inline constexpr const char* kColRow = "Col&&Row ";
inline constexpr const char* kRows = "Numbers of rows ";
inline constexpr const char* kCols = "Numbers of cols";
inline constexpr const char* kRead = "Read";
inline constexpr const char* kSaveApply = "Save&&Apply";
inline constexpr const char* kMapping = "Address mapping";
inline constexpr const char* kInitiation = "Initiation";
inline constexpr const char* kSave = "Save";
inline constexpr const char* kOk = "OK";
inline constexpr const char* kCancel = "Cancel";
inline constexpr const char* kColumns[] = {"Num", "Row", "Col", "Index", "Channel"};
inline constexpr int kColumnWidth = 60;

// The delay counter dialog (resource 157; its texts are Chinese).
inline constexpr const char* kDelayTitle = "Dialog";
inline constexpr const char* kDelaySwitch = "延时计数器";
inline constexpr const char* kDelayOk = "确定";
inline constexpr const char* kDelayCancel = "取消";

// A read went unanswered: what came after it was not written.
inline constexpr Bilingual kNoAnswer{
    "The tester did not answer. What comes after the unanswered read was not written.",
    "设备无应答，其后的设置未写入！"};
inline constexpr Bilingual kNoAnswerRead{"The tester did not answer; nothing was read.",
                                         "设备无应答，未读取到设置！"};

}  // namespace veltra::expand_texts
