#pragma once
// CRecoverTools: the quick recovery tool, run before the main window when the
// program is started with "recover". It has a device object of its own,
// follows the tester's arrival and removal, and switches the tester into
// either family (recovery_switch.h). Controls carry their ids as object
// names: "1061" the head count, "1062" the switch button.
//
// Threads: at every connection a worker runs the power-up sequence; it is
// joined (closing the tool or a removal stops it at its next pause) and
// reaches the combo box and buttons only through the GUI queue. The switch
// runs on the long-work runner with its progress in the tool's status bar.

#include <QDialog>
#include <thread>

#include "device/device_events.h"
#include "device/hid_transport.h"
#include "device/pacer.h"
#include "device/usb_channel.h"

class QComboBox;
class QPushButton;
class QSocketNotifier;

namespace veltra {

class CStatusBarEx;
class DeviceWorkRunner;
class GuiQueue;
class Prompts;

class CRecoverTools : public QDialog {
    Q_OBJECT

public:
    // Looks for the tester at once: connected (worker started) or disconnected.
    CRecoverTools(HidTransport& transport, DeviceEventSource& events, Pacer& pacer,
                  Prompts& prompts, QWidget* parent = nullptr);
    // Stops and joins the worker and the switch.
    ~CRecoverTools() override;

    CUSBChannel& device() { return device_; }
    DeviceWorkRunner& runner() { return *runner_; }
    bool connected() const { return connected_; }
    // The power-up worker has not yet handed its result to the GUI thread.
    bool workerRunning() const { return worker_.joinable(); }

public slots:
    // Reads and handles pending arrival and removal events.
    void handleDeviceEvents();
    // Button 1062: the switch to the family of the selected item.
    void switchFamily();
    void done(int result) override;

signals:
    // The worker's result is shown (combo box selected, controls enabled).
    void workerFinished();
    // A switch ended and its message was shown.
    void switchFinished();

private:
    void connectTester();
    void handleArrival();
    void handleRemoval(const std::string& node);
    void startWorker();
    void stopWork();
    void workerDone(int expandBoardCols);  // GUI thread
    void setControlsEnabled(bool enabled);
    void message(const char* text);

    CUSBChannel device_;
    DeviceEventSource& events_;
    Prompts& prompts_;
    bool connected_ = false;
    QSocketNotifier* notifier_ = nullptr;
    GuiQueue* queue_ = nullptr;
    CStatusBarEx* statusBar_ = nullptr;
    DeviceWorkRunner* runner_ = nullptr;
    QComboBox* heads_ = nullptr;           // 1061
    QPushButton* switchButton_ = nullptr;  // 1062
    std::jthread worker_;
};

}  // namespace veltra
