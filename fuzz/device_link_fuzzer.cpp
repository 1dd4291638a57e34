// Drives the command set and the test engine, one operation after another, on
// one thread, against a tester played from the input (fuzz_transport.h), and
// checks after every operation what must hold whatever the tester answered:
//
// - the grid stays within the 8 x 8 records (rows() and cols() 0..8) and the
//   judgement within the grid in use;
// - a head's settings and raw values come from a reply to the read of that
//   very record or stay as they were; a reading without reply, and the first
//   reading after a board switch, never reach the grid;
// - the multi-board cycle visits at most 64 mapping entries, switches only the
//   eight expansion-board addresses, and stores only heads inside the layout;
// - the delay counter and the outputs follow the I/O block and the service
//   register exactly when both were read, and nothing is driven otherwise;
// - the mapping table is written only by its own writers, entry by entry, and
//   entries from 64 on are never written;
// - every write-back and every report passes the wire checks (wire_checks.h).
//
// Input: the tester's set-up (TesterSetup::read), then one byte per operation
// followed by the operation's own bytes; the tester's answers are taken from
// the same stream as the reads happen.

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "device/usb_channel.h"
#include "engine/acquisition_loop.h"
#include "engine/board_record_loader.h"
#include "engine/channel_state.h"
#include "engine/expansion_layout.h"
#include "engine/head_judgement.h"
#include "engine/head_loader.h"
#include "engine/output_rule.h"
#include "engine/tester_session.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_transport.h"
#include "fuzz/wire_checks.h"

namespace veltra::fuzz {
namespace {

// This caps one input at 48 operations, so a run stays short even when the input is long.
constexpr int kMaxOperations = 48;
// Each acquisition operation runs between 1 and 4 cycles, chosen from one input byte.
constexpr int kMaxCyclesPerOperation = 4;

// Raw readings are decoded high byte first: the bytes 0x01, 0x02 give 0x0102 = 258 for channel 0.
// Register and memory arrays go through decodeLe16Array instead.
RawValues decodeRaw(const Payload& payload) {
    RawValues values{};
    for (std::size_t c = 0; c < kChannels; ++c) {
        values[c] = static_cast<std::uint16_t>(payload[2 * c] << 8 | payload[2 * c + 1]);
    }
    return values;
}

// parameters[0] carries the register number of a register read.
bool isRegisterRead(const WireEntry& e, std::uint8_t reg) {
    return e.command.code == CMD_READ_REGISTER && e.command.parameters[0] == reg;
}

bool isMemoryRead(const WireEntry& e, std::uint16_t address, std::uint8_t length) {
    return e.command.code == CMD_READ_MEMORY && e.command.memoryAddress() == address &&
           e.command.memoryLength() == length;
}

// Only a whole report is a reply; anything shorter must leave no trace.
bool answered(const WireEntry& e) { return e.read && e.read->whole(); }

// The replies that answered reads matching pred.
template <typename Pred>
std::vector<Payload> repliesTo(const std::vector<WireEntry>& log, Pred pred) {
    // Every answered matching read is kept, in log order, because the code under test may take any
    // one of them as its reply.
    std::vector<Payload> out;
    for (const WireEntry& e : log) {
        if (pred(e) && answered(e)) out.push_back(e.read->payload);
    }
    return out;
}

// Doubles compared by their bits, so that a NaN from the tester equals itself.
bool sameBits(double a, double b) {
    // Comparing the bit patterns also tells +0.0 from -0.0, which == would treat as equal.
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// Compares field by field, with doubles compared by their bits, so a record holding a NaN from the
// tester counts as unchanged when it is unchanged.
bool sameRecord(const BoardRecord& a, const BoardRecord& b) {
    return a.THRESHOLD_HIGH == b.THRESHOLD_HIGH && a.THRESHOLD_LOW == b.THRESHOLD_LOW &&
           a.MASK == b.MASK && a.rawData == b.rawData && a.REFERENCE == b.REFERENCE &&
           a.order == b.order && sameBits(a.VIEWDATARANGE_MAX, b.VIEWDATARANGE_MAX) &&
           sameBits(a.VIEWDATARANGE_MIN, b.VIEWDATARANGE_MIN) && a.excessMark == b.excessMark &&
           a.PEARSONEN == b.PEARSONEN && sameBits(a.pearsonR, b.pearsonR) &&
           sameBits(a.PEARSONTHRES, b.PEARSONTHRES);
}

// Passes when the value stayed as it was or equals one of the candidate replies. With no
// candidates, only an unchanged value passes.
template <typename T>
bool oneOf(const T& value, const T& before, const std::vector<T>& candidates) {
    return value == before ||
           std::find(candidates.begin(), candidates.end(), value) != candidates.end();
}

std::vector<ChannelValues> asArrays(const std::vector<Payload>& replies) {
    std::vector<ChannelValues> out;
    for (const Payload& p : replies) out.push_back(decodeLe16Array(p));
    return out;
}

std::vector<ChannelBytes> asMasks(const std::vector<Payload>& replies) {
    std::vector<ChannelBytes> out;
    for (const Payload& p : replies) {
        ChannelBytes mask{};
        // A mask is the first mask.size() bytes of the reply; the rest of the payload is ignored.
        std::copy_n(p.begin(), mask.size(), mask.begin());
        out.push_back(mask);
    }
    return out;
}

// The orders a display order page read may give: a page in force naming only
// channels 0..31.
std::vector<ChannelBytes> asOrders(const std::vector<Payload>& replies) {
    std::vector<ChannelBytes> out;
    for (const Payload& p : replies) {
        BoardRecord head;
        // A page that applyCustomOrder turns down gives no candidate, so such a page must leave
        // the order as it was.
        if (applyCustomOrder(head, customOrderFrom(p))) out.push_back(head.order);
    }
    return out;
}

// A stall is at least one unmasked channel (mask byte 0) with every unmasked channel reading 0. A
// fully masked head has no open channels and so never counts as stalled. The 32-bit sum cannot
// overflow for 32 channels of 16 bits.
bool stalledReading(const ChannelBytes& mask, const RawValues& raw) {
    int open = 0;
    std::uint32_t sum = 0;
    for (std::size_t c = 0; c < kChannels; ++c) {
        if (mask[c] != 0) continue;
        ++open;
        sum += raw[c];
    }
    return open > 0 && sum == 0;
}

class Harness {
public:
    Harness(FuzzInput& input, FuzzTester& tester, WireChecks& checks, CUSBChannel& channel)
        : input_(input), tester_(tester), checks_(checks), channel_(channel) {
        // The grid starts at 0 x 0, which is the state with no tester.
        state_.GUIROW.store(0);
        state_.GUICOL.store(0);
    }

    void run() {
        if (trace_) std::fprintf(stderr, "run\n");
        // Connects once before the first operation, so the operations start from a searched device
        // list.
        reconnect();
        for (int i = 0; i < kMaxOperations && !input_.exhausted(); ++i) {
            // The log is cleared before each operation, so the checks see only that operation's
            // traffic on the wire.
            checks_.clearLog();
            operation(input_.byte());
            // Removals and arrivals caused by the operation are handled before the grid is
            // checked, in the same way the window would handle them.
            handleEvents();
            checkGrid();
        }
    }

private:
    void operation(std::uint8_t op) {
        if (trace_) std::fprintf(stderr, "op %d\n", op % 20);
        // Every value of the operation byte maps to one of the 20 cases.
        switch (op % 20) {
            case 0: reconnect(); break;
            case 1: channel_.LoadConfig(); break;
            case 2: channel_.PowerUpSequence(); break;
            case 3: loadSingleBoardHead(); break;
            case 4: loadExpansionLayout(); break;
            case 5: singleBoardCycles(); break;
            case 6: multiBoardCycles(); break;
            case 7: judgeGrid(); break;
            case 8: setMappingEntry(); break;
            case 9: storeConfig(); break;
            case 10: toggleConfigFlag(); break;
            case 11: setGridSize(); break;
            case 12: editConfigCache(); break;
            case 13: readDeviceInfo(); break;
            case 14: tester_.replug(); break;
            case 15: loadMultiBoardHead(); break;
            case 16: mappingTableTransfer(); break;
            case 17: clearMarks(); break;
            // Only the wire checks apply to this call; its result is discarded.
            case 18: (void)SwitchOutputsOff(channel_); break;
            case 19: boardTransfer(); break;
        }
    }

    // ---- connection --------------------------------------------------------------

    void reconnect() {
        // Reconnect returns true when it found no device, which is why the result is negated to
        // get connected_.
        const bool none = channel_.Reconnect();
        connected_ = !none;
        FUZZ_CHECK(none == !channel_.hasDevice(), "Reconnect's result disagrees with the handle");
        // firstMatch is the fake tester's own answer to which device the search should keep.
        const std::optional<std::string> expected = tester_.firstMatch();
        FUZZ_CHECK(expected.has_value() == channel_.hasDevice(),
                   "the search kept a device although none matched, or missed the tester");
        if (expected) {
            FUZZ_CHECK(channel_.devicePath() == *expected,
                       "the search did not keep the first matching device");
        }
        // Exactly one handle is open when a device was kept, and none otherwise.
        FUZZ_CHECK(tester_.openHandles() == (channel_.hasDevice() ? 1 : 0),
                   "the search left a handle open besides the one it kept");
    }

    // Removal and arrival, handled as the main window does.
    void handleEvents() {
        for (const DeviceEvent& event : tester_.drain()) {
            if (event.kind == DeviceEvent::Kind::Removal) {
                // A removal of another node, or one that arrives while already disconnected,
                // leaves the grid as it is.
                if (connected_ && event.node == channel_.devicePath()) {
                    connected_ = false;
                    state_.GUIROW.store(0);
                    state_.GUICOL.store(0);
                }
            } else {
                // An arrival triggers a new search, and the checks in reconnect run on that
                // search's traffic alone.
                checks_.clearLog();
                reconnect();
            }
        }
    }

    // ---- loads -------------------------------------------------------------------

    void loadSingleBoardHead() {
        // The record is taken before the load, so every field may also stay as it was.
        const BoardRecord before = state_.snapshot(0, 0);
        LoadSingleBoardHead(channel_, state_);
        const BoardRecord after = state_.snapshot(0, 0);
        const std::vector<WireEntry> log = checks_.log();
        // The single-board load must leave a 1 x 1 grid whatever the tester answered.
        FUZZ_CHECK(state_.GUIROW.load() == 1 && state_.GUICOL.load() == 1,
                   "single-board load did not set a 1 x 1 grid");
        // Collects the answered replies to reads of register r.
        auto reg = [&](std::uint8_t r) {
            return repliesTo(log, [r](const WireEntry& e) { return isRegisterRead(e, r); });
        };
        FUZZ_CHECK(oneOf(after.REFERENCE, before.REFERENCE, asArrays(reg(kRegReference))),
                   "REFERENCE came from another reply than register 250's");
        FUZZ_CHECK(
            oneOf(after.THRESHOLD_HIGH, before.THRESHOLD_HIGH, asArrays(reg(kRegThresholdHigh))),
            "THRESHOLD_HIGH came from another reply than register 251's");
        FUZZ_CHECK(
            oneOf(after.THRESHOLD_LOW, before.THRESHOLD_LOW, asArrays(reg(kRegThresholdLow))),
            "THRESHOLD_LOW came from another reply than register 252's");
        FUZZ_CHECK(oneOf(after.MASK, before.MASK, asMasks(reg(kRegMask))),
                   "MASK came from another reply than register 253's");
        const auto pages = repliesTo(log, [](const WireEntry& e) {
            // The single board's order page is the one at customOrderAddress(0), read with
            // CustomOrder::kSize bytes.
            return isMemoryRead(e, customOrderAddress(0), CustomOrder::kSize);
        });
        FUZZ_CHECK(oneOf(after.order, before.order, asOrders(pages)),
                   "order came from another reply than the display order page's");
        checkOrder(after);
        const ConfigRecord config = channel_.config();
        BoardRecord expected = after;
        // expected is the loaded record with the configuration cache applied on top. The view
        // range and the Pearson fields must already equal what the cache gives.
        applyConfigRecord(expected, config);
        FUZZ_CHECK(sameBits(after.VIEWDATARANGE_MAX, expected.VIEWDATARANGE_MAX) &&
                       sameBits(after.VIEWDATARANGE_MIN, expected.VIEWDATARANGE_MIN) &&
                       after.PEARSONEN == expected.PEARSONEN &&
                       sameBits(after.PEARSONTHRES, expected.PEARSONTHRES),
                   "view range or Pearson switch differ from the configuration cache");
        FUZZ_CHECK(state_.GUIOVERD.load() == config.guiOverd(), "GUIOVERD differs from the cache");
    }

    void loadExpansionLayout() {
        // The 64 records are stored at index 8*col+row: i = 10 is row 2, column 1. The loop at the
        // end uses the same index.
        std::array<BoardRecord, 64> before;
        for (int i = 0; i < 64; ++i)
            before[static_cast<std::size_t>(i)] = state_.snapshot(i % 8, i / 8);
        const int rowsBefore = state_.GUIROW.load();
        const int colsBefore = state_.GUICOL.load();
        const LayoutLoadResult result = LoadExpansionLayout(channel_, state_, nullptr);
        const std::vector<WireEntry> log = checks_.log();
        FUZZ_CHECK(result.rows >= 0 && result.rows <= 255 && result.cols >= 0 && result.cols <= 255,
                   "layout size outside one byte");
        // An unanswered read and a refused layout must both leave the grid size as it was.
        if (result.unanswered) {
            FUZZ_CHECK(state_.GUIROW.load() == rowsBefore && state_.GUICOL.load() == colsBefore,
                       "an unanswered layout read changed the grid size");
        } else if (result.refused) {
            // A refusal is valid only when at least one side reaches kRefusedLayoutSize.
            FUZZ_CHECK(result.rows >= kRefusedLayoutSize || result.cols >= kRefusedLayoutSize,
                       "a layout below 10 x 10 was refused");
            FUZZ_CHECK(state_.GUIROW.load() == rowsBefore && state_.GUICOL.load() == colsBefore,
                       "a refused layout changed the grid size");
        } else {
            FUZZ_CHECK(state_.GUIROW.load() == result.rows && state_.GUICOL.load() == result.cols,
                       "the grid size is not the layout's");
        }
        for (int col = 0; col < kMaxHeadCols; ++col) {
            for (int row = 0; row < kMaxHeadRows; ++row) {
                const BoardRecord& was = before[static_cast<std::size_t>(8 * col + row)];
                const BoardRecord now = state_.snapshot(row, col);
                // A head is loaded only inside an accepted, answered layout. Every other record
                // must stay the same bit for bit.
                const bool loaded =
                    !result.refused && !result.unanswered && row < result.rows && col < result.cols;
                if (!loaded) {
                    FUZZ_CHECK(sameRecord(now, was), "a head outside the layout was changed");
                    continue;
                }
                // The board number comes from the layout's own column count.
                checkMultiBoardHead(log, boardNumber(result.cols, row, col), was, now);
            }
        }
    }

    void loadMultiBoardHead() {
        // Row and column are read as signed bytes, -128..127, so negative positions and positions
        // past 8 are tried too.
        const int row = static_cast<std::int8_t>(input_.byte());
        const int col = static_cast<std::int8_t>(input_.byte());
        const BoardRecord before = state_.snapshot(row, col);
        const bool loaded =
            LoadMultiBoardHead(channel_, state_, row, col) != HeadLoad::NotInRecords;
        const std::vector<WireEntry> log = checks_.log();
        // NotInRecords must come back exactly for positions outside 8 x 8.
        FUZZ_CHECK(loaded == ChannelState::inRange(row, col), "a head outside 8 x 8 was loaded");
        if (!loaded) {
            // A head outside the records must send nothing to the tester.
            FUZZ_CHECK(log.empty(), "a head outside 8 x 8 was read from the tester");
            return;
        }
        // Here the board number uses the column count from the configuration cache, because no
        // layout was read.
        checkMultiBoardHead(log, boardNumber(channel_.config().expandBoardCol(), row, col), before,
                            state_.snapshot(row, col));
    }

    // A head of the expansion layout holds the replies to board n's reads, or
    // what it held before.
    void checkMultiBoardHead(const std::vector<WireEntry>& log, std::uint8_t n,
                             const BoardRecord& before, const BoardRecord& after) {
        // Collects the answered reads at exactly this address and length.
        auto memory = [&](std::uint16_t address, std::uint8_t length) {
            return repliesTo(log,
                             [=](const WireEntry& e) { return isMemoryRead(e, address, length); });
        };
        auto array = [&](BoardArray a) {
            return memory(boardArrayAddress(a, n), boardArrayLength(a));
        };
        FUZZ_CHECK(oneOf(after.REFERENCE, before.REFERENCE, asArrays(array(BoardArray::Reference))),
                   "REFERENCE of a board came from another reply");
        FUZZ_CHECK(oneOf(after.THRESHOLD_HIGH, before.THRESHOLD_HIGH,
                         asArrays(array(BoardArray::ThresholdHigh))),
                   "THRESHOLD_HIGH of a board came from another reply");
        FUZZ_CHECK(oneOf(after.THRESHOLD_LOW, before.THRESHOLD_LOW,
                         asArrays(array(BoardArray::ThresholdLow))),
                   "THRESHOLD_LOW of a board came from another reply");
        FUZZ_CHECK(oneOf(after.MASK, before.MASK, asMasks(array(BoardArray::Mask))),
                   "MASK of a board came from another reply");
        FUZZ_CHECK(oneOf(after.order, before.order,
                         asOrders(memory(customOrderAddress(n), CustomOrder::kSize))),
                   "order of a board came from another reply");
        checkOrder(after);
        // Holds the view range and the Pearson threshold as bit patterns, so the defaulted ==
        // treats a NaN as equal to itself.
        struct Block {
            std::uint64_t max, min, thres;
            std::uint8_t pearson;
            bool operator==(const Block&) const = default;
        };
        auto blockOf = [](const BoardRecord& h) {
            return Block{std::bit_cast<std::uint64_t>(h.VIEWDATARANGE_MAX),
                         std::bit_cast<std::uint64_t>(h.VIEWDATARANGE_MIN),
                         std::bit_cast<std::uint64_t>(h.PEARSONTHRES), h.PEARSONEN};
        };
        std::vector<Block> blocks;
        // Each answered 64-byte block read is decoded through applyBoardBlock into a scratch
        // record, giving one candidate for the board's block fields.
        for (const Payload& p : memory(boardBlockAddress(n), 64)) {
            BoardBlock block;
            std::copy_n(p.begin(), BoardBlock::kSize, block.bytes.begin());
            BoardRecord head;
            applyBoardBlock(head, block);
            blocks.push_back(blockOf(head));
        }
        FUZZ_CHECK(oneOf(blockOf(after), blockOf(before), blocks),
                   "view range or Pearson settings of a board came from another reply");
    }

    static void checkOrder(const BoardRecord& head) {
        for (std::uint8_t ch : head.order) {
            // Every entry of an order must be below kHeadChannels, whatever the tester sent.
            FUZZ_CHECK(ch < kHeadChannels, "a display order names a channel beyond 31");
        }
    }

    // ---- acquisition -------------------------------------------------------------

    AcquisitionHooks hooks(bool dialogOpen) {
        AcquisitionHooks h;
        // When the dialog is open, the multi-board checks expect no raw value to reach the grid.
        if (dialogOpen) h.expandDialogOpen = [] { return true; };
        return h;
    }

    void singleBoardCycles() {
        const int cycles = 1 + input_.byte() % kMaxCyclesPerOperation;
        // One loop object serves all cycles, so any state it keeps carries from one cycle to the
        // next.
        AcquisitionLoop loop(channel_, state_, delayCount_);
        for (int i = 0; i < cycles; ++i) {
            checks_.clearLog();
            const BoardRecord before = state_.snapshot(0, 0);
            const std::int64_t countBefore = delayCount_.load();
            // running starts at 1 for each cycle; checkRestart requires it to be 0 exactly when
            // the tester was restarted.
            std::atomic<int> running{1};
            loop.singleBoardCycle(running);
            const std::vector<WireEntry> log = checks_.log();
            const BoardRecord after = state_.snapshot(0, 0);
            const auto readings = repliesTo(
                log, [](const WireEntry& e) { return e.command.code == CMD_READ_RAW_DATA; });
            std::vector<ChannelValues> values;
            for (const Payload& p : readings) values.push_back(decodeRaw(p));
            FUZZ_CHECK(oneOf(after.rawData, before.rawData, values),
                       "raw values reached the grid without a reply to the raw read");
            // A restart must happen exactly when some reply is stalled against the mask the head
            // had before the cycle.
            checkRestart(log, running, [&] {
                return std::any_of(values.begin(), values.end(), [&](const RawValues& v) {
                    return stalledReading(before.MASK, v);
                });
            });
            // A single-board cycle may set only the buzzer and lamp bytes, so no extra bytes are
            // allowed.
            if (channel_.hasDevice()) checkOutputs(log, countBefore, {});
            handleEvents();
        }
    }

    void multiBoardCycles() {
        const std::uint8_t flags = input_.byte();
        const int cycles = 1 + flags % kMaxCyclesPerOperation;
        // One byte decides both things: the low bits give the cycle count and bit 7 opens the
        // dialog.
        const bool dialogOpen = flags & 0x80;
        AcquisitionLoop loop(channel_, state_, delayCount_, hooks(dialogOpen));
        for (int i = 0; i < cycles; ++i) {
            checks_.clearLog();
            std::array<BoardRecord, 64> before;
            for (int h = 0; h < 64; ++h)
                before[static_cast<std::size_t>(h)] = state_.snapshot(h % 8, h / 8);
            const ConfigRecord config = channel_.config();
            const MappingTable mapping = channel_.mappingTable();
            const std::int64_t countBefore = delayCount_.load();
            std::atomic<int> running{1};
            loop.multiBoardCycle(running);
            const std::vector<WireEntry> log = checks_.log();
            // After an unplug there is nothing left to check for this cycle.
            if (!channel_.hasDevice()) {
                handleEvents();
                continue;
            }
            checkVisits(log, config, mapping, before, dialogOpen, running);
            // A multi-board cycle may also switch supply A and supply B to 1 or to 0.
            checkOutputs(log, countBefore,
                         {{IoBlock::kSupplyA, 1},
                          {IoBlock::kSupplyB, 1},
                          {IoBlock::kSupplyA, 0},
                          {IoBlock::kSupplyB, 0}});
            handleEvents();
        }
    }

    // The switching and reading of one multi-board cycle, entry by entry.
    void checkVisits(const std::vector<WireEntry>& log, const ConfigRecord& config,
                     const MappingTable& mapping, const std::array<BoardRecord, 64>& before,
                     bool dialogOpen, const std::atomic<int>& running) {
        const int rows = config.expandBoardRow();
        const int cols = config.expandBoardCol();
        std::vector<const WireEntry*> visitLog;
        // Only board selects, raw reads and restarts are walked through; other traffic is ignored
        // here.
        for (const WireEntry& e : log) {
            if (e.command.code == CMD_SELECT_BOARD || e.command.code == CMD_READ_RAW_DATA ||
                e.command.code == CMD_RESTART_DEVICE) {
                visitLog.push_back(&e);
            }
        }
        std::array<std::vector<ChannelValues>, 64> candidates;
        bool stallSeen = false;
        std::size_t at = 0;
        int visits = 0;
        // Visits entries 0 up to rows*cols, with no more than 64: a 3 x 5 layout visits 15 entries
        // and a 10 x 10 layout visits 64.
        for (int i = 0; i < std::min(rows * cols, 64); ++i) {
            const MappingEntry entry = mapping.entry(static_cast<std::size_t>(i));
            // An entry with ADDRESS 8 or more is skipped and must send nothing.
            if (entry.ADDRESS >= 8) continue;
            ++visits;
            const std::uint8_t address = config.expandBoardAddress(entry.ADDRESS);
            // The group is one bit per channel: CHANNEL 3 gives 0x08, and CHANNEL 8 or more gives
            // 0.
            const std::uint8_t group =
                entry.CHANNEL < 8 ? static_cast<std::uint8_t>(1u << entry.CHANNEL) : 0;
            // A visit needs at least four entries: select, two reads and the release.
            FUZZ_CHECK(at + 4 <= visitLog.size(), "a mapping entry in the layout was not visited");
            const WireEntry& select = *visitLog[at];
            const WireEntry& first = *visitLog[at + 1];
            const WireEntry& second = *visitLog[at + 2];
            FUZZ_CHECK(select.command.code == CMD_SELECT_BOARD &&
                           select.command.arg(4) == address && select.command.arg(5) == group,
                       "a visit switched another board or group than its mapping entry's");
            FUZZ_CHECK(
                first.command.code == CMD_READ_RAW_DATA && second.command.code == CMD_READ_RAW_DATA,
                "a visit did not read twice");
            at += 3;
            const bool inLayout =
                entry.ROW < rows && entry.COL < cols && ChannelState::inRange(entry.ROW, entry.COL);
            // Only an answered second reading counts, only for a head inside the layout, and only
            // while the dialog is closed. The first reading after a switch never counts.
            if (inLayout && answered(second) && !dialogOpen) {
                const RawValues raw = decodeRaw(second.read->payload);
                const std::size_t h = 8u * entry.COL + entry.ROW;
                candidates[h].push_back(raw);
                // The stall is judged against the mask from before the cycle. The restart must
                // come right after the second reading and before the release.
                if (stalledReading(before[h].MASK, raw)) {
                    stallSeen = true;
                    FUZZ_CHECK(
                        at < visitLog.size() && visitLog[at]->command.code == CMD_RESTART_DEVICE,
                        "a stalled head did not restart the tester");
                    ++at;
                }
            }
            // The release selects the same address again with group 0.
            FUZZ_CHECK(at < visitLog.size() && visitLog[at]->command.code == CMD_SELECT_BOARD &&
                           visitLog[at]->command.arg(4) == address &&
                           visitLog[at]->command.arg(5) == 0,
                       "a visit did not release its channel group");
            ++at;
        }
        // No select, read or restart may follow the last visit.
        FUZZ_CHECK(at == visitLog.size(), "the cycle switched or read beyond the mapping entries");
        FUZZ_CHECK(visits <= static_cast<int>(kMappingEntries), "more than 64 visits");
        FUZZ_CHECK(!stallSeen || running.load() == 0, "a stall left the loop running");
        for (int h = 0; h < 64; ++h) {
            const BoardRecord now = state_.snapshot(h % 8, h / 8);
            const auto& was = before[static_cast<std::size_t>(h)];
            // A head's raw values must come from its own second readings or stay as they were.
            FUZZ_CHECK(oneOf(now.rawData, was.rawData, candidates[static_cast<std::size_t>(h)]),
                       "raw values reached a head other than from its second reading");
        }
    }

    template <typename StallFound>
    void checkRestart(const std::vector<WireEntry>& log, const std::atomic<int>& running,
                      StallFound stallFound) {
        const bool restarted = std::any_of(log.begin(), log.end(), [](const WireEntry& e) {
            return e.command.code == CMD_RESTART_DEVICE;
        });
        // A restart anywhere in the log must match a stalled reading, and must match running
        // having dropped to 0.
        FUZZ_CHECK(restarted == stallFound(), "restart and stalled reading disagree");
        FUZZ_CHECK(restarted == (running.load() == 0), "restart and running flag disagree");
    }

    // The end of a cycle: the I/O block and register 255 read, then the
    // delay counter and the outputs exactly as the two replies say; without
    // both replies nothing is driven and the count stays.
    void checkOutputs(const std::vector<WireEntry>& log, std::int64_t countBefore,
                      std::vector<std::pair<std::size_t, std::uint8_t>> allowed) {
        // service ends as the index of the last register-255 read that comes right after an I/O
        // block read, or log.size() when there is none.
        std::size_t service = log.size();
        for (std::size_t i = 1; i < log.size(); ++i) {
            if (isRegisterRead(log[i], kRegService) &&
                log[i - 1].command.code == CMD_READ_IO_BLOCK) {
                service = i;
            }
        }
        FUZZ_CHECK(service < log.size(), "a cycle did not read the I/O block and register 255");
        const WireEntry& io = log[service - 1];
        const WireEntry& reg = log[service];
        std::size_t expectedReads = 0;
        std::int64_t expectedCount = countBefore;
        // Only when both reads were answered do they set the expected outputs. Otherwise nothing
        // may be driven and the counter stays.
        if (answered(io) && answered(reg)) {
            const ServiceRecord record{reg.read->payload};
            const IoBlock block{io.read->payload};
            const std::uint8_t flags = channel_.config().flags();
            const int failed = state_.failHeadCount.load();
            bool drive = true;
            // With the delay counter on, an active trigger adds 1 and drives only above
            // delayCount. With delayCount 3, a count of 2 becomes 3 and does not drive, while a
            // count of 3 becomes 4 and drives. An inactive trigger resets the counter to 0 and
            // turns the lamps off.
            if (record.delayCounterOn()) {
                if (block.triggerActive()) {
                    expectedCount = countBefore + 1;
                    drive = expectedCount > static_cast<std::int64_t>(record.delayCount());
                } else {
                    expectedCount = 0;
                    drive = false;
                }
            }
            // Driving sets the buzzer and both lamps by the flags and the failed count, with three
            // I/O block reads after the service read. Not driving turns only the lamps off, with
            // two reads, and leaves the buzzer alone.
            if (drive) {
                allowed.push_back({IoBlock::kBuzzer, buzzerOutput(flags, failed)});
                allowed.push_back({IoBlock::kFailLamp, failLampOutput(flags, failed)});
                allowed.push_back({IoBlock::kPassLamp, passLampOutput(flags, failed)});
                expectedReads = 3;
            } else {
                allowed.push_back({IoBlock::kFailLamp, 0});
                allowed.push_back({IoBlock::kPassLamp, 0});
                expectedReads = 2;
            }
        }
        FUZZ_CHECK(delayCount_.load() == expectedCount, "the delay counter went wrong");
        std::size_t reads = 0;
        // Each output byte set after the service read is expected to come with its own read of the
        // I/O block.
        for (std::size_t i = service + 1; i < log.size(); ++i) {
            if (log[i].command.code == CMD_READ_IO_BLOCK) ++reads;
        }
        FUZZ_CHECK(reads == expectedReads, "outputs driven without both replies, or not driven");
        // Every I/O block write of the cycle changes at most one byte (wire
        // checks), and only to a value the cycle may set.
        for (std::size_t i = 1; i < log.size(); ++i) {
            if (log[i].command.code != CMD_WRITE_IO_BLOCK) continue;
            // Each write is compared with the read logged just before it. Bytes that did not
            // change pass, and changed bytes must match an allowed pair.
            const Payload& was = log[i - 1].read->payload;
            for (std::size_t b = 0; b < kPayloadSize; ++b) {
                if (log[i].command.data[b] == was[b]) continue;
                const bool ok = std::find(allowed.begin(), allowed.end(),
                                          std::pair{b, log[i].command.data[b]}) != allowed.end();
                FUZZ_CHECK(ok, "an I/O block byte set to a value the cycle does not drive");
            }
        }
    }

    // ---- judgement ---------------------------------------------------------------

    void judgeGrid() {
        const std::vector<HeadVerdict> verdicts = JudgeGrid(state_);
        // One verdict per head of the grid in use.
        FUZZ_CHECK(verdicts.size() == static_cast<std::size_t>(state_.rows() * state_.cols()),
                   "the judgement judged heads outside the grid in use");
        FUZZ_CHECK(state_.failHeadCount.load() == CountFailedHeads(verdicts),
                   "failHeadCount is not the number of failing heads");
        for (HeadVerdict v : verdicts) {
            FUZZ_CHECK(v == HeadVerdict::Pass || v == HeadVerdict::Fail || v == HeadVerdict::Load ||
                           v == HeadVerdict::NoData,
                       "a verdict outside Pass, Fail, Load, NoData");
        }
    }

    void clearMarks() {
        switch (input_.byte() % 3) {
            case 0: ClearExcessMarksIfDue(state_); break;
            case 1: ExcessMarksDueForClearing(state_); break;
            case 2:
                ClearExcessMarks(state_);
                // After clearing, no head in the rows() x cols() grid may hold a mark.
                for (int r = 0; r < state_.rows(); ++r) {
                    for (int c = 0; c < state_.cols(); ++c) {
                        FUZZ_CHECK(state_.snapshot(r, c).excessMark == ChannelBytes{},
                                   "marks left after clearing");
                    }
                }
                break;
        }
    }

    // GUIROW and GUICOL may hold anything (the expansion dialog copies them
    // unchecked); the grid's readers must stay inside the records.
    void setGridSize() {
        // Signed bytes let negative sizes and sizes above 8 reach the state; checkGrid then
        // requires rows() and cols() to stay within 0..8.
        state_.GUIROW.store(static_cast<std::int8_t>(input_.byte()));
        state_.GUICOL.store(static_cast<std::int8_t>(input_.byte()));
    }

    void checkGrid() {
        FUZZ_CHECK(state_.rows() >= 0 && state_.rows() <= kMaxHeadRows, "rows() outside 0..8");
        FUZZ_CHECK(state_.cols() >= 0 && state_.cols() <= kMaxHeadCols, "cols() outside 0..8");
        const int failed = state_.failHeadCount.load();
        FUZZ_CHECK(failed >= 0 && failed <= kMaxHeadRows * kMaxHeadCols,
                   "failHeadCount outside 0..64");
        // Every readable record keeps a display order inside the 32 channels.
        for (int h = 0; h < 64; ++h) checkOrder(state_.snapshot(h % 8, h / 8));
    }

    // ---- settings ----------------------------------------------------------------

    void setMappingEntry() {
        // A signed 16-bit index, low byte first: the bytes 0x40, 0x00 give 64.
        const int entry = static_cast<std::int16_t>(input_.byte() | input_.byte() << 8);
        const MappingEntry value{input_.byte(), input_.byte(), input_.byte(), input_.byte()};
        // Mapping-table writes pass the wire checks only inside this window.
        checks_.allowMappingWrites(true);
        channel_.SetMappingEntry(entry, value);
        checks_.allowMappingWrites(false);
        const std::vector<WireEntry> log = checks_.log();
        // The check uses only the low byte of the entry: -1 gives 255, which must send nothing.
        const auto index = static_cast<std::uint8_t>(entry);
        std::vector<const WireEntry*> writes;
        for (const WireEntry& e : log) {
            if (e.command.code == CMD_WRITE_MEMORY) writes.push_back(&e);
        }
        if (index >= kMappingEntries) {
            FUZZ_CHECK(log.empty(), "an entry from 64 on touched the tester");
            return;
        }
        // Sending nothing at all is accepted, for example when the read of the table failed.
        if (writes.empty()) return;
        // A write of the table must be whole: four blocks of 64 bytes.
        FUZZ_CHECK(writes.size() == 4, "the mapping table was written in part");
        MappingTable read;
        for (std::size_t block = 0; block < 4; ++block) {
            // The last answered read of each block is taken as the table the writer had.
            const auto replies = repliesTo(log, [block](const WireEntry& e) {
                return isMemoryRead(e, static_cast<std::uint16_t>(64 * block), 64);
            });
            FUZZ_CHECK(!replies.empty(), "the mapping table was written without reading it whole");
            std::copy(replies.back().begin(), replies.back().end(),
                      read.bytes.begin() + 64 * block);
        }
        // The expected table is the table that was read, with only this entry replaced.
        read.setEntry(index, value);
        MappingTable written;
        for (std::size_t block = 0; block < 4; ++block) {
            const WireCommand& w = writes[block]->command;
            // The blocks must be written in order, at addresses 0, 64, 128 and 192.
            FUZZ_CHECK(w.memoryAddress() == 64 * block && w.memoryLength() == 64,
                       "the mapping table was written out of order");
            std::copy(w.data.begin(), w.data.end(), written.bytes.begin() + 64 * block);
        }
        FUZZ_CHECK(written.bytes == read.bytes,
                   "the mapping table written back differs from the one read beyond the entry");
        FUZZ_CHECK(channel_.mappingTable().bytes == written.bytes,
                   "the mapping table cache differs from what was written");
    }

    void mappingTableTransfer() {
        // An even byte reads the table and an odd byte writes it.
        if (input_.byte() % 2 == 0) {
            channel_.ReadMappingTable();
            return;
        }
        checks_.allowMappingWrites(true);
        channel_.WriteMappingTable();
        checks_.allowMappingWrites(false);
    }

    // The board-addressed transfers of the setting dialogs, for any board number.
    void boardTransfer() {
        const std::uint8_t what = input_.byte();
        // Any board number is tried, negative numbers included.
        const int board = static_cast<std::int16_t>(input_.byte() | input_.byte() << 8);
        // The low two bits pick the array, and the next two bits pick the transfer.
        const auto array = static_cast<BoardArray>(what % 4);
        switch ((what >> 2) % 4) {
            case 0: channel_.ReadBoardArray(array, board); break;
            case 1: {
                std::array<std::uint8_t, 64> data{};
                input_.bytes(data);
                channel_.WriteBoardArray(array, board, data);
                break;
            }
            case 2: channel_.ReadBoardBlock(board); break;
            case 3: channel_.WriteBoardBlock(board); break;
        }
    }

    void storeConfig() {
        channel_.StoreConfig();
        checkConfigWrite(checks_.log(), channel_.config());
    }

    void checkConfigWrite(const std::vector<WireEntry>& log, const ConfigRecord& cache) {
        for (const WireEntry& e : log) {
            // Only full writes of register kRegConfig are checked.
            if (e.command.code != CMD_WRITE_REGISTER || e.command.parameters[0] != kRegConfig)
                continue;
            // The cache's bytes must be the first bytes of the data written.
            FUZZ_CHECK(std::equal(cache.bytes.begin(), cache.bytes.end(), e.command.data.begin()),
                       "register 249 written with other bytes 0..34 than the cache's");
        }
    }

    void toggleConfigFlag() {
        static constexpr ConfigFlag kFlags[] = {BUZZERENABLE,
                                                BUZZERINVERT,
                                                LEDENABLE,
                                                LEDINVERT,
                                                CONFIG_PEARSONEN,
                                                CONFIG_LANGUAGE_ENGLISH,
                                                CONFIG_NO_CERTIFICATE};
        const ConfigFlag flag = kFlags[input_.byte() % std::size(kFlags)];
        const ConfigRecord before = channel_.config();
        channel_.ToggleConfigFlag(flag);
        const ConfigRecord after = channel_.config();
        FUZZ_CHECK(after.flag(flag) != before.flag(flag), "the flag was not toggled in the cache");
        // flag is a bit mask, so every other bit of the flags byte must stay as it was.
        FUZZ_CHECK((after.flags() & ~flag) == (before.flags() & ~flag),
                   "another flag changed with the toggle");
        const std::vector<WireEntry> log = checks_.log();
        // With a device present, the toggle must send something.
        FUZZ_CHECK(!log.empty() || !channel_.hasDevice(), "the toggle sent nothing");
        if (!log.empty()) {
            const WireCommand& bits = log.front().command;
            // The bit write names the register in arg 4, 0 in arg 5, the bit's new value in arg 6
            // and the mask in arg 7.
            FUZZ_CHECK(bits.code == CMD_WRITE_REGISTER_BITS && bits.arg(4) == kRegConfig &&
                           bits.arg(5) == 0 && bits.arg(6) == (after.flag(flag) ? flag : 0) &&
                           bits.arg(7) == flag,
                       "the toggle's bit write is wrong");
        }
        // Any full register write that follows must carry the toggled cache.
        checkConfigWrite(log, after);
    }

    // The expansion dialog and the project import set the cache directly.
    void editConfigCache() {
        ConfigRecord config = channel_.config();
        const std::uint8_t index = input_.byte();
        // One byte of the record, chosen by the index byte taken modulo the record size, is set to
        // an input byte.
        config.bytes[index % ConfigRecord::kSize] = input_.byte();
        channel_.setConfig(config);
    }

    void readDeviceInfo() {
        switch (input_.byte() % 4) {
            case 0: {
                // The texts are built only to run the formatting on whatever the tester replied;
                // the results are discarded.
                channel_.ReadFirmwareInfo();
                const FirmwareInfo info = channel_.firmwareInfo();
                (void)info.hardwareTypeText();
                (void)FirmwareInfo::versionText(info.firmwareVersion());
                (void)FirmwareInfo::versionText(info.bootLoaderVersion());
                break;
            }
            case 1: {
                const std::string type = channel_.ReadDeviceType();
                FUZZ_CHECK(type.size() <= 16, "a device type longer than 16 characters");
                break;
            }
            case 2: channel_.PollStatus(); break;
            case 3: {
                const std::uint8_t which = input_.byte();
                // The low bit of the byte chooses the family.
                channel_.WriteDeviceType(deviceTypeBytes(which & 1 ? DeviceFamily::MultiBoard
                                                                   : DeviceFamily::SingleBoard));
                break;
            }
        }
    }

    FuzzInput& input_;
    FuzzTester& tester_;
    WireChecks& checks_;
    CUSBChannel& channel_;
    ChannelState state_;
    // The delay counter is shared by every acquisition operation of the run, so it carries over
    // from one operation to the next.
    std::atomic<std::int64_t> delayCount_{0};
    bool connected_ = false;
    // VELTRA_FUZZ_TRACE=1 lists the operations of an input as they run.
    const bool trace_ = std::getenv("VELTRA_FUZZ_TRACE") != nullptr;
};

}  // namespace
}  // namespace veltra::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace veltra;
    using namespace veltra::fuzz;
    // One stream supplies the set-up, the operations and the tester's answers, in the order they
    // are taken.
    FuzzInput input(data, size);
    TesterSetup setup = TesterSetup::read(input);
    WireChecks checks;
    // writeFailureMask from the set-up is passed to the fake tester along with the model and the
    // checks.
    FuzzTester tester(input, *setup.model, checks, setup.writeFailureMask);
    InstantPacer pacer;
    CUSBChannel channel(tester, pacer);
    Harness harness(input, tester, checks, channel);
    harness.run();
    return 0;
}
