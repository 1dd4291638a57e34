#pragma once
// The main window on a simulated tester, as the widget tests drive it: one
// tester on a simulated bus (instant restarts, no noise), the recording
// prompts, a quick pacer, and the window shown and initialised. GUI thread
// only; the window is closed before the tester and bus go.

#include <QSize>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "app/main_window.h"
#include "device/language.h"
#include "sim/simulated_bus.h"
#include "tests/support/quick_pacer.h"
#include "tests/support/recording_prompts.h"

namespace veltra::testing {

struct WindowRigOptions {
    sim::TesterImage image = sim::TesterImage::singleBoard();
    // Written into the image's configuration; unset keeps the image's own.
    std::optional<Language> language{};
    bool present = true;  // the tester plugged in when the window starts
    int paceDivisor = 50;
    QSize size{1200, 700};
    // Closes the safety warning and other non-blocking boxes by itself.
    bool autoAnswer = true;
    // The test records' database, started before the window shows; empty: none.
    QString records{};
    // What the window opens testers through, built around the bus; unset: the bus.
    std::function<std::unique_ptr<HidTransport>(HidTransport& bus)> transport{};
};

// For WindowRigOptions::transport: a T built around the bus.
template <typename T>
std::unique_ptr<HidTransport> around(HidTransport& bus) {
    return std::make_unique<T>(bus);
}

class WindowRig {
public:
    explicit WindowRig(WindowRigOptions options);
    explicit WindowRig(sim::TesterImage image);
    ~WindowRig();
    WindowRig(const WindowRig&) = delete;
    WindowRig& operator=(const WindowRig&) = delete;

    // True once the family's loop runs. Whatever the worker posted to the
    // window before that (menus, panes, progress) is then delivered, so the
    // checks that follow see it however slowly the GUI thread runs.
    bool acquiring() const;
    // The worker has ended; what it posted is delivered.
    bool idle() const;
    // A byte of the tester's output block (lamps, buzzer, supplies).
    std::uint8_t io(std::size_t byte) const;
    // The transport built by WindowRigOptions::transport.
    template <typename T>
    T& transport() {
        return dynamic_cast<T&>(*transport_);
    }

    QuickPacer pacer;
    RecordingPrompts prompts;
    sim::SimulatedBus bus;
    std::shared_ptr<sim::SimulatedTester> tester;
    std::size_t index = 0;

private:
    std::unique_ptr<HidTransport> transport_;

public:
    std::unique_ptr<CVeltraconductPlusDlgDlg> window;
};

}  // namespace veltra::testing
