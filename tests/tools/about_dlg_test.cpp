// The about boxes as shown: the firmware fields, the program's version, the
// release history and the logo, in both languages; the short about box and
// the certificate.

#include "tools/about/about_dlg.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

#include "tools/about/copyright_dlg.h"
#include "tools/about/user_about_dlg.h"

using namespace veltra;

// Lets Language be a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(veltra::Language)

namespace {

// Type 0x21, firmware 0x1203, made 5 March 2019, bootloader 0x0001.
FirmwareInfo sampleFirmware() {
    FirmwareInfo info;
    const std::uint8_t bytes[] = {0x21, 0x03, 0x12, 0xE3, 0x07, 3, 5, 0x01, 0x00};
    std::copy(std::begin(bytes), std::end(bytes), info.bytes.begin());
    return info;
}

QString text(QWidget& dialog, const char* id) {
    auto* edit = dialog.findChild<QLineEdit*>(QString::fromLatin1(id));
    // A missing edit yields a "<missing id>" text rather than a null dereference, so the QCOMPARE
    // fails with the id in its message.
    return edit ? edit->text() : QStringLiteral("<missing %1>").arg(QLatin1String(id));
}

void saveShot(QWidget& widget, const QString& name) {
    const QString folder = qEnvironmentVariable("VELTRA_SHOTS_DIR");
    // Screenshots are only written when VELTRA_SHOTS_DIR is set; mkpath creates the folder and any
    // parents first.
    if (folder.isEmpty()) return;
    QDir().mkpath(folder);
    widget.grab().save(QDir(folder).filePath(name));
}

}  // namespace

class AboutDlgTest : public QObject {
    Q_OBJECT

private slots:
    void fieldsInEitherLanguage_data() {
        QTest::addColumn<Language>("language");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("date");
        QTest::addColumn<int>("logo");
        // An empty code means no distributor and gets the maker's logo 132, as does any code not
        // recognised; recognised codes match in any case.
        QTest::newRow("English, maker")
            << Language::English << QString() << "March 05(th),2019" << 132;
        QTest::newRow("Chinese, maker") << Language::Chinese << QString() << "2019-03-05" << 132;
        QTest::newRow("English, Selkran stored in lower case") << Language::English << "selkran"
                                                               << "March 05(th),2019" << 135;
        QTest::newRow("Chinese, Marvolt") << Language::Chinese << "MARVOLT"
                                          << "2019-03-05" << 149;
        QTest::newRow("English, unknown distributor") << Language::English << "ACME"
                                                      << "March 05(th),2019" << 132;
    }
    void fieldsInEitherLanguage() {
        QFETCH(Language, language);
        QFETCH(QString, code);
        QFETCH(QString, date);
        QFETCH(int, logo);
        // The last argument is the program's version, expected in field 1041 as its four numbers
        // joined by dots.
        CUserAboutDlg dialog(sampleFirmware(), code.toStdString(), language, {1, 0, 300, 34});
        dialog.show();
        // Waits until the window is exposed so that the checked sizes and the saved grab come from
        // a painted dialog.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));

        QCOMPARE(dialog.windowTitle(), QStringLiteral("About CTP Sabletrace System"));
        QCOMPARE(text(dialog, "1034"), QStringLiteral("2.1"));
        QCOMPARE(text(dialog, "1035"), QStringLiteral("1.2.0.3"));
        QCOMPARE(text(dialog, "1036"), date);
        QCOMPARE(text(dialog, "1037"), QStringLiteral("0.0.0.1"));
        QCOMPARE(text(dialog, "1041"), QStringLiteral("1.0.300.34"));
        QCOMPARE(dialog.logoBitmap(), logo);
        auto* picture = dialog.findChild<QLabel*>(QStringLiteral("1042"));
        QCOMPARE(picture->pixmap().size(), QSize(380, 420));

        // E.g. Chinese with "MARVOLT" saves about_zh_marvolt.png; an empty code saves
        // about_en_maker.png or about_zh_maker.png.
        const QString name = QStringLiteral("about_%1_%2.png")
                                 .arg(language == Language::English ? "en" : "zh")
                                 .arg(code.isEmpty() ? QStringLiteral("maker") : code.toLower());
        saveShot(dialog, name);
    }

    void releaseHistoryNewestFirst() {
        CUserAboutDlg dialog(sampleFirmware(), {}, Language::English, {1, 0, 0, 0});
        auto* list = dialog.findChild<QTableWidget*>(QStringLiteral("1043"));
        // 35 releases, the newest in row 0 and the first release in row 34.
        QCOMPARE(list->rowCount(), 35);
        QCOMPARE(list->columnCount(), 8);
        const QStringList headers{"Num",    "Data",        "App Ver",        "Description",
                                  "FW Ver", "Description", "BootLoader Ver", "Description"};
        const QList<int> widths{60, 100, 100, 200, 100, 200, 120, 200};
        for (int c = 0; c < 8; ++c) {
            // Checks each of the eight headers and its column width in the same order.
            QCOMPARE(list->horizontalHeaderItem(c)->text(), headers[c]);
            QCOMPARE(list->columnWidth(c), widths[c]);
        }
        // Collects one row's texts across all columns so a whole row can be compared at once.
        auto row = [list](int r) {
            QStringList cells;
            for (int c = 0; c < list->columnCount(); ++c) cells << list->item(r, c)->text();
            return cells;
        };
        QCOMPARE(row(0), (QStringList{"34", "2021.12.07", "V1.0.0.34",
                                      QString::fromUtf8("针对干扰严重情况的安全模式."),
                                      "V0.0.1.5 above", "recommend V0.0.2.0", "V0.0.0.1",
                                      QString::fromUtf8("此模式为读取数据时才通电，可以避免严重干扰"
                                                        "情况，但会严重降低读取速度！")}));
        QCOMPARE(row(34),
                 (QStringList{"1", "2013.02.12", "NA", "NA", "V0.0.0.6", "Initial release version",
                              "V0.0.0.1", "Initial release version"}));
        // Release 11 twice, the later one above.
        QCOMPARE(row(23).mid(0, 3), (QStringList{"11", "2013.11.20", "V1.0.0.11"}));
        // Row 24 carries release number 11 too, with an older date and app version V1.0.0.10.
        QCOMPARE(row(24).mid(0, 4), (QStringList{"11", "2013.11.04", "V1.0.0.10",
                                                 "Add Pearson's Correlation parameter"}));
    }

    void buttonsClose() {
        // Each button gets a fresh dialog: "1" must accept and "2" reject, and both hide it.
        for (const char* id : {"1", "2"}) {
            CUserAboutDlg dialog(sampleFirmware(), {}, Language::English, {1, 0, 0, 0});
            dialog.show();
            dialog.findChild<QPushButton*>(QString::fromLatin1(id))->click();
            QVERIFY(dialog.isHidden());
            QCOMPARE(dialog.result(), strcmp(id, "1") == 0 ? QDialog::Accepted : QDialog::Rejected);
        }
    }

    void shortAboutBox() {
        CAboutDlg dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("About VeltraconductPlusDlg"));
        QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("text"))->text(),
                 QStringLiteral("Capacitive TouchPanel Sabletrace Solution V1.0"));
        saveShot(dialog, QStringLiteral("about_short.png"));
        dialog.findChild<QPushButton*>(QStringLiteral("1"))->click();
        QVERIFY(dialog.isHidden());
    }

    void certificate() {
        // Both certificate buttons close the box; the screenshot is taken once, before "1" is
        // clicked.
        for (const char* id : {"1", "2"}) {
            CCopyrightDlg dialog;
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            auto* picture = dialog.findChild<QLabel*>(QStringLiteral("picture"));
            QCOMPARE(picture->pixmap().size(), QSize(450, 616));
            auto* button = dialog.findChild<QPushButton*>(QString::fromLatin1(id));
            QCOMPARE(button->text(), QString::fromUtf8(strcmp(id, "1") == 0 ? "确定" : "取消"));
            if (strcmp(id, "1") == 0) saveShot(dialog, QStringLiteral("certificate.png"));
            button->click();
            QVERIFY(dialog.isHidden());
        }
    }
};

// Creates the QApplication the widgets need and runs each private slot as a test.
QTEST_MAIN(AboutDlgTest)
#include "about_dlg_test.moc"
