/*
 * Builds the main window's texts in both languages. Each function picks English when the language
 * is English and Chinese otherwise, then fills in its arguments. The distributor table maps an
 * upper-cased code to the status pane text and a delay-counter flag, and only FENDRIX1 sets that
 * flag.
 */
#include "app/app_texts.h"

namespace veltra::texts {

namespace {
// Contact data of the maker and the distributors.
const QString kMakerWeb = QStringLiteral("www.veltra-instruments.example");
const QString kFendrixWeb = QStringLiteral("www.fendrix-touch.example");
const QString kMarvoltWeb = QStringLiteral("www.marvolt.example");
const QString kQuarstevindPhone = QStringLiteral("+86 755 0000 0000");
const QString kQuarstevindCompany = QString::fromUtf8("夸斯特文德电子");

const QString kSystemEn = QStringLiteral("CTP Sabletrace System");
const QString kSystemZh = QString::fromUtf8("触摸屏翎拓系统");
}  // namespace

QString contextSettingSingle(Language language) {
    const bool english = language == Language::English;
    return english ? QStringLiteral("Baseline setting") : QString::fromUtf8("基准值设定");
}

QString contextSettingMulti(Language language, int row, int col) {
    const bool english = language == Language::English;
    // For row 2 and column 3 the English text reads "Row 2 Col 3 Setting": the first arg fills %1,
    // the second %2.
    return english ? QStringLiteral("Row %1 Col %2 Setting").arg(row).arg(col)
                   : QString::fromUtf8("%1行%2列设置").arg(row).arg(col);
}

DistributorEntry distributorEntry(const QString& code, Language language) {
    const bool english = language == Language::English;
    const QString& system = english ? kSystemEn : kSystemZh;
    // BRASTEL joins the system name and address with two spaces; the other codes use one.
    if (code == QLatin1String("BRASTEL")) return {system + QStringLiteral("  ") + kMakerWeb, false};
    if (code == QLatin1String("FENDRIX")) return {system + QLatin1Char(' ') + kFendrixWeb, false};
    if (code == QLatin1String("FENDRIX1")) return {system + QLatin1Char(' ') + kFendrixWeb, true};
    if (code == QLatin1String("MARVOLT")) return {system + QLatin1Char(' ') + kMarvoltWeb, false};
    // QUARSTEVIND shows a phone number instead of a web address, and its Chinese text starts with
    // the company name rather than the system name.
    if (code == QLatin1String("QUARSTEVIND")) {
        return {english ? kSystemEn + QLatin1Char(' ') + kQuarstevindPhone
                        : kQuarstevindCompany + QString::fromUtf8(" 测试系统 ") + kQuarstevindPhone,
                false};
    }
    // Any other code, an empty one included, gets a system name with no address and no delay
    // counter.
    return {english ? QStringLiteral("Capacitive Touch Panel Sabletrace System") : kSystemZh,
            false};
}

QString permissionDenied(Language language, const QString& node) {
    const bool english = language == Language::English;
    const QString commands =
        QStringLiteral("sudo udevadm control --reload-rules && sudo udevadm trigger");
    if (english) {
        return QStringLiteral(
                   "A tester is at %1 but may not be opened (permission denied). "
                   "Install the udev rule 70-veltra-tester.rules, then run: %2")
            .arg(node, commands);
    }
    return QString::fromUtf8(
               "测试仪在 %1，但没有权限打开。请安装 udev 规则 "
               "70-veltra-tester.rules，然后运行：%2")
        .arg(node, commands);
}

}  // namespace veltra::texts
