/*
 * Models the tester's firmware behind one mutex: receive() hands each report to the framer, and
 * once a whole command is framed, execute() sends it to a handler that reads or changes the
 * register and memory store, the I/O block or the board selection, or reads a panel. Every handler
 * that really changes the store calls storeChanged(), which marks it unsaved and rewrites the file
 * at once if attachImage() has bound one; the destructor saves anything left. Panels are seeded
 * from the image's references and identity. The *Locked methods and the command handlers expect
 * mutex_ to be held already; the public methods take it themselves.
 */
#include "sim/simulated_tester.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <utility>

#include "device/usb_channel.h"
#include "sim/image_file.h"

namespace veltra::sim {

namespace {

// Initial trigger input; since 0 means active, the trigger starts inactive.
constexpr std::uint8_t kTriggerIdle = 1;
// Status byte placed at reply[1] of a status poll.
constexpr std::uint8_t kStatusReady = 1;

// Reads one board's reference array from parameter memory; it becomes that board's panel baseline.
RawValues boardReferences(const TesterStore& store, int board) {
    RegisterBytes bytes{};
    store.read(boardArrayAddress(BoardArray::Reference, static_cast<std::uint8_t>(board)), bytes);
    return decodeLe16Array(bytes);
}

// Lengths outside 1..64 address nothing the tester has; such commands are dropped.
bool validLength(std::uint8_t length) { return length >= 1 && length <= kPayloadSize; }

}  // namespace

PanelRef PanelRef::board(int expansionIndex, int group) {
    if (expansionIndex < 0 || expansionIndex >= kExpansionBoards || group < 0 ||
        group >= kChannelGroups) {
        throw std::out_of_range("no panel at expansion board " + std::to_string(expansionIndex) +
                                ", group " + std::to_string(group));
    }
    return {false, expansionIndex, group};
}

// factoryCols_ is at least 1, so headPanel always has one valid column even for an image with cols
// 0. dropRandom_ starts with seed 1, the same default as setReplyDropProbability.
SimulatedTester::SimulatedTester(TesterImage image)
    : store_(std::move(image.store)),
      firmware_(image.firmware),
      expansionAddresses_(image.expansionAddresses),
      factoryCols_(std::max(1, image.cols)),
      dropRandom_(1) {
    io_.bytes[IoBlock::kTrigger] = kTriggerIdle;
    // Seeds differ per tester (serial in register 254) and per panel, so two
    // testers on one bus do not read in lockstep.
    std::uint64_t seedBase = 0;
    // Folds the identity register into a seed, base 131: bytes 1, 2 give (0 * 131 + 1) * 131 + 2 =
    // 133.
    for (std::uint8_t b : store_.reg(kRegIdentity)) seedBase = seedBase * 131 + b;
    single_ = SimulatedPanel(decodeLe16Array(store_.reg(kRegReference)), seedBase);
    for (int n = 0; n < kMaxBoards; ++n) {
        // Board n gets seedBase + 1 + n and the single panel gets seedBase, so no two panels of
        // one tester share a noise sequence.
        boards_[static_cast<std::size_t>(n)] =
            SimulatedPanel(boardReferences(store_, n), seedBase + 1 + static_cast<unsigned>(n));
    }
}

SimulatedTester::~SimulatedTester() {
    Lock lock(mutex_);
    // A failed save is still recorded in imageError_, but nobody can read it after destruction.
    if (image_ && unsaved_) {
        std::string ignored;  // nobody is left to tell
        saveLocked(ignored);
    }
}

// ---- the wire ------------------------------------------------------------------------

SimulatedTester::Outcome SimulatedTester::receive(const Payload& payload) {
    Lock lock(mutex_);
    const std::optional<Command> command = framer_.feed(payload);
    // The framer may need several reports for one command; until one is complete the outcome is
    // empty.
    if (!command) return {};
    Outcome outcome = execute(*command);
    // Only the reply is lost: the command has already taken effect, just as on a real wire where
    // the answer never arrives.
    if (outcome.reply && replyLost()) {
        outcome.reply.reset();
        ++droppedReplies_;
    }
    // The restart is only reported and counted; leaving the bus and calling powerCycle() is up to
    // the caller.
    if (outcome.restart) ++restartCommands_;
    return outcome;
}

void SimulatedTester::powerCycle() {
    Lock lock(mutex_);
    ++powerCycles_;
    framer_.reset();
    selection_.reset();
    // The trigger is an input driven by setTriggerInput, so it keeps its value while every output
    // byte is cleared.
    const std::uint8_t trigger = io_.bytes[IoBlock::kTrigger];
    io_.bytes.fill(0);
    io_.bytes[IoBlock::kTrigger] = trigger;
    // A stalled measurement is what a restart cures; without this the program
    // would restart a stalled simulated head forever.
    single_.setStalled(false);
    for (SimulatedPanel& board : boards_) board.setStalled(false);
}

SimulatedTester::Outcome SimulatedTester::execute(const Command& command) {
    Outcome outcome;
    switch (command.code) {
        case CMD_POLL_STATUS:
            // Only a poll whose first parameter is 1 is answered; any other value gets no reply.
            if (command.parameters[0] == 1) {
                Payload status{};
                status[0] = CMD_POLL_STATUS;
                status[1] = kStatusReady;
                outcome.reply = status;
            }
            break;
        case CMD_WRITE_REGISTER: writeRegister(command); break;
        case CMD_READ_REGISTER: outcome.reply = readRegister(command); break;
        case CMD_WRITE_MEMORY: writeMemory(command); break;
        case CMD_READ_MEMORY: outcome.reply = readMemory(command); break;
        case CMD_READ_IO_BLOCK: outcome.reply = io_.bytes; break;
        case CMD_WRITE_IO_BLOCK: outcome.reply = writeIoBlock(command); break;
        case CMD_READ_RAW_DATA: outcome.reply = readRawData(command); break;
        case CMD_WRITE_REGISTER_BITS: writeRegisterBits(command); break;
        case CMD_SELECT_BOARD: selectBoard(command); break;
        case CMD_RESTART_DEVICE: outcome.restart = true; break;
        case CMD_READ_FIRMWARE_INFO: outcome.reply = firmware_; break;
        // Unknown codes leave the outcome empty: no reply and no restart.
        default: break;
    }
    return outcome;
}

std::optional<Payload> SimulatedTester::readRegister(const Command& command) const {
    const std::uint8_t number = command.parameters[0];
    const std::uint8_t length = command.parameters[1];
    // A bad register number or length gets no reply, so the caller's read times out; otherwise
    // only the first length bytes are copied and the rest of the reply stays zero.
    if (!TesterStore::isRegister(number) || !validLength(length)) return std::nullopt;
    Payload reply{};
    const RegisterBytes& reg = store_.reg(number);
    std::copy_n(reg.begin(), length, reply.begin());
    return reply;
}

void SimulatedTester::writeRegister(const Command& command) {
    const std::uint8_t number = command.parameters[0];
    if (!TesterStore::isRegister(number)) return;
    RegisterBytes& reg = store_.reg(number);
    // Rewriting identical bytes counts as no change, so it causes no file write.
    if (reg == command.data) return;
    reg = command.data;
    storeChanged();
}

std::optional<Payload> SimulatedTester::readMemory(const Command& command) const {
    // Big-endian address: parameters 0x12, 0x34 give 0x1234.
    const auto address =
        static_cast<std::uint16_t>(command.parameters[0] << 8 | command.parameters[1]);
    const std::uint8_t length = command.parameters[2];
    if (!validLength(length)) return std::nullopt;
    Payload reply{};
    store_.read(address, std::span(reply).first(length));
    return reply;
}

void SimulatedTester::writeMemory(const Command& command) {
    const auto address =
        static_cast<std::uint16_t>(command.parameters[0] << 8 | command.parameters[1]);
    const std::uint8_t length = command.parameters[2];
    if (!validLength(length)) return;
    const auto bytes = std::span(command.data).first(length);
    Payload before{};
    store_.read(address, std::span(before).first(length));
    // Comparing with the current contents keeps writes that change nothing from rewriting the
    // image file.
    if (std::equal(bytes.begin(), bytes.end(), before.begin())) return;
    store_.write(address, bytes);
    storeChanged();
}

Payload SimulatedTester::writeIoBlock(const Command& command) {
    const std::uint8_t trigger = io_.bytes[IoBlock::kTrigger];
    io_.bytes = command.data;
    // The reply is the block as it now stands, so it shows the trigger the write could not change.
    io_.bytes[IoBlock::kTrigger] = trigger;  // an input: writes do not reach it
    return io_.bytes;
}

std::optional<Payload> SimulatedTester::readRawData(const Command& command) {
    const std::uint8_t count = command.headerByte(4);
    // The count is taken from header byte 4; 0 or more than kChannels gets no reply.
    if (count < 1 || count > kChannels) return std::nullopt;
    RawValues values{};
    // The family is read from the identity register on every call, so rewriting that register
    // switches between the single panel and the selected board.
    if (familyLocked() != DeviceFamily::MultiBoard) {
        values = single_.read();
    } else if (selection_) {
        values = panelLocked(PanelRef::board(selection_->expansionIndex, selection_->group)).read();
    }  // nothing switched onto the measurement: every channel reads 0
    Payload reply{};
    for (std::size_t c = 0; c < count; ++c) {
        // Each value is sent high byte first: 3000 (0x0BB8) becomes 0x0B, 0xB8. Channels beyond
        // count stay zero, although the panel still drew noise for all of them.
        reply[2 * c] = static_cast<std::uint8_t>(values[c] >> 8);
        reply[2 * c + 1] = static_cast<std::uint8_t>(values[c] & 0xFF);
    }
    return reply;
}

void SimulatedTester::writeRegisterBits(const Command& command) {
    const std::uint8_t number = command.headerByte(4);
    const std::uint8_t offset = command.headerByte(5);
    const std::uint8_t value = command.headerByte(6);
    const std::uint8_t mask = command.headerByte(7);
    const auto signature = writeSignature();
    // Unless the header carries writeSignature() from position 7 on, the command is ignored.
    if (!std::equal(signature.begin(), signature.end(), command.header.begin() + 7)) return;
    if (!TesterStore::isRegister(number) || offset >= kPayloadSize) return;
    std::uint8_t& byte = store_.reg(number)[offset];
    // Only bits set in the mask change: byte 0xF0, value 0x0F, mask 0x3C gives 0xC0 | 0x0C = 0xCC.
    const auto updated = static_cast<std::uint8_t>((byte & ~mask) | (value & mask));
    if (updated == byte) return;
    byte = updated;
    storeChanged();
}

void SimulatedTester::selectBoard(const Command& command) {
    const std::uint8_t address = command.headerByte(4);
    const std::uint8_t mask = command.headerByte(5);
    // Every SelectBoard first releases the current selection, so a rejected one leaves nothing
    // selected.
    selection_.reset();
    if (!std::has_single_bit(mask)) return;  // 0 releases; several groups at once cannot be read
    const auto found = std::find(expansionAddresses_.begin(), expansionAddresses_.end(), address);
    if (found == expansionAddresses_.end()) return;
    // The group is the position of the single mask bit (0x08 gives group 3); the board index is
    // where the address sits in expansionAddresses_.
    selection_ =
        Selection{static_cast<int>(found - expansionAddresses_.begin()), std::countr_zero(mask)};
}

bool SimulatedTester::replyLost() {
    // Probabilities 0 and 1 return without a draw, so the random sequence moves only for values in
    // between.
    if (dropProbability_ <= 0.0) return false;
    if (dropProbability_ >= 1.0) return true;
    return std::uniform_real_distribution<double>(0.0, 1.0)(dropRandom_) < dropProbability_;
}

// ---- external controls ----------------------------------------------------------------

void SimulatedTester::setTriggerInput(std::uint8_t value) {
    Lock lock(mutex_);
    io_.bytes[IoBlock::kTrigger] = value;
}

SimulatedPanel& SimulatedTester::panelLocked(const PanelRef& ref) {
    if (ref.singleBoard) return single_;
    // Passed through PanelRef::board again, so a hand-built ref that is out of range throws
    // instead of indexing past boards_.
    const PanelRef checked = PanelRef::board(ref.expansionIndex, ref.group);
    // Boards are stored group-major within each expansion board: expansion 1, group 3 is element 1
    // * kChannelGroups + 3.
    return boards_[static_cast<std::size_t>(checked.expansionIndex * kChannelGroups +
                                            checked.group)];
}

SimulatedPanel SimulatedTester::panel(const PanelRef& ref) const {
    Lock lock(mutex_);
    // Returns a copy; panelLocked is non-const but is only read here.
    return const_cast<SimulatedTester*>(this)->panelLocked(ref);
}

void SimulatedTester::updatePanel(const PanelRef& ref,
                                  const std::function<void(SimulatedPanel&)>& change) {
    Lock lock(mutex_);
    change(panelLocked(ref));
}

void SimulatedTester::setNoiseAmplitude(int amplitude) {
    Lock lock(mutex_);
    single_.setNoiseAmplitude(amplitude);
    for (SimulatedPanel& p : boards_) p.setNoiseAmplitude(amplitude);
}

PanelRef SimulatedTester::headPanel(int row, int col) const {
    Lock lock(mutex_);
    if (familyLocked() != DeviceFamily::MultiBoard) return PanelRef::single();
    // Row-major head number: with 3 columns, head (2, 1) is n = 7, which maps to expansion board 7
    // / kChannelGroups and group 7 % kChannelGroups.
    const int n = row * factoryCols_ + col;
    if (row < 0 || col < 0 || col >= factoryCols_ || n >= kMaxBoards) {
        throw std::out_of_range("no head (" + std::to_string(row) + ", " + std::to_string(col) +
                                ")");
    }
    return PanelRef::board(n / kChannelGroups, n % kChannelGroups);
}

void SimulatedTester::setReplyDropProbability(double probability, std::uint64_t seed) {
    Lock lock(mutex_);
    // Negative values and NaN fail the comparison and become 0; anything above 1 becomes 1.
    // Reseeding makes the pattern of lost replies repeatable.
    dropProbability_ = probability > 0.0 ? std::min(probability, 1.0) : 0.0;  // NaN: none
    dropRandom_.seed(seed);
}

double SimulatedTester::replyDropProbability() const {
    Lock lock(mutex_);
    return dropProbability_;
}

// ---- inspection -------------------------------------------------------------------------

RegisterBytes SimulatedTester::registerBytes(std::uint8_t number) const {
    Lock lock(mutex_);
    return store_.reg(number);
}

std::vector<std::uint8_t> SimulatedTester::memory(std::uint16_t address, std::size_t length) const {
    Lock lock(mutex_);
    // The copy is capped at kMemorySize bytes, however large length is.
    std::vector<std::uint8_t> out(std::min(length, kMemorySize));
    store_.read(address, out);
    return out;
}

TesterStore SimulatedTester::store() const {
    Lock lock(mutex_);
    return store_;
}

IoBlock SimulatedTester::ioBlock() const {
    Lock lock(mutex_);
    return io_;
}

std::optional<Selection> SimulatedTester::selection() const {
    Lock lock(mutex_);
    return selection_;
}

DeviceFamily SimulatedTester::familyLocked() const {
    // Decided by the device-type field of the identity register, so it follows any write to that
    // register.
    return familyOf(IdentityRecord{store_.reg(kRegIdentity)}.deviceType());
}

DeviceFamily SimulatedTester::family() const {
    Lock lock(mutex_);
    return familyLocked();
}

std::uint8_t SimulatedTester::expansionAddress(int index) const {
    Lock lock(mutex_);
    return expansionAddresses_.at(static_cast<std::size_t>(index));
}

std::uint64_t SimulatedTester::droppedReplies() const {
    Lock lock(mutex_);
    return droppedReplies_;
}

std::uint64_t SimulatedTester::restartCommands() const {
    Lock lock(mutex_);
    return restartCommands_;
}

std::uint64_t SimulatedTester::powerCycles() const {
    Lock lock(mutex_);
    return powerCycles_;
}

// ---- persistence ----------------------------------------------------------------------

void SimulatedTester::storeChanged() {
    unsaved_ = true;
    // Without an attached image the change only stays marked unsaved.
    if (!image_) return;
    std::string error;
    // A failure is kept in imageError_ for lastImageError(); the local string is dropped.
    saveLocked(error);
}

// Requires image_ to be set and the lock to be held. On failure unsaved_ stays true, so the
// destructor tries again.
bool SimulatedTester::saveLocked(std::string& error) {
    if (!image_->save(store_, error)) {
        imageError_ = error;
        return false;
    }
    unsaved_ = false;
    imageError_.clear();
    return true;
}

bool SimulatedTester::attachImage(const std::filesystem::path& path, std::string& error,
                                  const HeldImage::WaitNotice& waiting) {
    // The store is copied under the lock and the file is opened without it, since opening may wait
    // for another run; the lock is taken again only to install the result.
    TesterStore current;
    {
        Lock lock(mutex_);
        current = store_;
    }
    const HeldImage::WaitNotice tell = waiting ? waiting : [](const std::filesystem::path& file) {
        std::fprintf(stderr, "%s: %s is in use by another run; waiting until it ends\n",
                     program_invocation_short_name, file.c_str());
    };
    // Opened without the tester's lock: the wait may be long.
    TesterStore loaded;
    bool created = false;
    std::unique_ptr<HeldImage> image = HeldImage::open(path, current, loaded, created, tell, error);
    if (!image) return false;
    Lock lock(mutex_);
    // An existing file replaces the tester's contents; a newly created one was written from the
    // snapshot.
    if (!created) store_ = std::move(loaded);
    image_ = std::move(image);
    imageError_.clear();
    // A write that came in while the file was being created goes in too.
    unsaved_ = created && !(store_ == current);
    if (unsaved_) saveLocked(error);
    return true;
}

bool SimulatedTester::saveImage(std::string& error) {
    Lock lock(mutex_);
    if (!image_) {
        error = "no image file attached";
        return false;
    }
    // On failure, error and lastImageError() both hold the message.
    return saveLocked(error);
}

std::string SimulatedTester::lastImageError() const {
    Lock lock(mutex_);
    return imageError_;
}

}  // namespace veltra::sim
