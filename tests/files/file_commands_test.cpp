// File > Save and File > Load as the operator uses them, on a simulated 8 x 8
// tester: the choosers' filter and suffix, the work on the runner with its
// progress in the status bar, the messages, and after the load's restart the
// head that was changed is back. A file of the other family is refused with
// the tester untouched; a file that cannot be written is reported with its
// path; the old format's entry stays disabled but its command still writes.

#include <QProgressBar>
#include <QtTest>
#include <atomic>
#include <filesystem>
#include <memory>

#include "app/commands/command_ids.h"
#include "app/commands/device_work_runner.h"
#include "app/commands/language_text.h"
#include "app/main_window.h"
#include "display/color_bar.h"
#include "display/status_bar_ex.h"
#include "files/ini_file.h"
#include "files/project_texts.h"
#include "sim/simulated_bus.h"
#include "tests/support/at_command.h"
#include "tests/support/window_rig.h"

using namespace veltra;
using veltra::testing::RecordingPrompts;
namespace texts = veltra::project_texts;

namespace {

constexpr int kWaitMs = 20000;

// Pauses at a twentieth of their length, not the rig's usual fiftieth.
struct Rig : testing::WindowRig {
    explicit Rig(sim::TesterImage image)
        : WindowRig({.image = std::move(image), .paceDivisor = 20}) {}
    QString text(const Bilingual& t) const {
        return textIn(t, languageOf(window->device().config()));
    }
    // The box that showed text.
    const RecordingPrompts::Shown* box(const QString& text) const {
        for (const auto& shown : prompts.shown) {
            if (shown.text == text) return &shown;
        }
        return nullptr;
    }
    const RecordingPrompts::Shown* last(RecordingPrompts::Kind kind) const {
        for (auto it = prompts.shown.rbegin(); it != prompts.shown.rend(); ++it) {
            if (it->kind == kind) return &*it;
        }
        return nullptr;
    }
};

QString tempPath(const char* name) {
    return QDir::temp().filePath(QStringLiteral("file_commands_test_%1_%2")
                                     .arg(QCoreApplication::applicationPid())
                                     .arg(QString::fromUtf8(name)));
}

ChannelValues boardReference(const sim::SimulatedTester& tester, int board) {
    return decodeLe16Array(tester.memory(static_cast<std::uint16_t>(256 * board + 256), 64));
}

}  // namespace

class FileCommandsTest : public QObject {
    Q_OBJECT

private slots:
    void saveChangeLoadBringsTheHeadBack() {
        Rig rig(sim::TesterImage::multiBoard(8, 8));
        QTRY_VERIFY_WITH_TIMEOUT(rig.acquiring(), kWaitMs);
        const QString path = tempPath("eight.ini");
        QFile::remove(path);

        QSignalSpy progressSteps(rig.window->statusBarEx().progress(), &QProgressBar::valueChanged);
        rig.prompts.paths = {path};
        rig.window->runCommand(ID_SAVE);
        const auto* chooser = rig.last(RecordingPrompts::Kind::SaveFile);
        QVERIFY(chooser);
        QCOMPARE(chooser->text, QStringLiteral("配置文件(*.ini)"));
        QCOMPARE(chooser->defaultSuffix, QStringLiteral("ini"));
        // The work runs on the runner: the GUI thread is back at once and the
        // status bar shows the progress.
        QVERIFY(rig.window->runner().busy());
        QTRY_COMPARE_WITH_TIMEOUT(rig.prompts.count(rig.text(texts::kSaved)), 1, kWaitMs);
        QVERIFY(progressSteps.count() >= 64);
        QCOMPARE(rig.box(rig.text(texts::kSaved))->caption, QStringLiteral("参数保存"));
        QCOMPARE(rig.box(rig.text(texts::kSaved))->icon, Prompts::Icon::Information);
        QVERIFY(!rig.window->statusBarEx().progress()->isVisible());
        const files::IniFile saved = files::IniFile::load(path.toStdString()).file;
        QCOMPARE(saved.get("GLOBALPARAMETER", "GUIROW"), std::string("8"));
        QVERIFY(saved.contains("EXPANDBOARD_63_PARA", "MASK"));

        // Head (1, 1) is board 9: its reference changes in the tester.
        const ChannelValues before = boardReference(*rig.tester, 9);
        QCOMPARE(rig.window->grid().state().snapshot(1, 1).REFERENCE, before);
        std::array<std::uint8_t, 64> changed{};
        changed.fill(0x11);
        rig.window->device().WriteBoardArray(BoardArray::Reference, 9, changed);
        QVERIFY(boardReference(*rig.tester, 9) != before);

        const std::uint64_t restarts = rig.tester->restartCommands();
        rig.prompts.paths = {path};
        rig.window->runCommand(ID_LOAD);
        QCOMPARE(rig.last(RecordingPrompts::Kind::OpenFile)->text,
                 QStringLiteral("配置文件(*.ini)"));
        QVERIFY(rig.window->runner().busy());
        QTRY_COMPARE_WITH_TIMEOUT(rig.prompts.count(rig.text(texts::kLoaded)), 1, kWaitMs);
        QCOMPARE(rig.box(rig.text(texts::kLoaded))->caption, QStringLiteral("参数载入"));
        QCOMPARE(boardReference(*rig.tester, 9), before);
        // The restart brings the loaded set-up into the window.
        QTRY_COMPARE_WITH_TIMEOUT(rig.tester->restartCommands(), restarts + 1, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(rig.acquiring(), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(rig.window->grid().state().snapshot(1, 1).REFERENCE, before,
                                  kWaitMs);
        QFile::remove(path);
    }

    void aFileOfTheOtherFamilyIsRefusedAndNothingWritten() {
        const QString path = tempPath("single.ini");
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(
                "[GLOBALPARAMETER]\r\nDEVICETYPE=VELTRACONDUCT\r\nGUIROW=1\r\nGUICOL=1\r\n"
                "[PARAMETER]\r\nPERCENTAGE=77\r\n");
        }
        Rig rig(sim::TesterImage::multiBoard(2, 2));
        QTRY_VERIFY_WITH_TIMEOUT(rig.acquiring(), kWaitMs);
        const sim::TesterStore before = rig.tester->store();
        rig.prompts.paths = {path};
        rig.window->runCommand(ID_LOAD);
        QTRY_COMPARE_WITH_TIMEOUT(rig.prompts.count(rig.text(texts::kTypeMismatch)), 1, kWaitMs);
        QCOMPARE(rig.box(rig.text(texts::kTypeMismatch))->caption, QApplication::applicationName());
        QCOMPARE(rig.box(rig.text(texts::kTypeMismatch))->icon, Prompts::Icon::None);
        QVERIFY(rig.tester->store() == before);
        QCOMPARE(rig.prompts.count(rig.text(texts::kLoaded)), 0);
        QFile::remove(path);
    }

    // A file without some sections still loads (their keys read as 0), as it
    // does on the stations, but the operator is told which ones it lacked.
    void missingSectionsAreNamedBeforeTheLoadIsDone() {
        const QString path = tempPath("bare.ini");
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("[GLOBALPARAMETER]\r\nDEVICETYPE=VELTRACONDUCT\r\nGUIROW=1\r\nGUICOL=1\r\n");
        }
        Rig rig(sim::TesterImage::singleBoard());
        QTRY_VERIFY_WITH_TIMEOUT(rig.acquiring(), kWaitMs);
        rig.prompts.paths = {path};
        rig.window->runCommand(ID_LOAD);
        QTRY_COMPARE_WITH_TIMEOUT(rig.prompts.count(rig.text(texts::kLoaded)), 1, kWaitMs);
        const QString missing = rig.text(texts::kLoadMissing)
                                    .arg(path, QStringLiteral("PARAMETER, EXPANDBOARD and "
                                                              "BRIDGEBOARD_PARA"));
        const QString chinese = textIn(texts::kLoadMissing, Language::Chinese)
                                    .arg(path, QStringLiteral("PARAMETER、EXPANDBOARD和"
                                                              "BRIDGEBOARD_PARA"));
        QCOMPARE(rig.prompts.count(missing) + rig.prompts.count(chinese), 1);
        const auto* box = rig.box(missing) ? rig.box(missing) : rig.box(chinese);
        QCOMPARE(box->icon, Prompts::Icon::Warning);
        // Told before the success box.
        QVERIFY(box < rig.box(rig.text(texts::kLoaded)));
        QFile::remove(path);
    }

    void aFileThatCannotBeWrittenIsReportedWithItsPath() {
        Rig rig(sim::TesterImage::singleBoard());
        QTRY_VERIFY_WITH_TIMEOUT(rig.acquiring(), kWaitMs);
        const QString path = tempPath("no-such-folder/x.ini");
        rig.prompts.paths = {path};
        rig.window->runCommand(ID_SAVE);
        const QString expected =
            rig.text(texts::kNotSaved).arg(path, QStringLiteral("No such file or directory"));
        QTRY_COMPARE_WITH_TIMEOUT(rig.prompts.count(expected), 1, kWaitMs);
        QCOMPARE(rig.prompts.count(rig.text(texts::kSaved)), 0);
    }

    void cancelledChoosersDoNothing() {
        Rig rig(sim::TesterImage::singleBoard());
        QTRY_VERIFY_WITH_TIMEOUT(rig.acquiring(), kWaitMs);
        const qsizetype boxes = rig.prompts.texts().size();
        rig.window->runCommand(ID_SAVE);
        rig.window->runCommand(ID_LOAD);
        QVERIFY(!rig.window->runner().busy());
        QCOMPARE(rig.prompts.texts().size(), boxes);
    }

    // The tester falls silent while a load writes its boards: the box names
    // where it stopped and what reached the tester, and no success is shown.
    void aLoadCutShortSaysHowFarItGot() {
        Rig rig(sim::TesterImage::multiBoard(2, 2));
        QTRY_VERIFY_WITH_TIMEOUT(rig.acquiring(), kWaitMs);
        const QString path = tempPath("cut.ini");
        QFile::remove(path);
        rig.prompts.paths = {path};
        rig.window->runCommand(ID_SAVE);
        QTRY_COMPARE_WITH_TIMEOUT(rig.prompts.count(rig.text(texts::kSaved)), 1, kWaitMs);

        // Per board 4 mapping blocks and the block are read: board 2's first.
        veltra::testing::AtCommand at(0x23, 11,
                                      [&rig] { rig.tester->setReplyDropProbability(1.0); });
        rig.window->device().setObserver(&at);
        rig.prompts.paths = {path};
        rig.window->runCommand(ID_LOAD);
        const Language language = languageOf(rig.window->device().config());
        const QString expected =
            textIn(texts::kLoadStopped, language)
                .arg(textIn(texts::kUnanswered, language)
                         .arg(QStringLiteral("board 2 mapping table")),
                     QStringLiteral("GLOBALPARAMETER, PARAMETER, EXPANDBOARD, "
                                    "EXPANDBOARD_00_PARA and EXPANDBOARD_01_PARA"));
        QTRY_COMPARE_WITH_TIMEOUT(rig.prompts.count(expected), 1, kWaitMs);
        rig.window->device().setObserver(nullptr);
        rig.tester->setReplyDropProbability(0.0);
        QCOMPARE(rig.box(expected)->icon, Prompts::Icon::Warning);
        QCOMPARE(rig.prompts.count(rig.text(texts::kLoaded)), 0);
        QFile::remove(path);
    }

    void theOldFormatStaysDisabledButItsCommandWrites() {
        Rig rig(sim::TesterImage::multiBoard(2, 2));
        QTRY_VERIFY_WITH_TIMEOUT(rig.acquiring(), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(rig.window->connected(), kWaitMs);
        QAction* save = rig.window->action(ID_SAVE_OLD_FORMAT);
        QAction* load = rig.window->action(ID_LOAD_OLD_FORMAT);
        QVERIFY(save && load);
        QVERIFY(!save->isEnabled());
        QVERIFY(!load->isEnabled());
        QVERIFY(rig.window->action(ID_SAVE)->isEnabled());

        const QString path = tempPath("old.txt");
        QFile::remove(path);
        const qsizetype boxes = rig.prompts.texts().size();
        rig.prompts.paths = {path};
        rig.window->runCommand(ID_SAVE_OLD_FORMAT);
        QCOMPARE(rig.last(RecordingPrompts::Kind::SaveFile)->defaultSuffix, QStringLiteral("txt"));
        QTRY_VERIFY_WITH_TIMEOUT(!rig.window->runner().busy(), kWaitMs);
        const files::IniFile old = files::IniFile::load(path.toStdString()).file;
        QCOMPARE(old.get("GLOBAL", "ROW"), std::string("2"));
        QVERIFY(old.contains("PAGE03_MASK", "CH31"));
        QCOMPARE(rig.prompts.texts().size(), boxes);  // no message when it is done
        QVERIFY(!rig.window->statusBarEx().progress()->isVisible());
        QFile::remove(path);
    }
};

QTEST_MAIN(FileCommandsTest)
#include "file_commands_test.moc"
