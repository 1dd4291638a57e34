/*
 * Holds the release history as a constant table. Each row carries eight string views in the column
 * order of kReleaseColumns: the number, the date, then a version and a description for the
 * program, the firmware and the bootloader. An empty description means nothing was noted for that
 * part in that release. Row 1 carries NA in the program's two columns. The Num column is plain
 * text, so nothing here checks for or merges a repeated number. releaseHistory() hands out the
 * table unchanged and leaves the display order to the caller.
 */
#include "tools/about/release_history.h"

namespace veltra::about {

namespace {

// The firmware version of every row from 27 on, so all those rows read the same.
constexpr std::string_view kAbove = "V0.0.1.5 above";
// The firmware description paired with kAbove in rows 27 to 34.
constexpr std::string_view kRecommend = "recommend V0.0.2.0";
// The bootloader version of every row. No row changes it, and only row 1 gives the bootloader a
// description.
constexpr std::string_view kBoot = "V0.0.0.1";

// clang-format off
constexpr ReleaseRow kRows[] = {
    {"1", "2013.02.12", "NA", "NA", "V0.0.0.6", "Initial release version", kBoot, "Initial release version"},
    {"2", "2013.02.13", "V1.0.0.1", "Show channel bars of one head", "V0.0.0.6", "", kBoot, ""},
    {"3", "2013.02.14", "V1.0.0.2", "Add buzzer and indicator LED menu", "V0.0.0.7", "Add buzzer and lamp outputs", kBoot, ""},
    {"4", "2013.02.16", "V1.0.0.3", "Add Save and Load menu", "V0.0.0.7", "", kBoot, ""},
    {"5", "2013.03.15", "V1.0.0.4", "Add camera dialog", "V0.0.0.7", "", kBoot, ""},
    {"6", "2013.04.09", "V1.0.0.5", "Add excess indication", "V0.0.0.8", "Keep excess indication setting", kBoot, ""},
    {"7", "2013.05.21", "V1.0.0.6", "Add limits by percentage or by gaps", "V0.0.0.8", "", kBoot, ""},
    {"8", "2013.06.27", "V1.0.0.7", "Add English user interface", "V0.0.0.9", "Add language setting", kBoot, ""},
    {"9", "2013.08.13", "V1.0.0.8", "Add raw data file", "V0.0.0.9", "", kBoot, ""},
    {"10", "2013.09.24", "V1.0.0.9", "Faster channel bar drawing", "V0.0.1.0", "Faster raw data reading", kBoot, ""},
    {"11", "2013.11.04", "V1.0.0.10", "Add Pearson's Correlation parameter", "V0.0.1.3", "", kBoot, ""},
    {"11", "2013.11.20", "V1.0.0.11", "Fix Pearson's Correlation threshold display", "V0.0.1.3", "", kBoot, ""},
    {"12", "2014.01.07", "V1.0.0.12", "Add check updates", "V0.0.1.3", "", kBoot, ""},
    {"13", "2014.03.04", "V1.0.0.13", "Add multi-board tester", "V0.0.1.4", "Add expansion board selection", kBoot, ""},
    {"14", "2014.04.22", "V1.0.0.14", "Add expand board setting", "V0.0.1.4", "", kBoot, ""},
    {"15", "2014.06.17", "V1.0.0.15", "Add board mapping table", "V0.0.1.4", "", kBoot, ""},
    {"16", "2014.08.26", "V1.0.0.16", "Add quick recovery tool", "V0.0.1.4", "", kBoot, ""},
    {"17", "2014.10.14", "V1.0.0.17", "Show firmware information", "V0.0.1.4", "Add firmware information", kBoot, ""},
    {"18", "2014.12.02", "V1.0.0.18", "Save expansion boards in project file", "V0.0.1.4", "", kBoot, ""},
    {"19", "2015.01.27", "V1.0.0.19", "Restart tester after loading a project", "V0.0.1.4", "", kBoot, ""},
    {"20", "2015.03.17", "V1.0.0.20", "Add save as old format", "V0.0.1.4", "", kBoot, ""},
    {"21", "2015.05.12", "V1.0.0.21", "Add one key setting", "V0.0.1.4", "", kBoot, ""},
    {"22", "2015.06.30", "V1.0.0.22", "Restart a tester whose readings stall", "V0.0.1.5", "Fix stalled raw data", kBoot, ""},
    {"23", "2015.08.18", "V1.0.0.23", "Add delay counter", "V0.0.1.5", "Add delay counter", kBoot, ""},
    {"24", "2015.09.29", "V1.0.0.24", "Add distributor logo", "V0.0.1.5", "", kBoot, ""},
    {"25", "2015.11.10", "V1.0.0.25", "Faster reconnection", "V0.0.1.5", "", kBoot, ""},
    {"26", "2015.12.15", "V1.0.0.26", "Add software copyright certificate", "V0.0.1.5", "", kBoot, ""},
    {"27", "2016.01.18", "V1.0.0.27", "Add user define channel order", kAbove, kRecommend, kBoot, ""},
    {"28", "2016.06.21", "V1.0.0.28", "Keep channel order in project file", kAbove, kRecommend, kBoot, ""},
    {"29", "2017.03.14", "V1.0.0.29", "Refresh expand board setting while testing", kAbove, kRecommend, kBoot, ""},
    {"30", "2018.05.08", "V1.0.0.30", "Faster multi-board reading", kAbove, kRecommend, kBoot, ""},
    {"31", "2019.04.16", "V1.0.0.31", "Chinese status bar texts", kAbove, kRecommend, kBoot, ""},
    {"32", "2020.06.23", "V1.0.0.32", "Fix delay counter with trigger input", kAbove, kRecommend, kBoot, ""},
    {"33", "2021.03.30", "V1.0.0.33", "Clear excess indication with Enter", kAbove, kRecommend, kBoot, ""},
    {"34", "2021.12.07", "V1.0.0.34", "针对干扰严重情况的安全模式.", kAbove, kRecommend, kBoot,
     "此模式为读取数据时才通电，可以避免严重干扰情况，但会严重降低读取速度！"},
};
// clang-format on

}  // namespace

// The span views the namespace-scope array and its string literals, so it stays valid for the
// whole run. Its first element is release 1 and its last is release 34.
std::span<const ReleaseRow> releaseHistory() { return kRows; }

}  // namespace veltra::about
