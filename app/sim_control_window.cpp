/*
 * Builds a control window for one simulated tester on a bus. It provides plug and unplug, the
 * trigger input, per-head channel faults, stalls and random reply drops. Every action goes
 * straight to the tester object. The two free functions read the tester's configuration register
 * and mapping table: one gives the head layout for the row and column spin boxes, the other finds
 * the panel a chosen head maps to. A timer runs refresh only while the window is visible. refresh
 * mirrors the bus and tester state back into the widgets, with signals blocked.
 */
#include "app/sim_control_window.h"

#include <QCheckBox>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "device/device_records.h"
#include "sim/simulated_bus.h"
#include "sim/simulated_panel.h"
#include "sim/simulated_tester.h"
#include "sim/tester_image.h"

namespace veltra {

namespace {

// Half a second between refreshes while the window is shown.
constexpr int kPollMs = 500;
// The spin box shows this share when the tester starts without drops; the box stays unchecked.
constexpr int kDefaultDropPercent = 5;

// The register may hold anything a tool wrote into it; the spin boxes need a
// usable range all the same.
int clampSide(int value) { return std::clamp(value, 1, sim::kMaxGridSide); }

std::shared_ptr<sim::SimulatedTester> requireTester(const sim::SimulatedBus& bus,
                                                    std::size_t index) {
    // A null result means the device at that index is not a simulated tester. The constructor
    // rethrows this as invalid_argument before any widget is built.
    std::shared_ptr<sim::SimulatedTester> tester = bus.tester(index);
    if (!tester) {
        throw std::invalid_argument("device " + std::to_string(index) +
                                    " on the bus is not a simulated tester");
    }
    return tester;
}

// Skips the call when the maximum already matches, so the periodic refresh leaves an unchanged
// spin box alone.
void setMaximumIfChanged(QSpinBox* spin, int maximum) {
    if (spin->maximum() != maximum) spin->setMaximum(maximum);
}

}  // namespace

HeadLayout simulatedHeadLayout(const sim::SimulatedTester& tester) {
    // Testers of other families always give the default layout of 1 x 1.
    if (tester.family() != DeviceFamily::MultiBoard) return {};
    ConfigRecord config;
    const RegisterBytes reg = tester.registerBytes(kRegConfig);
    // Only the first ConfigRecord::kSize bytes of the register are decoded.
    std::copy_n(reg.begin(), ConfigRecord::kSize, config.bytes.begin());
    // Clamping keeps rows - 1 and cols - 1 at or above 0, so the spin box maximums stay valid.
    return {clampSide(config.expandBoardRow()), clampSide(config.expandBoardCol())};
}

std::optional<sim::PanelRef> simulatedHeadPanel(const sim::SimulatedTester& tester, int row,
                                                int col) {
    // The single-board family has one panel, whatever row and column are asked for.
    if (tester.family() != DeviceFamily::MultiBoard) return sim::PanelRef::single();
    ConfigRecord config;
    const RegisterBytes reg = tester.registerBytes(kRegConfig);
    std::copy_n(reg.begin(), ConfigRecord::kSize, config.bytes.begin());
    MappingTable mapping;
    const std::vector<std::uint8_t> memory = tester.memory(0, kMappingTableSize);
    // A memory read shorter than the table fills only its own length; the rest of mapping keeps
    // its defaults.
    std::copy_n(memory.begin(), std::min(memory.size(), kMappingTableSize), mapping.bytes.begin());
    // The acquisition visits rows x cols entries (the bytes as they are, at
    // most the table) and the last entry naming a head is the reading it keeps.
    const int rows = config.expandBoardRow();
    // These are unclamped, unlike simulatedHeadLayout, so a row the spin box allows can still fall
    // outside this check.
    const int cols = config.expandBoardCol();
    // A reading for a head outside the layout is not kept.
    if (row < 0 || col < 0 || row >= rows || col >= cols) return std::nullopt;
    // A 3 x 4 layout visits the first 12 entries, but never more than the table holds.
    const int count = std::min(rows * cols, static_cast<int>(kMappingEntries));
    std::optional<sim::PanelRef> found;
    for (int i = 0; i < count; ++i) {
        const MappingEntry entry = mapping.entry(static_cast<std::size_t>(i));
        if (entry.ROW != row || entry.COL != col) continue;
        // An entry naming a board or channel group the simulation does not have is skipped.
        if (entry.ADDRESS >= sim::kExpansionBoards || entry.CHANNEL >= sim::kChannelGroups)
            continue;
        const std::uint8_t address = config.expandBoardAddress(entry.ADDRESS);
        // The entry's board slot gives an address from the configuration. The first simulated
        // board answering at that address is the one used.
        for (int board = 0; board < sim::kExpansionBoards; ++board) {
            if (tester.expansionAddress(board) == address) {
                found = sim::PanelRef::board(board, entry.CHANNEL);
                break;
            }
        }
    }
    return found;
}

SimControlWindow::SimControlWindow(sim::SimulatedBus& bus, std::size_t testerIndex, QWidget* parent)
    : QWidget(parent), bus_(bus), index_(testerIndex), tester_(requireTester(bus, testerIndex)) {
    // The window is top-level even when it has a parent.
    setWindowFlag(Qt::Window);
    setWindowTitle(tr("Simulated tester"));
    buildUi();

    // The timer is started only in showEvent, not here.
    poll_ = new QTimer(this);
    poll_->setInterval(kPollMs);
    connect(poll_, &QTimer::timeout, this, &SimControlWindow::refresh);
    refresh();
    say(tr("Ready"));
}

SimControlWindow::~SimControlWindow() = default;

void SimControlWindow::buildUi() {
    plugButton_ = new QPushButton(this);
    plugButton_->setObjectName(QStringLiteral("plugButton"));
    plugButton_->setCheckable(true);
    connect(plugButton_, &QPushButton::clicked, this, &SimControlWindow::setPlugged);

    triggerBox_ = new QCheckBox(tr("&Trigger input active (0)"), this);
    triggerBox_->setObjectName(QStringLiteral("triggerBox"));
    connect(triggerBox_, &QCheckBox::clicked, this, &SimControlWindow::setTriggerActive);

    auto* top = new QFormLayout;
    top->addRow(tr("Tester:"), plugButton_);
    top->addRow(triggerBox_);

    // Faults on one head.
    auto* faults = new QGroupBox(tr("Faults"), this);
    rowSpin_ = new QSpinBox(faults);
    rowSpin_->setObjectName(QStringLiteral("rowSpin"));
    colSpin_ = new QSpinBox(faults);
    colSpin_->setObjectName(QStringLiteral("colSpin"));
    channelSpin_ = new QSpinBox(faults);
    channelSpin_->setObjectName(QStringLiteral("channelSpin"));
    // The range is 0..0 until refresh sets the maximum from the tester's layout.
    rowSpin_->setRange(0, 0);
    colSpin_->setRange(0, 0);
    channelSpin_->setRange(0, kChannels - 1);

    auto makeButton = [faults](const QString& text, const char* name) {
        auto* button = new QPushButton(text, faults);
        button->setObjectName(QLatin1String(name));
        button->setAutoDefault(false);
        return button;
    };
    highButton_ = makeButton(tr("Reads &high"), "highButton");
    lowButton_ = makeButton(tr("Reads &low"), "lowButton");
    zeroButton_ = makeButton(tr("Reads &0"), "zeroButton");
    normalButton_ = makeButton(tr("Nor&mal"), "normalButton");
    stallButton_ = makeButton(tr("&Stall head"), "stallButton");
    clearButton_ = makeButton(tr("Clear &all faults"), "clearButton");
    plugButton_->setAutoDefault(false);

    connect(highButton_, &QPushButton::clicked, this,
            [this] { setChannelOverride(kReadsHigh, tr("reads high")); });
    connect(lowButton_, &QPushButton::clicked, this,
            [this] { setChannelOverride(kReadsLow, tr("reads low")); });
    connect(zeroButton_, &QPushButton::clicked, this,
            [this] { setChannelOverride(0, tr("reads 0")); });
    connect(normalButton_, &QPushButton::clicked, this, &SimControlWindow::clearChannelOverride);
    connect(stallButton_, &QPushButton::clicked, this, &SimControlWindow::stallHead);
    connect(clearButton_, &QPushButton::clicked, this, &SimControlWindow::clearAllFaults);

    auto* where = new QFormLayout;
    auto* rowLabel = new QLabel(tr("Head &row:"), faults);
    rowLabel->setBuddy(rowSpin_);
    auto* colLabel = new QLabel(tr("Head &column:"), faults);
    colLabel->setBuddy(colSpin_);
    auto* channelLabel = new QLabel(tr("Cha&nnel:"), faults);
    channelLabel->setBuddy(channelSpin_);
    where->addRow(rowLabel, rowSpin_);
    where->addRow(colLabel, colSpin_);
    where->addRow(channelLabel, channelSpin_);

    auto* buttons = new QGridLayout;
    buttons->addWidget(highButton_, 0, 0);
    buttons->addWidget(lowButton_, 0, 1);
    buttons->addWidget(zeroButton_, 1, 0);
    buttons->addWidget(normalButton_, 1, 1);
    buttons->addWidget(stallButton_, 2, 0);
    buttons->addWidget(clearButton_, 2, 1);

    auto* faultLayout = new QVBoxLayout(faults);
    faultLayout->addLayout(where);
    faultLayout->addLayout(buttons);

    // Lost replies, for showing how the program rides out a bad cable.
    dropBox_ = new QCheckBox(tr("&Drop replies"), this);
    dropBox_->setObjectName(QStringLiteral("dropBox"));
    dropSpin_ = new QSpinBox(this);
    dropSpin_->setObjectName(QStringLiteral("dropSpin"));
    dropSpin_->setRange(1, 100);
    // Replies may be lost from the start (--sim-drop): show that share.
    const int startPercent = static_cast<int>(tester_->replyDropProbability() * 100.0 + 0.5);
    dropSpin_->setValue(startPercent > 0 ? startPercent : kDefaultDropPercent);
    dropBox_->setChecked(startPercent > 0);
    dropSpin_->setSuffix(tr(" %"));
    dropSpin_->setAccessibleName(tr("Share of replies dropped"));
    connect(dropBox_, &QCheckBox::toggled, this, &SimControlWindow::applyReplyDrops);
    // A new share is applied only while drops are switched on.
    connect(dropSpin_, &QSpinBox::valueChanged, this, [this] {
        if (dropBox_->isChecked()) applyReplyDrops();
    });
    auto* drops = new QHBoxLayout;
    drops->addWidget(dropBox_);
    drops->addWidget(dropSpin_);
    drops->addStretch();

    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("statusLine"));
    status_->setFrameShape(QFrame::StyledPanel);
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(faults);
    layout->addLayout(drops);
    layout->addWidget(status_);
    // The window cannot be shrunk below what its layout needs.
    layout->setSizeConstraint(QLayout::SetMinimumSize);
}

void SimControlWindow::refresh() {
    showPlugState(bus_.present(index_));
    {
        // Blocked so the state mirrored from the tester does not come back as a user action.
        const QSignalBlocker block(triggerBox_);
        // The trigger is active low: a byte of 0 means active, the same value setTriggerActive
        // writes.
        triggerBox_->setChecked(tester_->ioBlock().bytes[IoBlock::kTrigger] == 0);
    }
    const HeadLayout layout = simulatedHeadLayout(*tester_);
    // A layout of 3 rows allows rows 0 to 2.
    setMaximumIfChanged(rowSpin_, layout.rows - 1);
    setMaximumIfChanged(colSpin_, layout.cols - 1);
}

void SimControlWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refresh();
    // Refreshes before polling starts, so the window does not show stale state for the first half
    // second.
    poll_->start();
}

void SimControlWindow::hideEvent(QHideEvent* event) {
    // Polling stops while the window is hidden.
    poll_->stop();
    QWidget::hideEvent(event);
}

void SimControlWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Refreshes only when the window gains activation, not when it loses it.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) refresh();
}

void SimControlWindow::setPlugged(bool plugged) {
    if (plugged) {
        bus_.plug(index_);
    } else {
        bus_.unplug(index_);
    }
    // The button mirrors the bus; an arriving tester may bring another layout.
    refresh();
    say(plugged ? tr("Tester plugged in") : tr("Tester unplugged"));
}

void SimControlWindow::showPlugState(bool plugged) {
    // The button's state and text follow the bus without emitting anything back into setPlugged.
    const QSignalBlocker block(plugButton_);
    plugButton_->setChecked(plugged);
    plugButton_->setText(plugged ? tr("&Plugged in") : tr("Un&plugged"));
}

void SimControlWindow::setTriggerActive(bool active) {
    // 0 for active, 1 for idle, matching the active-low reading in refresh.
    tester_->setTriggerInput(active ? 0 : 1);
    say(active ? tr("Trigger input active (0)") : tr("Trigger input idle (1)"));
}

QString SimControlWindow::headText() const {
    return tr("Head %1,%2").arg(rowSpin_->value()).arg(colSpin_->value());
}

bool SimControlWindow::changeHead(const std::function<void(sim::SimulatedPanel&)>& change) {
    const std::optional<sim::PanelRef> panel =
        simulatedHeadPanel(*tester_, rowSpin_->value(), colSpin_->value());
    // Gives nothing when the head lies outside the configured layout, or when no usable mapping
    // entry reaches it.
    if (!panel) {
        // The layout names a head that no mapping entry of it reaches.
        say(tr("%1 has no panel on this tester").arg(headText()));
        return false;
    }
    // Only a head that resolved to a panel is changed.
    tester_->updatePanel(*panel, change);
    return true;
}

void SimControlWindow::setChannelOverride(std::uint16_t value, const QString& what) {
    const int channel = channelSpin_->value();
    // The status line changes only when the head had a panel; otherwise changeHead has already
    // reported the failure.
    if (changeHead([&](sim::SimulatedPanel& p) { p.setOverride(channel, value); })) {
        say(tr("%1 channel %2 %3").arg(headText()).arg(channel).arg(what));
    }
}

void SimControlWindow::clearChannelOverride() {
    const int channel = channelSpin_->value();
    if (changeHead([&](sim::SimulatedPanel& p) { p.clearOverride(channel); })) {
        say(tr("%1 channel %2 reads normally").arg(headText()).arg(channel));
    }
}

void SimControlWindow::stallHead() {
    if (changeHead([](sim::SimulatedPanel& p) { p.setStalled(true); })) {
        say(tr("%1 stalled: reads 0 until the tester restarts").arg(headText()));
    }
}

void SimControlWindow::clearAllFaults() {
    // Every panel, not only the current layout's: a fault left on a head that a
    // smaller layout hides would come back when the layout grows.
    auto clear = [](sim::SimulatedPanel& p) {
        p.clearOverrides();
        p.setStalled(false);
    };
    // Covers the single panel and then every board and channel group.
    tester_->updatePanel(sim::PanelRef::single(), clear);
    for (int board = 0; board < sim::kExpansionBoards; ++board) {
        for (int group = 0; group < sim::kChannelGroups; ++group) {
            tester_->updatePanel(sim::PanelRef::board(board, group), clear);
        }
    }
    {
        // Blocked so toggled does not run applyReplyDrops. The drop probability is set to 0
        // directly below.
        const QSignalBlocker block(dropBox_);
        dropBox_->setChecked(false);
    }
    tester_->setReplyDropProbability(0.0);
    say(tr("All faults cleared"));
}

void SimControlWindow::applyReplyDrops() {
    if (dropBox_->isChecked()) {
        // A spin value of 5 becomes a probability of 0.05. Each call passes a fresh 64-bit random
        // value along with it.
        tester_->setReplyDropProbability(dropSpin_->value() / 100.0,
                                         QRandomGenerator::global()->generate64());
        say(tr("Dropping %1 % of replies").arg(dropSpin_->value()));
    } else {
        tester_->setReplyDropProbability(0.0);
        say(tr("Replies no longer dropped"));
    }
}

// Each message replaces the previous one.
void SimControlWindow::say(const QString& text) { status_->setText(text); }

}  // namespace veltra
