#include "app/main_window.h"

#include <QCloseEvent>
#include <QCursor>
#include <QFrame>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QProgressBar>
#include <QSocketNotifier>
#include <QVBoxLayout>
#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "app/app_texts.h"
#include "app/commands/command_context.h"
#include "app/commands/device_work_runner.h"
#include "app/records/record_commands.h"
#include "app/records/records_feature.h"
#include "dialogs/dialog_commands.h"
#include "display/color_bar.h"
#include "display/gdi_font.h"
#include "display/status_bar_ex.h"
#include "engine/head_judgement.h"
#include "files/window/file_commands.h"
#include "tools/about/about_commands.h"
#include "tools/camera/camera_commands.h"
#include "tools/update/update_commands.h"

namespace veltra {

namespace {

const QColor kBlue(0, 0, 255);
const QColor kGreen(0, 255, 0);
const QColor kRed(255, 0, 0);
const QColor kWhite(255, 255, 255);

constexpr int kRepaintMs = 5;
constexpr int kStatusBarHeight = 22;

// An answer the worker waits for and the GUI thread gives.
struct OperatorAnswer {
    std::mutex mutex;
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

// The session's observer: runs on the worker, posts everything to the window
// through the GUI queue.
class CVeltraconductPlusDlgDlg::SessionBridge final : public SessionObserver {
public:
    explicit SessionBridge(CVeltraconductPlusDlgDlg& window) : w_(window) {}

    bool confirmSafeRunningMode(std::stop_token stop) override {
        auto answer = std::make_shared<OperatorAnswer>();
        post([this, answer] {
            dismissWarning();
            dismiss_ =
                w_.prompts_.messageAsync(&w_, texts::kSafeModeText, texts::kSafeModeCaption,
                                         Prompts::Icon::Warning, [answer] { answer->give(); });
        });
        std::unique_lock lock(answer->mutex);
        return answer->answered.wait(lock, stop, [&] { return answer->given; });
    }

    void deviceParametersRead(const DeviceParameters& parameters) override {
        post([this, parameters] { w_.applyParameters(parameters); });
    }
    void progressRange(int maximum) override {
        post([this, maximum] {
            w_.statusBar_->progress()->setRange(0, maximum);
            w_.statusBar_->progress()->setValue(0);
        });
    }
    void progressStep() override {
        post([this] { w_.statusBar_->stepProgress(); });
    }
    void loadFinished(const DeviceParameters&) override {
        post([this] { w_.statusBar_->hideProgress(); });
    }
    void layoutRefused() override {
        post([this] { w_.setWindowTitle(texts::kTitleLayoutRefused); });
    }
    bool expandDialogOpen() override { return w_.rawDataHold_.held(); }
    void layoutLoaded() override {
        post([this] { w_.session_->expandDialogs().refresh(); });
    }
    std::uint64_t rawDataHoldEpoch() override { return w_.rawDataHold_.epoch(); }
    void testerAnswering(bool answering) override {
        post([this, answering] { w_.showTesterAnswering(answering); });
    }

    // GUI thread: closes a warning still open from a connection that ended.
    void dismissWarning() {
        if (dismiss_) dismiss_();
        dismiss_ = nullptr;
    }

private:
    template <typename F>
    void post(F&& f) {
        w_.guiQueue_->post(std::forward<F>(f));
    }

    CVeltraconductPlusDlgDlg& w_;
    std::function<void()> dismiss_;  // GUI thread only
};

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
    setFocusPolicy(Qt::StrongFocus);
    guiQueue_ = new GuiQueue(this);
    bridge_ = std::make_unique<SessionBridge>(*this);
    session_ = std::make_unique<TesterSession>(device_, grid_->state(), *bridge_, delayCount_);
    runner_ = new DeviceWorkRunner(statusBar_, this);
    registerWindowCommands();
    registerDialogCommands(commands_);
    registerFileCommands(commands_);
    registerCameraCommands(commands_);
    registerAboutCommands(commands_);
    records_ = std::make_unique<RecordsFeature>(*this, *session_, prompts_,
                                                [this] { return languageOf(device_.config()); });
    registerRecordCommands(commands_, *records_);
    registerUpdateCommands(commands_);
    buildMenus(languageOf(device_.config()));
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

    statusBar_->setPanes(3);
    statusBar_->setPaneWidth(1, 350);
    statusBar_->setPaneWidth(2, 200, true);
    statusBar_->progress()->setRange(0, 100);
    statusBar_->progress()->setValue(50);
    QFont font(QString::fromUtf8("微软雅黑"));
    font.setWeight(QFont::Normal);
    statusBar_->setFont(FontForCellHeight(font, 20));  // 20 pixels high: the cell
    // 90 pixels, or wider where a connection state does not fit at that height.
    int pane0 = 90;
    for (const Language language : {Language::English, Language::Chinese}) {
        for (const QString& text :
             {texts::paneConnected(language), texts::paneDisconnected(language)})
            pane0 = std::max(pane0, statusBar_->paneWidthFor(text));
    }
    statusBar_->setPaneWidth(0, pane0);
    statusBar_->setFixedHeight(kStatusBarHeight);
    statusBar_->setPaneBackMode(1, CStatusBarEx::kBackHatched);

    grid_->AttachControl(gridHost_, false);
    grid_->startRepaintTimer(kRepaintMs);
    grid_->state().GUIROW.store(0);
    grid_->state().GUICOL.store(0);

    setTopMenusEnabled(false);
    showDisconnected(languageOf(device_.config()));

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
    statusBar_->setPaneText(2, text);
    if (permissionExplained_) return;
    permissionExplained_ = true;
    prompts_.message(this, text, QString(), Prompts::Icon::Warning);
}

void CVeltraconductPlusDlgDlg::connectTester() {
    connected_ = true;
    showTesterAnswering(true);
    device_.LoadConfig();
    setWindowTitle(texts::titleConnected(languageOf(device_.config())));
    statusBar_->showProgress();
    statusBar_->progress()->setValue(0);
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
    showDisconnected(languageOf(device_.config()));  // a permission note goes
    connectTester();
    setTopMenusEnabled(true);
}

void CVeltraconductPlusDlgDlg::handleRemoval(const std::string& node) {
    // Only the open tester's removal ends the test; a mouse or a second tester
    // leaving changes nothing.
    if (!connected_ || node != device_.devicePath()) return;
    // Work for a tester that has gone cannot complete: it ends unreported.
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
    statusBar_->hideProgress();
    showDisconnected(languageOf(device_.config()));
    grid_->state().GUIROW.store(0);
    grid_->state().GUICOL.store(0);
    setTopMenusEnabled(false);
}

// ---- parameters, panes, menus --------------------------------------------------------

void CVeltraconductPlusDlgDlg::applyParameters(const DeviceParameters& p) {
    const Language language = languageOf(p.config);
    grid_->setLanguage(language);
    parameters_.connected = true;
    parameters_.family = p.family;
    buildMenus(language);
    showConnectedPane(language);

    const texts::DistributorEntry distributor =
        texts::distributorEntry(QString::fromStdString(p.identity.distributorCode()), language);
    statusBar_->setPaneText(2, distributor.text);
    statusBar_->setPaneTextColor(2, kBlue);
    statusBar_->setPaneBackMode(2, CStatusBarEx::kBackSolid);
    statusBar_->setPaneBackColor(2, palette().color(QPalette::Button));
    statusBar_->setPaneAlign(2, CStatusBarEx::kAlignRight);
    parameters_.delayCounterOffered = distributor.delayCounterEnabled;
    updateCommandStates();

    setTopMenusEnabled(p.family != DeviceFamily::Unknown);
}

void CVeltraconductPlusDlgDlg::showDisconnected(Language language) {
    const QString text = texts::paneDisconnected(language);
    for (int pane : {0, 2}) {
        statusBar_->setPaneText(pane, text);
        statusBar_->setPaneTextColor(pane, kWhite);
        statusBar_->setPaneBackMode(pane, CStatusBarEx::kBackSolid);
        statusBar_->setPaneBackColor(pane, kRed);
        statusBar_->setPaneAlign(pane, CStatusBarEx::kAlignLeft);
    }
}

void CVeltraconductPlusDlgDlg::showConnectedPane(Language language) {
    statusBar_->setPaneText(0, texts::paneConnected(language));
    statusBar_->setPaneTextColor(0, kBlue);
    statusBar_->setPaneBackMode(0, CStatusBarEx::kBackSolid);
    statusBar_->setPaneBackColor(0, kGreen);
    statusBar_->setPaneAlign(0, CStatusBarEx::kAlignLeft);
}

void CVeltraconductPlusDlgDlg::showTesterAnswering(bool answering) {
    if (!connected_) return;  // a late word from a connection already gone
    if (answering) {
        statusBar_->setPaneText(1, QString());
        statusBar_->setPaneBackMode(1, CStatusBarEx::kBackHatched);
        return;
    }
    statusBar_->setPaneText(1, texts::paneNoAnswer(grid_->language()));
    statusBar_->setPaneTextColor(1, kWhite);
    statusBar_->setPaneBackMode(1, CStatusBarEx::kBackSolid);
    statusBar_->setPaneBackColor(1, kRed);
    statusBar_->setPaneAlign(1, CStatusBarEx::kAlignLeft);
}

void CVeltraconductPlusDlgDlg::buildMenus(Language language) {
    // Keep the enabled state of the top-level menus across the rebuild.
    std::vector<bool> enabled;
    for (QMenu* menu : topMenus_) enabled.push_back(menu->menuAction()->isEnabled());
    // clear() only takes the menus' actions off the bar; the menus (and their
    // submenus, their children) are the bar's children until deleted. Later:
    // a command of an old menu may still be on the stack.
    for (QMenu* menu : topMenus_) menu->deleteLater();
    menuBar()->clear();
    actions_.clear();
    topMenus_.clear();

    std::function<void(QMenu*, const std::vector<MenuEntry>&)> fill =
        [&](QMenu* menu, const std::vector<MenuEntry>& entries) {
            for (const MenuEntry& entry : entries) {
                if (entry.isSeparator()) {
                    menu->addSeparator();
                } else if (entry.isPopup()) {
                    QMenu* sub = menu->addMenu(entry.text);
                    connect(sub, &QMenu::aboutToShow, this,
                            &CVeltraconductPlusDlgDlg::updateCommandStates);
                    fill(sub, entry.children);
                } else {
                    QAction* act = menu->addAction(entry.text);
                    act->setEnabled(entry.enabled);
                    act->setCheckable(entry.checkable);
                    const int id = entry.id;
                    connect(act, &QAction::triggered, this, [this, id] { runCommand(id); });
                    actions_[id] = act;
                }
            }
        };
    for (const MenuEntry& top : menuBarTable(language)) {
        QMenu* menu = menuBar()->addMenu(top.text);
        connect(menu, &QMenu::aboutToShow, this, &CVeltraconductPlusDlgDlg::updateCommandStates);
        fill(menu, top.children);
        topMenus_.push_back(menu);
    }
    for (std::size_t i = 0; i < enabled.size() && i < topMenus_.size(); ++i) {
        topMenus_[i]->menuAction()->setEnabled(enabled[i]);
    }
    updateCommandStates();
}

CommandParameters CVeltraconductPlusDlgDlg::commandParameters() const {
    CommandParameters p = parameters_;
    p.config = device_.config();
    return p;
}

void CVeltraconductPlusDlgDlg::updateCommandStates() {
    const CommandParameters p = commandParameters();
    auto update = [&](QAction* act, int id) {
        if (const std::optional<bool> on = commands_.enabled(id, p)) act->setEnabled(*on);
        if (const std::optional<bool> on = commands_.checked(id, p)) act->setChecked(*on);
    };
    for (const auto& [id, act] : actions_) update(act, id);
    if (contextMenu_) {
        for (QAction* act : contextMenu_->actions()) {
            if (const int id = act->data().toInt(); id > 0) update(act, id);
        }
    }
}

QAction* CVeltraconductPlusDlgDlg::action(int id) const {
    const auto it = actions_.find(id);
    if (it != actions_.end()) return it->second;
    if (contextMenu_) {
        for (QAction* act : contextMenu_->actions()) {
            if (act->data().toInt() == id) return act;
        }
    }
    return nullptr;
}

QMenu* CVeltraconductPlusDlgDlg::topMenu(int index) const {
    return index >= 0 && index < static_cast<int>(topMenus_.size()) ? topMenus_[index] : nullptr;
}

void CVeltraconductPlusDlgDlg::setTopMenusEnabled(bool enabled) {
    for (QMenu* menu : topMenus_) menu->menuAction()->setEnabled(enabled);
}

// ---- commands ----------------------------------------------------------------------

void CVeltraconductPlusDlgDlg::registerWindowCommands() {
    auto command = [this](void (CVeltraconductPlusDlgDlg::*run)()) {
        return [this, run](CommandContext&) { (this->*run)(); };
    };
    auto configBit = [this](ConfigFlag flag) {
        return [this, flag](CommandContext&) { toggleConfigBit(flag); };
    };
    auto flagSet = [](ConfigFlag flag) {
        return [flag](const CommandParameters& p) { return p.config.flag(flag); };
    };
    commands_.add({ID_ENABLE_EXCESS,
                   command(&CVeltraconductPlusDlgDlg::toggleExcessIndication),
                   {},
                   [](const CommandParameters& p) { return p.config.guiOverd() != 0; }});
    commands_.add(
        {ID_CLEAR_EXCESS, command(&CVeltraconductPlusDlgDlg::clearExcessIndication), {}, {}});
    commands_.add({ID_BUZZER_ENABLE, configBit(BUZZERENABLE), {}, flagSet(BUZZERENABLE)});
    commands_.add({ID_BUZZER_INVERT, configBit(BUZZERINVERT), {}, flagSet(BUZZERINVERT)});
    commands_.add({ID_LED_ENABLE, configBit(LEDENABLE), {}, flagSet(LEDENABLE)});
    commands_.add({ID_LED_INVERT, configBit(LEDINVERT), {}, flagSet(LEDINVERT)});
    commands_.add({ID_CHINESE,
                   [this](CommandContext&) { switchLanguage(Language::Chinese); },
                   {},
                   [](const CommandParameters& p) { return p.language() == Language::Chinese; }});
    commands_.add({ID_ENGLISH,
                   [this](CommandContext&) { switchLanguage(Language::English); },
                   {},
                   [](const CommandParameters& p) { return p.language() == Language::English; }});
}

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

void CVeltraconductPlusDlgDlg::toggleExcessIndication() {
    grid_->ClearExcessMarks();
    std::uint8_t now = 0;
    const bool stored = device_.EditConfig([&now](ConfigRecord& config) {
        now = config.guiOverd() == 0 ? 1 : 0;
        config.setGuiOverd(now);
    });
    // Without the tester's answer nothing was written: the grid keeps its state.
    if (stored) grid_->state().GUIOVERD.store(now);
}

void CVeltraconductPlusDlgDlg::clearExcessIndication() { grid_->ClearExcessMarks(); }

void CVeltraconductPlusDlgDlg::toggleConfigBit(ConfigFlag flag) { device_.ToggleConfigFlag(flag); }

void CVeltraconductPlusDlgDlg::switchLanguage(Language language) {
    const bool stored = device_.EditConfig([language](ConfigRecord& config) {
        config.setFlag(CONFIG_LANGUAGE_ENGLISH, language == Language::English);
    });
    // Without the tester's answer the language stays as it was.
    if (!stored) return;
    // The menus, panes and heads follow from the worker's reload.
    session_->start(TesterSession::Start::Reload);
    setWindowTitle(texts::titleConnected(language));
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

    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const MenuEntry& entry : contextMenuTable()) {
        if (entry.isSeparator()) {
            menu->addSeparator();
            continue;
        }
        QAction* act = menu->addAction(entry.text);
        act->setData(entry.id);
        const int id = entry.id;
        connect(act, &QAction::triggered, this,
                [this, id] { runCommand(id, grid_->hoverRow(), grid_->hoverCol()); });
    }
    const Language language = languageOf(device_.config());
    QAction* setting = menu->actions().front();
    switch (device_.ReadFamily()) {
        case DeviceFamily::SingleBoard:
            setting->setText(texts::contextSettingSingle(language));
            break;
        case DeviceFamily::MultiBoard:
            setting->setText(
                texts::contextSettingMulti(language, grid_->hoverRow(), grid_->hoverCol()));
            break;
        case DeviceFamily::Unknown: break;
    }
    contextMenu_ = menu;
    updateCommandStates();
    menu->popup(mapToGlobal(windowPos));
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
