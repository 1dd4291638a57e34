/*
 * Runs the recovery tool around one tester. The constructor builds the controls, listens on the
 * device-event descriptor, and either connects at once or waits for an arrival. Each connection
 * loads the tester's config and starts a jthread that runs the power-up sequence and posts the
 * expandBoardCol value through the GUI queue; workerDone then joins the thread, selects the
 * matching head count and enables the controls. A removal of the open tester, closing the tool and
 * destruction all go through stopWork, which stops the long-work runner, stops and joins the
 * worker and drops queued GUI calls. The switch runs on the runner against the same device object.
 */
#include "tools/recover/recover_tools.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSocketNotifier>
#include <QVBoxLayout>

#include "app/commands/device_work_runner.h"
#include "app/commands/language_text.h"
#include "app/gui_queue.h"
#include "app/prompts.h"
#include "display/status_bar_ex.h"
#include "tools/recover/recovery_switch.h"

namespace veltra {

namespace {

QString fromUtf8(const char* text) { return QString::fromUtf8(text); }

// The combo box's item for a tester with this many columns: none for 0 (or
// for more heads than the tool offers).
int itemFor(int expandBoardCols) {
    // The item index is the head count minus one: 4 columns select item 3 when 4 lies within
    // kMinHeads to kMaxHeads.
    return expandBoardCols >= recover::kMinHeads && expandBoardCols <= recover::kMaxHeads
               ? expandBoardCols - 1
               : -1;
}

}  // namespace

CRecoverTools::CRecoverTools(HidTransport& transport, DeviceEventSource& events, Pacer& pacer,
                             Prompts& prompts, QWidget* parent)
    : QDialog(parent), device_(transport, pacer), events_(events), prompts_(prompts) {
    setObjectName(QStringLiteral("CRecoverTools"));
    heads_ = new QComboBox(this);
    heads_->setObjectName(QStringLiteral("1061"));
    for (const char* item : recover::kItems) heads_->addItem(fromUtf8(item));
    // No item is selected until the worker reports the tester's layout.
    heads_->setCurrentIndex(-1);
    switchButton_ = new QPushButton(fromUtf8(recover::kSwitchButton), this);
    switchButton_->setObjectName(QStringLiteral("1062"));
    // OK and Cancel exist but stay hidden: the close box closes the tool.
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("1"));
    ok->hide();
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("2"));
    cancel->hide();
    statusBar_ = new CStatusBarEx(this);
    statusBar_->setPanes(2);
    statusBar_->setSizeGripEnabled(false);

    auto* row = new QHBoxLayout;
    row->addWidget(heads_, 1);
    row->addWidget(switchButton_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addStretch();
    layout->addWidget(statusBar_);
    resize(320, 120);

    queue_ = new GuiQueue(this);
    runner_ = new DeviceWorkRunner(statusBar_, this);
    connect(switchButton_, &QPushButton::clicked, this, &CRecoverTools::switchFamily);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // Opening: follow arrival and removal, then look for the tester.
    if (events_.fd() >= 0) {
        notifier_ = new QSocketNotifier(events_.fd(), QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, &CRecoverTools::handleDeviceEvents);
    }
    // The controls stay off until workerDone has selected the head count.
    setControlsEnabled(false);
    // A nonzero Reconnect result is taken as no tester; the tool then waits for an arrival event.
    if (device_.Reconnect()) {
        setWindowTitle(fromUtf8(recover::kTitleNoTester));
        return;
    }
    connectTester();
}

CRecoverTools::~CRecoverTools() { stopWork(); }

void CRecoverTools::done(int result) {
    // The worker and the switch use this tool's device object: they end first.
    // A power-up cut short may have left the buzzer sounding.
    const bool poweringUp = worker_.joinable();
    stopWork();
    // Only a tester that is still connected is told to silence its buzzer.
    if (poweringUp && connected_) device_.SetBuzzerOutput(0);
    QDialog::done(result);
}

void CRecoverTools::stopWork() {
    runner_->stop();
    if (worker_.joinable()) {
        worker_.request_stop();
        worker_.join();
    }
    // Discarding after the join drops a workerDone the worker posted just before it stopped, so a
    // removal or close is not followed by controls being enabled again.
    queue_->discard();
}

void CRecoverTools::setControlsEnabled(bool enabled) {
    heads_->setEnabled(enabled);
    switchButton_->setEnabled(enabled);
}

void CRecoverTools::message(const char* text) {
    prompts_.message(this, fromUtf8(text), QApplication::applicationName(),
                     Prompts::Icon::Information);
}

void CRecoverTools::connectTester() {
    // Set before the worker starts, so further arrivals leave the open tester alone.
    connected_ = true;
    device_.LoadConfig();
    // LoadConfig must come first: the title's language is taken from the config just loaded.
    setWindowTitle(textIn(recover::kTitleConnected, languageOf(device_.config())));
    startWorker();
}

void CRecoverTools::startWorker() {
    worker_ = std::jthread([this](std::stop_token stop) {
        StopScope scope(stop);
        device_.PowerUpSequence();
        // A stop during the power-up skips the post, so no workerDone follows a removal or close.
        if (stop.stop_requested()) return;
        // The column count is read on the worker thread and handed over by value.
        const int cols = device_.config().expandBoardCol();
        queue_->post([this, cols] { workerDone(cols); });
    });
}

void CRecoverTools::workerDone(int expandBoardCols) {
    // The worker posted this as its last act.
    if (worker_.joinable()) worker_.join();
    heads_->setCurrentIndex(itemFor(expandBoardCols));
    setControlsEnabled(true);
    emit workerFinished();
}

// ---- device events -----------------------------------------------------------------

void CRecoverTools::handleDeviceEvents() {
    // The events of one drain are handled in their order, so an arrival and a removal in one batch
    // both take effect.
    for (const DeviceEvent& event : events_.drain()) {
        if (event.kind == DeviceEvent::Kind::Arrival) {
            handleArrival();
        } else {
            handleRemoval(event.node);
        }
    }
}

void CRecoverTools::handleArrival() {
    // Another device's arrival must not take the tester's handle away.
    if (connected_) return;
    // A failed reconnect leaves the tool disconnected until the next arrival.
    if (device_.Reconnect()) return;
    connectTester();
}

void CRecoverTools::handleRemoval(const std::string& node) {
    // Only the open tester's removal disconnects; a mouse leaving changes nothing.
    if (!connected_ || node != device_.devicePath()) return;
    // The worker and switch are stopped before connected_ goes false, so the runner's completion
    // sees the tester as gone and keeps the controls off.
    stopWork();
    connected_ = false;
    setWindowTitle(fromUtf8(recover::kTitleRemoved));
    setControlsEnabled(false);
}

// ---- the switch ----------------------------------------------------------------------

void CRecoverTools::switchFamily() {
    const int index = heads_->currentIndex();
    // With no item selected the button does nothing.
    if (index < 0) return;
    // Example: item 3 asks for 4 heads.
    const int heads = index + 1;
    message(heads == 1 ? recover::kOneToOneNotice : recover::kOneToNNotice);
    // The work captures only the device and the head count; the completion, which touches the
    // widgets, captures this.
    CUSBChannel& device = device_;
    setControlsEnabled(false);
    const bool started = runner_->start<recover::Result>(
        [&device, heads](WorkProgress& progress) {
            return recover::Switch(device, heads, progress);
        },
        [this](recover::Result result) {
            // Controls come back only while the tester is still connected; a removal during the
            // switch leaves them off.
            setControlsEnabled(connected_);
            message(result.outcome == recover::Outcome::Switched ? recover::kSwitched
                                                                 : recover::kNotSwitched);
            emit switchFinished();
        });
    // When the runner does not start the work, the controls are restored here, following the
    // connection state.
    if (!started) setControlsEnabled(connected_);
}

}  // namespace veltra
