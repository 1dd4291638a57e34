#pragma once
// The main window's own texts in both languages: titles, status bar panes,
// messages, and the distributor table behind the right-hand pane.

#include <QString>

#include "device/language.h"

namespace veltra::texts {

inline const QString kTitleNoTester = QStringLiteral("USB Disconnected");
inline const QString kTitleConnectedEn = QStringLiteral("USB Connected");
inline const QString kTitleConnectedZh = QString::fromUtf8("设备已连接");
inline const QString kTitleRemoved = QStringLiteral("Disconnected");
inline const QString kTitleLayoutRefused = QString::fromUtf8("参数设置有误，请重新设置参数！");

inline QString titleConnected(Language language) {
    return language == Language::English ? kTitleConnectedEn : kTitleConnectedZh;
}
inline QString paneConnected(Language language) {
    return language == Language::English ? QStringLiteral("Connected")
                                         : QString::fromUtf8("已连接");
}
inline QString paneDisconnected(Language language) {
    return language == Language::English ? QStringLiteral("Disconnected")
                                         : QString::fromUtf8("未连接");
}
// Pane 1 while the tester leaves its readings unanswered.
inline QString paneNoAnswer(Language language) {
    return language == Language::English ? QStringLiteral("The tester does not answer")
                                         : QString::fromUtf8("测试仪无应答");
}

// The tester went while long work (a project load, a one-key setting, an
// expansion board save) was writing to it: the work stopped part-way.
inline QString workCutByRemoval(Language language) {
    return language == Language::English
               ? QStringLiteral(
                     "The tester was unplugged before the last setting had finished, so it may "
                     "hold only part of it. Connect it again and repeat the setting.")
               : QString::fromUtf8(
                     "设置尚未完成时设备已断开，设备中可能只保存了部分设置。"
                     "请重新连接设备后再次执行该设置！");
}

inline const QString kSafeModeCaption = QString::fromUtf8("安全运行模式警告");
inline const QString kSafeModeText = QString::fromUtf8(
    "安全运行模式警告！\r\n此模式为读取数据时才通电，可以避免严重干扰情况，但会严重降低读取速度！");
inline const QString kAlreadyRunning =
    QString::fromUtf8("已经运行了一个程序，禁止同时开启两个相同的程序!");
inline const QString kUnknownArgument = QString::fromUtf8("错误：未知参数命令！");
inline const QString kSocketStartFailed = QString::fromUtf8("Windows 套接字初始化失败。");

// A tester on the bus that this user may not open, with the udev rule that
// gives access and the commands that apply it.
QString permissionDenied(Language language, const QString& node);

// Context menu Setting texts.
QString contextSettingSingle(Language language);
QString contextSettingMulti(Language language, int row, int col);

// Right-hand status pane text for a distributor code (already upper-cased), and
// whether that distributor has the delay counter item.
struct DistributorEntry {
    QString text;
    bool delayCounterEnabled = false;
};
DistributorEntry distributorEntry(const QString& code, Language language);

}  // namespace veltra::texts
