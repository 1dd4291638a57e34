/*
 * Holds the texts of the test-records pane, its warnings and its reset question as constexpr
 * Bilingual pairs, English first and Chinese second.
 */
#pragma once
// The texts of the test records in the window, in both languages.

#include "device/language.h"

namespace veltra::record_texts {

inline constexpr Bilingual kPanelTitle{"Yield", "良率"};
inline constexpr Bilingual kHead{"Head", "测试头"};
// PASS, FAIL and LOAD read the same in both languages.
inline constexpr Bilingual kPass{"PASS", "PASS"};
inline constexpr Bilingual kFail{"FAIL", "FAIL"};
inline constexpr Bilingual kLoad{"LOAD", "LOAD"};
inline constexpr Bilingual kNoData{"No data", "无数据"};
inline constexpr Bilingual kRate{"Pass rate", "通过率"};
inline constexpr Bilingual kRecent{"Last 50", "最近50"};
inline constexpr Bilingual kSince{"Since", "起始"};
inline constexpr Bilingual kSinceFirst{"the first record", "第一条记录"};
inline constexpr Bilingual kAverage{"Grid average (last 50)", "平均 (最近50)"};
inline constexpr Bilingual kMarkedNote{"marked: 10 points or more below the average",
                                       "标记: 低于平均 10 个百分点以上"};
// Shown in the pane's status line while recording is off, above any current notice.
inline constexpr Bilingual kRecordingOff{"Recording is off", "记录已关闭"};
inline constexpr Bilingual kNoDatabase{"No test records", "无测试记录"};

// Asked before the counters are reset. Only an Ok answer resets them.
inline constexpr Bilingual kResetQuestion{
    "Reset the yield counters of every head? The test records stay in the database.",
    "清零所有测试头的良率计数？测试记录仍保留在数据库中。"};
inline constexpr Bilingual kCaption{"Test records", "测试记录"};
// The records feature fills %1 with the notice's detail through QString::arg. This is one of the
// three kinds that also raise a warning box.
inline constexpr Bilingual kSetAside{
    "The test records database was damaged. It was moved to\n%1\nand a new one was started.",
    "测试记录数据库已损坏，已移至\n%1\n并已新建数据库。"};
inline constexpr Bilingual kRemoved{
    "The test records database\n%1\nwas deleted or replaced while in use. Records go on into "
    "the database now at that path.",
    "测试记录数据库\n%1\n在使用中被删除或替换。之后的记录写入该路径下的数据库。"};
inline constexpr Bilingual kCannotWrite{
    "Test records cannot be stored:\n%1\nThey are kept and tried again.",
    "无法保存测试记录：\n%1\n记录将保留并重试。"};
// Has no %1 and is used without an argument. It replaces an earlier warning in the status line.
inline constexpr Bilingual kWritingAgain{"Test records are stored again", "测试记录已恢复保存"};
// %1 takes the number of dropped records, formatted with QString::number.
inline constexpr Bilingual kDropped{
    "%1 test records lost: the disk fell behind or could not be written",
    "%1 条测试记录丢失：磁盘写入不及或无法写入"};

}  // namespace veltra::record_texts
