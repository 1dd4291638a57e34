/*
 * Implements the session observer by posting each window update as a lambda onto the window's GUI
 * queue. The worker therefore never touches widgets. Two calls return a value at once instead: the
 * expand-dialog hold state and its epoch. For the safe running mode warning, the worker blocks on
 * a shared answer until the GUI thread's message callback fires or the stop token is triggered.
 */
#include "app/session_bridge.h"

#include <condition_variable>
#include <memory>
#include <mutex>

#include "app/app_texts.h"
#include "app/main_window.h"
#include "app/status_panes.h"

namespace veltra {

namespace {

// An answer the worker waits for and the GUI thread gives.
struct OperatorAnswer {
    // Guards given. The condition variable waits on this mutex.
    std::mutex mutex;
    // The _any variant is the one whose wait accepts a stop_token.
    std::condition_variable_any answered;
    bool given = false;

    void give() {
        {
            std::lock_guard lock(mutex);
            given = true;
        }
        answered.notify_all();
    }
};

}  // namespace

bool SessionBridge::confirmSafeRunningMode(std::stop_token stop) {
    // Shared ownership keeps the answer alive for the message callback even after the worker has
    // returned because of a stop.
    auto answer = std::make_shared<OperatorAnswer>();
    post([this, answer] {
        // A warning still open from earlier is closed before the new one is shown.
        dismissWarning();
        dismiss_ = w_.prompts_.messageAsync(&w_, texts::kSafeModeText, texts::kSafeModeCaption,
                                            Prompts::Icon::Warning, [answer] { answer->give(); });
    });
    std::unique_lock lock(answer->mutex);
    // Returns true once the operator has answered, and false when a stop is requested first.
    return answer->answered.wait(lock, stop, [&] { return answer->given; });
}

void SessionBridge::deviceParametersRead(const DeviceParameters& parameters) {
    post([this, parameters] { w_.applyParameters(parameters); });
}

void SessionBridge::progressRange(int maximum) {
    post([this, maximum] { w_.panes_->setProgressRange(maximum); });
}

void SessionBridge::progressStep() {
    post([this] { w_.panes_->stepProgress(); });
}

void SessionBridge::loadFinished(const DeviceParameters&) {
    post([this] { w_.panes_->hideProgress(); });
}

void SessionBridge::layoutRefused() {
    post([this] { w_.setWindowTitle(texts::kTitleLayoutRefused); });
}

// Answered at once on the caller's thread, not posted, because the result is needed now.
bool SessionBridge::expandDialogOpen() { return w_.rawDataHold_.held(); }

void SessionBridge::layoutLoaded() {
    post([this] { w_.session_->expandDialogs().refresh(); });
}

std::uint64_t SessionBridge::rawDataHoldEpoch() { return w_.rawDataHold_.epoch(); }

void SessionBridge::testerAnswering(bool answering) {
    post([this, answering] { w_.showTesterAnswering(answering); });
}

void SessionBridge::dismissWarning() {
    // Calls the function messageAsync returned, then forgets it, so a second call does nothing.
    if (dismiss_) dismiss_();
    dismiss_ = nullptr;
}

void SessionBridge::post(std::function<void()> call) { w_.guiQueue_->post(std::move(call)); }

}  // namespace veltra
