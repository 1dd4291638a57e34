// The camera and about commands in the main window against the simulated
// tester: each camera command opens a further window; the about box shows
// the tester's firmware and its distributor's logo; the Help menu offers the
// short about box and the certificate.

#include <QApplication>
#include <QLineEdit>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>
#include <optional>

#include "app/commands/command_ids.h"
#include "app/main_window.h"
#include "sim/simulated_bus.h"
#include "tests/support/silent_reads.h"
#include "tests/support/window_rig.h"
#include "tools/about/about_dlg.h"
#include "tools/about/copyright_dlg.h"
#include "tools/about/user_about_dlg.h"
#include "tools/camera/video_dialog.h"

using namespace veltra;

namespace {

// The window reads the tester through a transport that can fall silent.
struct Rig : testing::WindowRig {
    // Builds the window rig over a simulated tester whose transport is wrapped in SilentReads. A
    // nullopt language leaves the choice to WindowRig.
    explicit Rig(sim::TesterImage image, std::optional<Language> language = std::nullopt)
        : WindowRig({.image = std::move(image),
                     .language = language,
                     .transport = testing::around<testing::SilentReads>}) {}
    // Gives the wrapping SilentReads transport, so a test can stop replies partway through after
    // the window has started acquiring.
    testing::SilentReads& silent() { return transport<testing::SilentReads>(); }
};

// Upper bound, in milliseconds, for each QTRY wait on acquisition.
constexpr int kWaitMs = 10000;

// Runs look on the modal dialog of type T once it is up, then closes it.
template <typename T>
void whenModal(bool* seen, std::function<void(T&)> look) {
    // A zero-delay timer runs the check from the event loop while the command is still in
    // progress. If no modal widget of type T is active yet, the check reschedules itself and tries
    // again on a later pass. After look returns it sets *seen and rejects the dialog, letting the
    // command return. Callers test *seen afterwards.
    QTimer::singleShot(0, [seen, look] {
        auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!dialog) {
            whenModal<T>(seen, look);
            return;
        }
        look(*dialog);
        *seen = true;
        dialog->reject();
    });
}

// Bytes 32 to 47 of the identity register hold the distributor code, as info's output in the CLI
// tests shows. They are zeroed first so a shorter name is padded: a 7-letter name leaves bytes 39
// to 47 zero.
sim::TesterImage withDistributor(const char* distributor) {
    sim::TesterImage image = sim::TesterImage::singleBoard();
    RegisterBytes& identity = image.store.reg(kRegIdentity);
    std::fill(identity.begin() + 32, identity.begin() + 48, 0);
    std::copy(distributor, distributor + std::strlen(distributor), identity.begin() + 32);
    return image;
}

// Looks up the dialog's QLineEdit by object name; the dialogs use numeric strings such as "1034"
// for these names.
QString field(QWidget& dialog, const char* id) {
    return dialog.findChild<QLineEdit*>(QString::fromLatin1(id))->text();
}

}  // namespace

class ToolsCommandTest : public QObject {
    Q_OBJECT

private slots:
    // Running ID_CAMERA twice must leave two visible, non-modal CVideoDialog children of the
    // window.
    void everyCameraCommandOpensAFurtherWindow() {
        Rig rig(sim::TesterImage::singleBoard());
        QTRY_VERIFY_WITH_TIMEOUT(rig.acquiring(), kWaitMs);
        rig.window->runCommand(ID_CAMERA);
        rig.window->runCommand(ID_CAMERA);
        const QList<CVideoDialog*> windows = rig.window->findChildren<CVideoDialog*>();
        QCOMPARE(windows.size(), 2);
        for (CVideoDialog* w : windows) {
            QVERIFY(w->isVisible());
            QVERIFY(!w->isModal());
        }
        // After one is closed and deferred deletes are flushed, both children still exist and the
        // other stays visible. So closing hides a video window without deleting it.
        windows.front()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(rig.window->findChildren<CVideoDialog*>().size(), 2);
        QVERIFY(windows.back()->isVisible());
    }

    // The firmware date field is expected in a different form for each language.
    void aboutShowsTheTestersFirmwareAndLogo_data() {
        QTest::addColumn<bool>("english");
        QTest::addColumn<QString>("date");
        QTest::newRow("English") << true << "September 14(th),2023";
        QTest::newRow("Chinese") << false << "2023-09-14";
    }
    void aboutShowsTheTestersFirmwareAndLogo() {
        QFETCH(bool, english);
        QFETCH(QString, date);
        Rig rig(withDistributor("selkran"), english ? Language::English : Language::Chinese);
        // Waiting until the window is acquiring means the tester has been read before the about
        // box opens.
        QTRY_VERIFY_WITH_TIMEOUT(rig.acquiring(), kWaitMs);
        bool seen = false;
        // Armed before the command, because the box is modal and runCommand does not return while
        // it is open. seen becomes true only if the box was found and looked at.
        whenModal<CUserAboutDlg>(&seen, [&](CUserAboutDlg& dialog) {
            QCOMPARE(field(dialog, "1034"), QStringLiteral("2.1"));
            QCOMPARE(field(dialog, "1035"), QStringLiteral("1.3.0.4"));
            QCOMPARE(field(dialog, "1036"), date);
            QCOMPARE(field(dialog, "1037"), QStringLiteral("0.1.0.2"));
            QCOMPARE(field(dialog, "1041"), QStringLiteral(VELTRA_VERSION));
            QCOMPARE(dialog.logoBitmap(), 135);
        });
        rig.window->runCommand(ID_ABOUT);
        QVERIFY(seen);
    }

    // Without an answer to its read of register 254 the about box shows the
    // maker's logo: no other command's reply passes for the distributor code.
    void anUnansweredIdentityShowsTheMakersLogo() {
        Rig rig(withDistributor("SELKRAN"), Language::English);
        QTRY_VERIFY_WITH_TIMEOUT(rig.acquiring(), kWaitMs);
        // From here the tester's replies are withheld, so the about box has only what the window
        // read earlier.
        rig.silent().setSilent(true);
        bool seen = false;
        whenModal<CUserAboutDlg>(&seen, [](CUserAboutDlg& dialog) {
            QCOMPARE(dialog.logoBitmap(), 132);
            QCOMPARE(field(dialog, "1035"), QStringLiteral("1.3.0.4"));  // the cache
        });
        rig.window->runCommand(ID_ABOUT);
        QVERIFY(seen);
        // Lets the tester answer again.
        rig.silent().setSilent(false);
    }

    void helpMenuOffersTheShortAboutBoxAndTheCertificate() {
        Rig rig(sim::TesterImage::singleBoard());
        QTRY_VERIFY_WITH_TIMEOUT(rig.acquiring(), kWaitMs);
        // Index 3 among the top-level menus is taken as the Help menu.
        QMenu* help = rig.window->topMenu(3);
        QVERIFY(help->actions().contains(rig.window->action(ID_ABOUT_BOX)));
        bool seen = false;
        whenModal<CAboutDlg>(&seen, [](CAboutDlg&) {});
        rig.window->action(ID_ABOUT_BOX)->trigger();
        QVERIFY(seen);

        // seen is reset so the second check proves the certificate dialog opened, not the about
        // box before it.
        seen = false;
        whenModal<CCopyrightDlg>(&seen, [](CCopyrightDlg&) {});
        rig.window->action(ID_COPYRIGHT)->trigger();
        QVERIFY(seen);
    }

    void certificateItemFollowsItsFlag() {
        sim::TesterImage image = sim::TesterImage::singleBoard();
        // Sets CONFIG_NO_CERTIFICATE in the first byte of the config register before the simulated
        // tester is built.
        image.store.reg(kRegConfig)[0] |= CONFIG_NO_CERTIFICATE;
        Rig rig(std::move(image));
        QTRY_VERIFY_WITH_TIMEOUT(rig.acquiring(), kWaitMs);
        // aboutToShow is emitted by hand, without opening the menu, before the certificate
        // action's enabled state is checked.
        emit rig.window->topMenu(3)->aboutToShow();
        QVERIFY(!rig.window->action(ID_COPYRIGHT)->isEnabled());
    }
};

QTEST_MAIN(ToolsCommandTest)
#include "tools_command_test.moc"
