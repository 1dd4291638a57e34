#include "app/main_window.h"

#include <QCloseEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSocketNotifier>
#include <algorithm>

#include "app/app_texts.h"
#include "app/commands/command_context.h"
#include "app/commands/device_work_runner.h"
#include "app/records/record_commands.h"
#include "app/records/records_feature.h"
#include "app/session_bridge.h"
#include "app/status_panes.h"
#include "app/window_commands.h"
#include "app/window_menus.h"
#include "dialogs/dialog_commands.h"
#include "display/color_bar.h"
#include "display/status_bar_ex.h"
#include "files/window/file_commands.h"
#include "tools/about/about_commands.h"
#include "tools/camera/camera_commands.h"
#include "tools/update/update_commands.h"

namespace veltra {

namespace {
constexpr int kRepaintMs = 5;
}  // namespace

CVeltraconductPlusDlgDlg::CVeltraconductPlusDlgDlg(HidTransport& transport,
                                                   DeviceEventSource& events, Pacer& pacer,
                                                   Prompts& prompts, QWidget* parent)
    : QMainWindow(parent), device_(transport, pacer), events_(events), prompts_(prompts) {
    gridHost_ = new QFrame(this);
    gridHost_->setObjectName(QStringLiteral("gridFrame"));
    setCentralWidget(gridHost_);
    grid_ = new CColorBar(this);
    statusBar_ = new CStatusBarEx(this);
    setStatusBar(statusBar_);
    panes_ = std::make_unique<StatusPanes>(*statusBar_);
    setFocusPolicy(Qt::StrongFocus);
    guiQueue_ = new GuiQueue(this);
    bridge_ = std::make_unique<SessionBridge>(*this);
    session_ = std::make_unique<TesterSession>(device_, grid_->state(), *bridge_, delayCount_);
    runner_ = new DeviceWorkRunner(statusBar_, this);
    registerWindowCommands(commands_);
    registerDialogCommands(commands_);
    registerFileCommands(commands_);
    registerCameraCommands(commands_);
    registerAboutCommands(commands_);
    records_ = std::make_unique<RecordsFeature>(*this, *session_, prompts_,
                                                [this] { return languageOf(device_.config()); });
    registerRecordCommands(commands_, *records_);
    registerUpdateCommands(commands_);
    menus_ = new WindowMenus(
        *this, commands_, [this] { return commandParameters(); },
        [this](int id) { runCommand(id); });
    menus_->build(languageOf(device_.config()));
}

CVeltraconductPlusDlgDlg::~CVeltraconductPlusDlgDlg() {
    // The workers post to this window and write the grid's state: end them first.
    runner_->stop();
    session_->stop();
    guiQueue_->discard();
}

void CVeltraconductPlusDlgDlg::initialise() {
    if (initialised_) return;
    initialised_ = true;

    if (events_.fd() >= 0) {
        notifier_ = new QSocketNotifier(events_.fd(), QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this,
                &CVeltraconductPlusDlgDlg::handleDeviceEvents);
    } else {
        prompts_.message(this, QStringLiteral("RegisterDeviceNotification   failed"), QString(),
                         Prompts::Icon::Warning);
    }

    panes_->setUp();
    grid_->AttachControl(gridHost_, false);
    grid_->startRepaintTimer(kRepaintMs);
    grid_->state().GUIROW.store(0);
    grid_->state().GUICOL.store(0);

    menus_->setTopMenusEnabled(false);
    panes_->showDisconnected(languageOf(device_.config()));

    const bool found = !device_.Reconnect();
    if (!found) {
        setWindowTitle(texts::kTitleNoTester);
        explainMissingTester();
        return;
    }
    connectTester();
}

void CVeltraconductPlusDlgDlg::explainMissingTester() {
    const std::vector<std::string>& refused = device_.lastSearch().permissionDenied;
    if (refused.empty()) return;
    const QString text = texts::permissionDenied(languageOf(device_.config()),
                                                 QString::fromStdString(refused.front()));
    panes_->showNote(text);
    if (permissionExplained_) return;
    permissionExplained_ = true;
    prompts_.message(this, text, QString(), Prompts::Icon::Warning);
}

void CVeltraconductPlusDlgDlg::connectTester() {
    connected_ = true;
    showTesterAnswering(true);
    device_.LoadConfig();
    setWindowTitle(texts::titleConnected(languageOf(device_.config())));
    panes_->startProgress();
    session_->start(TesterSession::Start::Connect);
}

// ---- device events -----------------------------------------------------------------

void CVeltraconductPlusDlgDlg::handleDeviceEvents() {
    for (const DeviceEvent& event : events_.drain()) {
        if (event.kind == DeviceEvent::Kind::Arrival) {
            handleArrival();
        } else {
            handleRemoval(event.node);
        }
    }
}

void CVeltraconductPlusDlgDlg::handleArrival() {
    // One tester, one worker: another device's arrival must not swap the
    // handle under a running test.
    if (connected_) return;
    const bool found = !device_.Reconnect();
    if (!found) {
        explainMissingTester();
        return;
    }
    panes_->showDisconnected(languageOf(device_.config()));  // a permission note goes
    connectTester();
    menus_->setTopMenusEnabled(true);
}

void CVeltraconductPlusDlgDlg::handleRemoval(const std::string& node) {
    // Only the open tester's removal ends the test; a mouse or a second tester
    // leaving changes nothing.
    if (!connected_ || node != device_.devicePath()) return;
    // Work for a tester that has gone cannot complete. Its own report would
    // speak to a tester that is no longer there, so the operator is told here
    // that it stopped part-way.
    const bool workCut = runner_->busy();
    runner_->stop();
    session_->stop();
    // The worker is joined; what it posted and the GUI thread has not shown yet
    // (the warning after a quick unplug) belongs to the ended connection.
    guiQueue_->discard();
    bridge_->dismissWarning();
    showTesterAnswering(true);
    connected_ = false;
    setWindowTitle(texts::kTitleRemoved);
    parameters_ = {};
    panes_->hideProgress();
    panes_->showDisconnected(languageOf(device_.config()));
    grid_->state().GUIROW.store(0);
    grid_->state().GUICOL.store(0);
    menus_->setTopMenusEnabled(false);
    if (workCut) {
        prompts_.message(this, texts::workCutByRemoval(languageOf(device_.config())), QString(),
                         Prompts::Icon::Warning);
    }
}

// ---- parameters and commands -------------------------------------------------------

void CVeltraconductPlusDlgDlg::applyParameters(const DeviceParameters& p) {
    const Language language = languageOf(p.config);
    grid_->setLanguage(language);
    parameters_.connected = true;
    parameters_.family = p.family;
    menus_->build(language);
    panes_->showConnected(language);
    records_->followLanguage();

    const texts::DistributorEntry distributor =
        texts::distributorEntry(QString::fromStdString(p.identity.distributorCode()), language);
    panes_->showDistributor(distributor.text);
    parameters_.delayCounterOffered = distributor.delayCounterEnabled;
    menus_->updateStates();

    menus_->setTopMenusEnabled(p.family != DeviceFamily::Unknown);
}

void CVeltraconductPlusDlgDlg::showTesterAnswering(bool answering) {
    if (!connected_) return;  // a late word from a connection already gone
    panes_->showTesterAnswering(answering, grid_->language());
}

CommandParameters CVeltraconductPlusDlgDlg::commandParameters() const {
    CommandParameters p = parameters_;
    p.config = device_.config();
    return p;
}

QAction* CVeltraconductPlusDlgDlg::action(int id) const { return menus_->action(id); }

QMenu* CVeltraconductPlusDlgDlg::topMenu(int index) const { return menus_->topMenu(index); }

QMenu* CVeltraconductPlusDlgDlg::contextMenu() const { return menus_->contextMenu(); }

void CVeltraconductPlusDlgDlg::runCommand(int id) { runCommand(id, 0, 0); }

void CVeltraconductPlusDlgDlg::runCommand(int id, int row, int col) {
    // The hover may name the row or column just past the grid (its last pixel):
    // keep the head within the grid in use and the records.
    const ChannelState& state = grid_->state();
    row = std::clamp(row, 0, std::clamp(state.rows() - 1, 0, kMaxHeadRows - 1));
    col = std::clamp(col, 0, std::clamp(state.cols() - 1, 0, kMaxHeadCols - 1));
    CommandContext context{device_,
                           grid_->state(),
                           *session_,
                           prompts_,
                           *runner_,
                           rawDataHold_,
                           delayCount_,
                           this,
                           languageOf(device_.config()),
                           row,
                           col};
    commands_.run(id, context, commandParameters());
}

// ---- input and close ---------------------------------------------------------------

void CVeltraconductPlusDlgDlg::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            grid_->ClearExcessMarks();
            event->accept();
            return;
        case Qt::Key_Escape:
        case Qt::Key_CapsLock:
            event->accept();  // never closes the window
            return;
        default: QMainWindow::keyPressEvent(event);
    }
}

void CVeltraconductPlusDlgDlg::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        showContextMenu(event->position().toPoint());
        event->accept();
        return;
    }
    QMainWindow::mousePressEvent(event);
}

void CVeltraconductPlusDlgDlg::showContextMenu(QPoint windowPos) {
    const ChannelState& state = grid_->state();
    if (state.GUICOL.load() == 0 && state.GUIROW.load() == 0) return;
    grid_->UpdateHover(grid_->mapFrom(this, windowPos));

    const Language language = languageOf(device_.config());
    QString setting;  // the table's text for a tester of no known family
    switch (device_.ReadFamily()) {
        case DeviceFamily::SingleBoard: setting = texts::contextSettingSingle(language); break;
        case DeviceFamily::MultiBoard:
            setting = texts::contextSettingMulti(language, grid_->hoverRow(), grid_->hoverCol());
            break;
        case DeviceFamily::Unknown: break;
    }
    // The head is the one under the mouse when the item is chosen.
    menus_->showContextMenu(mapToGlobal(windowPos), setting, [this](int id) {
        runCommand(id, grid_->hoverRow(), grid_->hoverCol());
    });
}

void CVeltraconductPlusDlgDlg::closeEvent(QCloseEvent* event) {
    runner_->stop();
    session_->stop();
    guiQueue_->discard();
    bridge_->dismissWarning();
    // The window goes either way; the terminal keeps word of an output left on.
    if (connected_ && !SwitchOutputsOff(device_)) {
        qWarning(
            "the tester did not answer while its outputs were switched off: the buzzer or a "
            "lamp may still be on");
    }
    event->accept();
}

}  // namespace veltra
