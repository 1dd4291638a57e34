#pragma once
// The tester session's observer for the main window. Its calls come on the
// session's worker; everything that touches the window is posted through the
// window's GUI queue. The safe running mode warning is shown on the GUI thread
// while the worker waits for the operator's answer (or a stop) on a promise,
// never blocking the GUI thread.

#include <functional>

#include "engine/tester_session.h"

namespace veltra {

class CVeltraconductPlusDlgDlg;

class SessionBridge final : public SessionObserver {
public:
    explicit SessionBridge(CVeltraconductPlusDlgDlg& window) : w_(window) {}

    bool confirmSafeRunningMode(std::stop_token stop) override;
    void deviceParametersRead(const DeviceParameters& parameters) override;
    void progressRange(int maximum) override;
    void progressStep() override;
    void loadFinished(const DeviceParameters& parameters) override;
    void layoutRefused() override;
    bool expandDialogOpen() override;
    void layoutLoaded() override;
    std::uint64_t rawDataHoldEpoch() override;
    void testerAnswering(bool answering) override;

    // GUI thread: closes a warning still open from a connection that ended.
    void dismissWarning();

private:
    void post(std::function<void()> call);

    CVeltraconductPlusDlgDlg& w_;
    std::function<void()> dismiss_;  // GUI thread only
};

}  // namespace veltra
