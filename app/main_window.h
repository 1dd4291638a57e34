#pragma once
// The main window: the bar grid of all test heads over the status bar, the menus
// of both languages, and the life of a tester connection (arrival, the device
// worker that greets and then tests the tester, removal, close).
//
// Threads: everything here runs on the GUI thread except the session's worker,
// which reaches the window only through the GUI queue (SessionBridge, gui_queue.h)
// and waits for the operator on a promise the GUI thread fulfils, never blocking
// it. Calls a connection posted and the GUI thread has not run yet are dropped
// when that connection ends.

#include <QMainWindow>
#include <QMenu>
#include <QPoint>
#include <atomic>
#include <memory>
#include <string>

#include "app/commands/command_registry.h"
#include "app/gui_queue.h"
#include "app/prompts.h"
#include "device/device_events.h"
#include "device/hid_transport.h"
#include "device/pacer.h"
#include "device/usb_channel.h"
#include "engine/raw_data_hold.h"
#include "engine/tester_session.h"

class QMenu;
class QAction;
class QFrame;
class QSocketNotifier;

namespace veltra {

class CColorBar;
class CStatusBarEx;
class DeviceWorkRunner;
class RecordsFeature;
class SessionBridge;
class StatusPanes;
class WindowMenus;

class CVeltraconductPlusDlgDlg : public QMainWindow {
    Q_OBJECT

public:
    CVeltraconductPlusDlgDlg(HidTransport& transport, DeviceEventSource& events, Pacer& pacer,
                             Prompts& prompts, QWidget* parent = nullptr);
    ~CVeltraconductPlusDlgDlg() override;

    // The set-up when the window is shown: status bar, grid, the first search.
    void initialise();

    CUSBChannel& device() { return device_; }
    CColorBar& grid() { return *grid_; }
    CStatusBarEx& statusBarEx() { return *statusBar_; }
    TesterSession& session() { return *session_; }
    CommandRegistry& commands() { return commands_; }
    DeviceWorkRunner& runner() { return *runner_; }
    RawDataHold& rawDataHold() { return rawDataHold_; }
    // The test records and the yield pane (started by the program with its
    // database; tests start them with one of their own or not at all).
    RecordsFeature& records() { return *records_; }
    // What the commands' states are computed from, as of now.
    CommandParameters commandParameters() const;
    std::atomic<std::int64_t>& delayCount() { return delayCount_; }

    bool connected() const { return connected_; }
    // The action of a command identifier in the current menu bar (or the
    // context menu), null when absent.
    QAction* action(int id) const;
    // Top-level menu by position 0..3.
    QMenu* topMenu(int index) const;
    // Runs a menu command as if chosen from the menu bar (for head (0, 0));
    // nothing when it is disabled or has no handler.
    void runCommand(int id);
    // Runs a command for the head (row, col), as the context menu does.
    void runCommand(int id, int row, int col);
    // The context menu shown last (null when none was shown).
    QMenu* contextMenu() const;

public slots:
    // Reads and handles pending arrival and removal events.
    void handleDeviceEvents();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    friend class SessionBridge;  // the session's calls, run on the GUI thread

    // After a search that found no tester: testers present but refused for
    // want of permission are named in pane 2, with a message the first time.
    void explainMissingTester();
    // Pane 1 says whether the tester answers its readings (hatched when it does).
    void showTesterAnswering(bool answering);
    void connectTester();
    void handleArrival();
    void handleRemoval(const std::string& node);
    // The GUI half of applying the device parameters (menus, panes, states).
    void applyParameters(const DeviceParameters& parameters);
    void showContextMenu(QPoint windowPos);

    CUSBChannel device_;
    DeviceEventSource& events_;
    Prompts& prompts_;
    std::atomic<std::int64_t> delayCount_{0};
    RawDataHold rawDataHold_;
    CommandRegistry commands_;
    CommandParameters parameters_;  // connection part; the config is read when asked
    bool connected_ = false;
    bool initialised_ = false;
    bool permissionExplained_ = false;

    QFrame* gridHost_ = nullptr;
    CColorBar* grid_ = nullptr;
    CStatusBarEx* statusBar_ = nullptr;
    std::unique_ptr<StatusPanes> panes_;
    WindowMenus* menus_ = nullptr;
    QSocketNotifier* notifier_ = nullptr;
    DeviceWorkRunner* runner_ = nullptr;

    GuiQueue* guiQueue_ = nullptr;
    std::unique_ptr<SessionBridge> bridge_;
    std::unique_ptr<TesterSession> session_;
    std::unique_ptr<RecordsFeature> records_;  // after session_: detaches from it first
};

}  // namespace veltra
