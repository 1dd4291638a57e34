#pragma once
// The operator's hand on the simulated fixture (--simulate): plug and unplug the
// tester, work the trigger input, and put faults on a head's panel, while the
// main window tests the tester over the bus as usual. It talks to the simulated
// tester directly, never through the command set, so it keeps working while the
// tester is unplugged (the panels live in the tester object).
//
// GUI thread only. The bus must outlive the window.

#include <QWidget>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "sim/simulated_tester.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTimer;

namespace veltra {

namespace sim {
class SimulatedBus;
class SimulatedPanel;
}  // namespace sim

// Rows and columns of test heads as the tester's configuration register holds
// them, cut to 1..8; 1 x 1 unless the tester is of the multi-board family.
struct HeadLayout {
    int rows = 1;
    int cols = 1;
    bool operator==(const HeadLayout&) const = default;
};
HeadLayout simulatedHeadLayout(const sim::SimulatedTester& tester);

// The panel the program reads as head (row, col), found the way the
// acquisition finds it: the tester's own mapping table (its entries for the
// layout in the configuration register) and board addresses, not the factory
// mapping, so a tester switched to another layout (the quick recovery switch,
// a rewritten mapping) is followed. The single panel for the single-board
// family; nothing when no entry of the layout names that head or its board.
std::optional<sim::PanelRef> simulatedHeadPanel(const sim::SimulatedTester& tester, int row,
                                                int col);

class SimControlWindow : public QWidget {
    Q_OBJECT

public:
    static constexpr std::uint16_t kReadsHigh = 65000;  // far above any upper limit
    static constexpr std::uint16_t kReadsLow = 100;     // far below any lower limit

    // Throws std::out_of_range for an index the bus does not have and
    // std::invalid_argument when that device is not a simulated tester.
    SimControlWindow(sim::SimulatedBus& bus, std::size_t testerIndex, QWidget* parent = nullptr);
    ~SimControlWindow() override;

public slots:
    // Re-reads the plug state, the trigger input and the head layout. Runs when
    // the window is shown or activated and every half second while it is
    // visible, so a restart or a layout change made in the main window shows up.
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildUi();
    void setPlugged(bool plugged);
    void setTriggerActive(bool active);
    void setChannelOverride(std::uint16_t value, const QString& what);
    void clearChannelOverride();
    void stallHead();
    void clearAllFaults();
    void applyReplyDrops();
    // Runs change on the chosen head's panel; false (and says so) when the head
    // has no panel on this tester.
    bool changeHead(const std::function<void(sim::SimulatedPanel&)>& change);
    QString headText() const;
    void showPlugState(bool plugged);
    void say(const QString& text);

    sim::SimulatedBus& bus_;
    std::size_t index_;
    std::shared_ptr<sim::SimulatedTester> tester_;

    QPushButton* plugButton_ = nullptr;
    QCheckBox* triggerBox_ = nullptr;
    QSpinBox* rowSpin_ = nullptr;
    QSpinBox* colSpin_ = nullptr;
    QSpinBox* channelSpin_ = nullptr;
    QPushButton* highButton_ = nullptr;
    QPushButton* lowButton_ = nullptr;
    QPushButton* zeroButton_ = nullptr;
    QPushButton* normalButton_ = nullptr;
    QPushButton* stallButton_ = nullptr;
    QPushButton* clearButton_ = nullptr;
    QCheckBox* dropBox_ = nullptr;
    QSpinBox* dropSpin_ = nullptr;
    QLabel* status_ = nullptr;
    QTimer* poll_ = nullptr;
};

}  // namespace veltra
