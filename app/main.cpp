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
#include "app/records/records_feature.h"
#include "app/screenshot_driver.h"
#include "app/sim_control_window.h"
#include "app/single_instance.h"
#include "app/termination_signals.h"
#include "records/records_path.h"
#include "sim/device_link.h"
#include "tools/recover/recover_tools.h"

using namespace veltra;

namespace {
// The simulated tester's image file could not be read or saved (as veltractl).
constexpr int kExitImage = 4;
}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("veltraconduct"));
    QApplication::setApplicationVersion(QStringLiteral(VELTRA_VERSION));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/veltraconduct.png")));
    QFont::insertSubstitution(QString::fromUtf8("微软雅黑"), QStringLiteral("WenQuanYi Micro Hei"));

    ProgramOptions options;
    try {
        options = parseProgramArguments(QApplication::arguments());
    } catch (const sim::OptionError& e) {
        std::fprintf(stderr, "veltraconduct: %s\n", e.what());
        return 2;
    }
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

    // The tester: on USB, or the built-in simulated one (the same start-up path
    // as veltractl's).
    sim::DeviceLink::Failure failure;
    std::string failureText;
    const std::unique_ptr<sim::DeviceLink> link =
        sim::DeviceLink::open(options.link, failure, failureText);
    if (!link) {
        std::fprintf(stderr, "veltraconduct: %s\n", failureText.c_str());
        if (!options.unattended) {
            prompts->message(nullptr, QString::fromStdString(failureText),
                             QStringLiteral("veltraconduct"), Prompts::Icon::Critical);
        }
        return failure == sim::DeviceLink::Failure::Image ? kExitImage : 1;
    }
    DeviceEventSource& events = link->events();
    if (!link->notice().empty())
        std::fprintf(stderr, "veltraconduct: %s\n", link->notice().c_str());

    SleepPacer pacer;
    // SIGTERM, SIGINT and SIGHUP close the window in front as its close box
    // does: the tester's outputs go off, and the lock goes with the program.
    TerminationSignals terminations;
    // "recover": the recovery tool first, with a device object of its own; the
    // main window follows when it is closed (not when a signal closed it).
    if (options.recover) {
        CRecoverTools tool(link->transport(), events, pacer, *prompts);
        bool terminated = false;
        const QMetaObject::Connection toTool = QObject::connect(
            &terminations, &TerminationSignals::received, &tool, [&terminated, &tool] {
                terminated = true;
                tool.reject();
            });
        tool.exec();
        QObject::disconnect(toTool);
        if (terminated) {
            const std::string error = link->finishImage();
            if (!error.empty()) std::fprintf(stderr, "veltraconduct: %s\n", error.c_str());
            return error.empty() ? 0 : kExitImage;
        }
    }
    CVeltraconductPlusDlgDlg window(link->transport(), events, pacer, *prompts);
    if (options.unknownArgument) {
        prompts->message(nullptr, texts::kUnknownArgument, QString(), Prompts::Icon::Critical);
    }
    // Without a window manager (Xvfb) maximising does nothing: start at the
    // screen's size instead.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        window.setGeometry(screen->availableGeometry());
    }
    QObject::connect(&terminations, &TerminationSignals::received, &window, &QWidget::close);
    // Test records, in the user's data folder.
    if (const std::string records = DefaultRecordsPath(); !records.empty()) {
        window.records().start(records);
    }
    window.showMaximized();
    window.initialise();

    // A window of its own, owned by the main window so that closing the main
    // window still ends the program.
    SimControlWindow* control = nullptr;
    if (sim::SimulatedBus* bus = link->bus()) {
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
            } else if (screenshot->timedOut()) {
                std::fprintf(stderr, "veltraconduct: no verdicts to show within %d s\n",
                             kScreenshotTimeoutMs / 1000);
                status = 1;
            } else {
                std::fprintf(stderr, "veltraconduct: the picture could not be saved to %s\n",
                             qUtf8Printable(options.screenshot));
                status = 1;
            }
            window.close();
            app.quit();
        });
    }
    const int result = app.exec();
    // Everything the simulated tester was told must be in its image file.
    if (const std::string error = link->finishImage(); !error.empty()) {
        std::fprintf(stderr, "veltraconduct: %s\n", error.c_str());
        if (status == 0 && result == 0) status = kExitImage;
    }
    return status != 0 ? status : result;
}
