// veltraconduct: start-up of the desktop program (options: program_options.h).
// --unattended closes every message box at once (its text goes to standard
// error): for demonstrations and measurements without an operator.

#include <curl/curl.h>

#include <QApplication>
#include <QFont>
#include <QIcon>
#include <QScreen>
#include <QStringList>
#include <cstdio>
#include <memory>
#include <optional>

#include "app/app_texts.h"
#include "app/main_window.h"
#include "app/program_options.h"
#include "app/prompts.h"
#include "app/screenshot_driver.h"
#include "app/sim_control_window.h"
#include "app/single_instance.h"
#include "app/termination_signals.h"
#include "device/hidapi_transport.h"
#include "device/udev_monitor.h"
#include "sim/simulated_bus.h"

using namespace veltra;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("veltraconduct"));
    QApplication::setApplicationVersion(QStringLiteral(VELTRA_VERSION));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/veltraconduct.png")));
    QFont::insertSubstitution(QString::fromUtf8("微软雅黑"), QStringLiteral("WenQuanYi Micro Hei"));

    const ProgramOptions options = parseProgramArguments(QApplication::arguments());
    std::unique_ptr<Prompts> prompts;
    if (options.unattended) {
        prompts = std::make_unique<UnattendedPrompts>();
    } else {
        prompts = std::make_unique<DialogPrompts>();
    }

    SingleInstance instance(kInstanceName);
    if (!instance.problem().isEmpty()) {
        std::fprintf(stderr, "veltraconduct: starting without the single-instance lock: %s\n",
                     qUtf8Printable(instance.problem()));
    }
    if (!instance.acquired()) {
        prompts->message(nullptr, texts::kAlreadyRunning, QString(), Prompts::Icon::Information);
        return 1;
    }
    if (curl_global_init(CURL_GLOBAL_ALL) != CURLE_OK) {
        prompts->message(nullptr, texts::kSocketStartFailed, QString(), Prompts::Icon::Critical);
        return 1;
    }
    struct CurlCleanup {
        ~CurlCleanup() { curl_global_cleanup(); }
    } curlCleanup;

    // The tester: on USB, or the built-in simulated one.
    std::unique_ptr<HidapiTransport> hidapi;
    std::unique_ptr<UdevMonitor> udev;
    std::unique_ptr<sim::SimulatedBus> bus;
    HidTransport* transport = nullptr;
    DeviceEventSource* events = nullptr;
    if (options.simulate) {
        const std::optional<sim::TesterImage> image = simulatedTesterImage(*options.simulate);
        if (!image) {
            std::fprintf(stderr,
                         "veltraconduct: --simulate takes single, multi or multi:RxC (1..8)\n");
            return 2;
        }
        auto tester = std::make_shared<sim::SimulatedTester>(*image);
        if (!options.simImage.isEmpty()) {
            std::string error;
            if (!tester->attachImage(options.simImage.toStdString(), error)) {
                std::fprintf(stderr, "veltraconduct: %s\n", error.c_str());
                return 2;
            }
        }
        bus = std::make_unique<sim::SimulatedBus>();
        bus->addTester(tester);
        transport = bus.get();
        events = bus.get();
    } else {
        hidapi = std::make_unique<HidapiTransport>();
        udev = std::make_unique<UdevMonitor>();
        transport = hidapi.get();
        events = udev.get();
    }

    SleepPacer pacer;
    CVeltraconductPlusDlgDlg window(*transport, *events, pacer, *prompts);
    if (options.unknownArgument) {
        prompts->message(nullptr, texts::kUnknownArgument, QString(), Prompts::Icon::Critical);
    }
    // The recovery tool would run first for "recover"; this build opens the
    // main window directly.
    // Without a window manager (Xvfb) maximising does nothing: start at the
    // screen's size instead.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        window.setGeometry(screen->availableGeometry());
    }
    // SIGTERM, SIGINT and SIGHUP close the window as its close box does: the
    // tester's outputs go off, and the lock goes with the program.
    TerminationSignals terminations;
    QObject::connect(&terminations, &TerminationSignals::received, &window, &QWidget::close);
    window.setHidLibraryFailed(hidapi && !hidapi->ok());
    window.showMaximized();
    window.initialise();

    // A window of its own, owned by the main window so that closing the main
    // window still ends the program.
    SimControlWindow* control = nullptr;
    if (bus) {
        control = new SimControlWindow(*bus, 0, &window);
        control->show();
    }

    std::unique_ptr<ScreenshotDriver> screenshot;
    int status = 0;
    if (!options.screenshot.isEmpty()) {
        constexpr int kScreenshotTimeoutMs = 60000;
        screenshot =
            std::make_unique<ScreenshotDriver>(window, options.screenshot, kScreenshotTimeoutMs);
        QObject::connect(screenshot.get(), &ScreenshotDriver::finished, &app, [&](bool saved) {
            if (saved) {
                std::printf("%s\n", qUtf8Printable(options.screenshot));
            } else {
                std::fprintf(stderr, "veltraconduct: no verdicts to show within %d s\n",
                             kScreenshotTimeoutMs / 1000);
                status = 1;
            }
            window.close();
            app.quit();
        });
    }
    const int result = app.exec();
    return status != 0 ? status : result;
}
