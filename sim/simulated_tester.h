#pragma once
// The tester's firmware model: registers 249..255 and the 64 KiB parameter memory
// keep what was written, the I/O block, board selection, firmware information,
// and the panels on the test heads. It consumes output reports one at a time and
// answers exactly where the protocol has a reply; garbage and unknown commands
// are ignored. The simulated bus carries its reports; test drivers and the
// operator's training controls reach it directly. Thread-safe.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "device/device_records.h"
#include "sim/command_framer.h"
#include "sim/image_file.h"
#include "sim/simulated_panel.h"
#include "sim/tester_image.h"

namespace veltra::sim {

// A panel on the tester: the single-board head, or channel group `group` of
// expansion board `expansionIndex` (multi-board family).
struct PanelRef {
    bool singleBoard = true;
    int expansionIndex = 0;
    int group = 0;

    static PanelRef single() { return {}; }
    // Both 0..7; throws std::out_of_range otherwise.
    static PanelRef board(int expansionIndex, int group);
    bool operator==(const PanelRef&) const = default;
};

// The channel group switched onto the measurement by SelectBoard.
struct Selection {
    int expansionIndex = 0;
    int group = 0;
    bool operator==(const Selection&) const = default;
};

class SimulatedTester {
public:
    explicit SimulatedTester(TesterImage image);
    // Saves an attached image that still holds unsaved changes.
    ~SimulatedTester();
    SimulatedTester(const SimulatedTester&) = delete;
    SimulatedTester& operator=(const SimulatedTester&) = delete;

    // ---- the wire (called by the bus) ----
    struct Outcome {
        std::optional<Payload> reply;
        bool restart = false;  // the tester leaves the bus now
    };
    // Payload of one output report (report bytes 1..64).
    Outcome receive(const Payload& payload);
    // Power loss or restart: a half-received command is dropped, the board
    // selection released, the outputs switched off and a stalled measurement
    // cleared. Registers and memory stay.
    void powerCycle();

    // ---- external controls ----
    // I/O block byte 2, the read-only trigger input (0 = active).
    void setTriggerInput(std::uint8_t value);
    SimulatedPanel panel(const PanelRef& ref) const;
    // Runs change under the tester's lock, so a reading never sees half an edit;
    // change must not call back into the tester.
    void updatePanel(const PanelRef& ref, const std::function<void(SimulatedPanel&)>& change);
    void setNoiseAmplitude(int amplitude);  // every panel
    // The panel of head (row, col) through the factory default mapping: board
    // n = row * cols + col is group n % 8 of expansion board n / 8. The single
    // panel while register 254 names the single-board family.
    PanelRef headPanel(int row, int col) const;
    // Share of replies lost on the wire (0 none, 1 all); the read then times out.
    void setReplyDropProbability(double probability, std::uint64_t seed = 1);
    double replyDropProbability() const;

    // ---- inspection ----
    RegisterBytes registerBytes(std::uint8_t number) const;  // 249..255
    std::vector<std::uint8_t> memory(std::uint16_t address, std::size_t length) const;
    TesterStore store() const;
    IoBlock ioBlock() const;
    std::optional<Selection> selection() const;
    DeviceFamily family() const;
    std::uint8_t expansionAddress(int index) const;  // bus address of board 0..7

    // ---- counters (since construction) ----
    // Replies lost on the wire by setReplyDropProbability.
    std::uint64_t droppedReplies() const;
    // Restart commands obeyed.
    std::uint64_t restartCommands() const;
    // Power losses and restarts (every time the tester left the bus).
    std::uint64_t powerCycles() const;

    // ---- persistence ----
    // Binds the tester to an image file: an existing file is loaded (a malformed
    // or unwritable one is refused and leaves the tester as it was); a missing one
    // is created from the current contents. From then on every write command that
    // changes registers or memory replaces the file, and the file stays held: a
    // second run on it waits in attachImage (waiting tells when; by default a
    // line on standard error) until this tester is gone.
    bool attachImage(const std::filesystem::path& path, std::string& error,
                     const HeldImage::WaitNotice& waiting = {});
    bool saveImage(std::string& error);
    // The last failed save, empty after a successful one.
    std::string lastImageError() const;

private:
    using Lock = std::lock_guard<std::mutex>;

    Outcome execute(const Command& command);
    std::optional<Payload> readRegister(const Command& command) const;
    void writeRegister(const Command& command);
    std::optional<Payload> readMemory(const Command& command) const;
    void writeMemory(const Command& command);
    Payload writeIoBlock(const Command& command);
    std::optional<Payload> readRawData(const Command& command);
    void writeRegisterBits(const Command& command);
    void selectBoard(const Command& command);
    bool replyLost();
    void storeChanged();
    bool saveLocked(std::string& error);
    SimulatedPanel& panelLocked(const PanelRef& ref);
    DeviceFamily familyLocked() const;

    mutable std::mutex mutex_;
    TesterStore store_;
    Payload firmware_;
    std::array<std::uint8_t, kExpansionBoards> expansionAddresses_;
    int factoryCols_;
    IoBlock io_;
    CommandFramer framer_;
    std::optional<Selection> selection_;
    SimulatedPanel single_;
    std::array<SimulatedPanel, kMaxBoards> boards_;
    double dropProbability_ = 0.0;
    std::mt19937_64 dropRandom_;
    std::uint64_t droppedReplies_ = 0;
    std::uint64_t restartCommands_ = 0;
    std::uint64_t powerCycles_ = 0;
    std::unique_ptr<HeldImage> image_;
    bool unsaved_ = false;
    std::string imageError_;
};

}  // namespace veltra::sim
