/*
 * Builds the main window over one simulated tester for widget tests, optionally in a chosen
 * language and behind a wrapping transport, and lets tests poll whether the window's worker has
 * started or ended. The window is shown and initialised only after the tester, the bus and any
 * records database are ready.
 */
#include "tests/support/window_rig.h"

#include <QCoreApplication>
#include <utility>

#include "app/records/records_feature.h"
#include "device/device_records.h"

namespace veltra::testing {
namespace {

// Sets or clears the English flag in byte 0 of the image's configuration register; with no
// language given the image comes back as it was.
sim::TesterImage inLanguage(sim::TesterImage image, std::optional<Language> language) {
    if (!language) return image;
    std::uint8_t& flags = image.store.reg(kRegConfig)[0];
    flags = static_cast<std::uint8_t>(*language == Language::English
                                          ? flags | CONFIG_LANGUAGE_ENGLISH
                                          : flags & ~CONFIG_LANGUAGE_ENGLISH);
    return image;
}

}  // namespace

WindowRig::WindowRig(WindowRigOptions options)
    : pacer(options.paceDivisor),
      tester(std::make_shared<sim::SimulatedTester>(
          inLanguage(std::move(options.image), options.language))) {
    prompts.autoAnswer = options.autoAnswer;
    bus.setRestartMode(sim::RestartMode::Instant);
    tester->setNoiseAmplitude(0);
    index = bus.addTester(tester, options.present);
    // The wrapper is built before the window so that the window opens testers through it; the bus
    // itself still goes in as the second argument.
    if (options.transport) transport_ = options.transport(bus);
    window = std::make_unique<CVeltraconductPlusDlgDlg>(transport_ ? *transport_ : bus, bus, pacer,
                                                        prompts);
    if (!options.records.isEmpty()) window->records().start(options.records.toStdString());
    window->resize(options.size);
    window->show();
    window->initialise();
}

WindowRig::WindowRig(sim::TesterImage image)
    : WindowRig(WindowRigOptions{.image = std::move(image)}) {}

WindowRig::~WindowRig() { window->close(); }

bool WindowRig::acquiring() const {
    if (window->session().acquiring() == DeviceFamily::Unknown) return false;
    QCoreApplication::sendPostedEvents();
    return true;
}

bool WindowRig::idle() const {
    if (window->session().active()) return false;
    QCoreApplication::sendPostedEvents();
    return true;
}

std::uint8_t WindowRig::io(std::size_t byte) const { return tester->ioBlock().bytes[byte]; }

}  // namespace veltra::testing
