/*
 * Checks, report by report, the byte stream the program sends to a device, and aborts through
 * violation() at the first breach. onSend runs a three-stage machine (header, optional parameter
 * report, optional data report) that assembles each command in pending_. commandComplete then
 * checks the command's arguments and any write-back, stores the command as previous_ and appends
 * it to the log. onWaitingRead attaches the reply the program got to previous_ and to the last log
 * entry, and the next write-back is compared against that reply. Every public method takes the one
 * mutex, so sends and reads from different threads are serialized.
 */
#include "fuzz/wire_checks.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>

#include "device/device_records.h"
#include "device/protocol.h"  // the write signature only

namespace veltra::fuzz {

// Prints where the check sits and what broke to stderr, then aborts, so the process dies at the
// first failed FUZZ_CHECK and nothing after it runs.
void violation(const char* what, const char* file, int line) {
    std::fprintf(stderr, "fuzz check failed at %s:%d: %s\n", file, line, what);
    std::abort();
}

namespace {

// The command codes, spelled out here rather than taken from the command table
// (device/protocol.h) that the program and the simulated tester frame by: a
// wrong entry there would pass unnoticed between the two, but not here.
namespace code {
enum : std::uint8_t {
    kPollStatus = 0x1C,
    kWriteRegister = 0x20,
    kReadRegister = 0x21,
    kWriteMemory = 0x22,
    kReadMemory = 0x23,
    kReadIoBlock = 0x24,
    kWriteIoBlock = 0x25,
    kReadRawData = 0x30,
    kWriteRegisterBits = 0x40,
    kSelectBoard = 0x50,
    kRestartDevice = 0xFD,
    kReadFirmwareInfo = 0xFF,
};
}  // namespace code

// True when every payload byte from index from to the end is 0; a from equal to the payload size
// checks nothing and yields true.
bool zeroFrom(const Payload& payload, std::size_t from) {
    return std::all_of(payload.begin() + static_cast<std::ptrdiff_t>(from), payload.end(),
                       [](std::uint8_t b) { return b == 0; });
}

// Header arguments (from report byte 4 on) of the single-report commands.
std::size_t headerArguments(std::uint8_t code) {
    // Counts start at report byte 4, which is payload index 3, just past the two start bytes and
    // the code. For example, kSelectBoard uses payload indices 3 and 4, so zeroFrom checks from
    // index 5.
    switch (code) {
        case code::kReadRawData: return 1;
        case code::kWriteRegisterBits: return 14;
        case code::kSelectBoard: return 2;
        default: return 0;
    }
}

// Used bytes of the parameter report; 0 when the command has none.
std::size_t parameterBytes(std::uint8_t code) {
    // This count also decides whether a parameter report follows the header at all: onSend moves
    // to Stage::Parameters only when it is nonzero.
    switch (code) {
        case code::kPollStatus: return 1;
        case code::kWriteRegister: return 1;
        case code::kReadRegister: return 2;
        case code::kWriteMemory:
        case code::kReadMemory: return 3;
        default: return 0;
    }
}

// Commands that end with a data report after the header and any parameter report; kWriteIoBlock
// has no parameter report and goes straight from header to data.
bool hasData(std::uint8_t code) {
    return code == code::kWriteRegister || code == code::kWriteMemory ||
           code == code::kWriteIoBlock;
}

// Commands after which onWaitingRead accepts a waiting read; a waiting read after any other
// command aborts.
bool hasReply(std::uint8_t code) {
    switch (code) {
        case code::kPollStatus:
        case code::kReadRegister:
        case code::kReadMemory:
        case code::kReadIoBlock:
        case code::kWriteIoBlock:
        case code::kReadRawData:
        case code::kReadFirmwareInfo: return true;
        default: return false;
    }
}

// Exactly the twelve codes listed above; any other code in a header report aborts.
bool knownCommand(std::uint8_t code) {
    switch (code) {
        case code::kPollStatus:
        case code::kWriteRegister:
        case code::kReadRegister:
        case code::kWriteMemory:
        case code::kReadMemory:
        case code::kReadIoBlock:
        case code::kWriteIoBlock:
        case code::kReadRawData:
        case code::kWriteRegisterBits:
        case code::kSelectBoard:
        case code::kRestartDevice:
        case code::kReadFirmwareInfo: return true;
        default: return false;
    }
}

// Bytes of a register the program writes; every other byte goes back as read.
bool ownedRegisterByte(std::uint8_t reg, std::size_t i) {
    // checkWriteBack skips owned bytes when it compares a register write with its preceding read.
    // For kRegService only bytes 38 and 39 may differ, for kRegIdentity bytes 48 and up, and for
    // kRegConfig the first ConfigRecord::kSize bytes.
    switch (reg) {
        case kRegConfig: return i < ConfigRecord::kSize;
        case kRegIdentity: return i >= 48;
        case kRegService: return i == 38 || i == 39;
        default: return true;  // the per-channel registers are written whole
    }
}

}  // namespace

void WireChecks::onSend(const Report& report) {
    std::lock_guard lock(mutex_);
    // Report byte 0 is the report ID and the rest becomes the payload, so payload index n is
    // report byte n + 1, the offset that WireCommand::arg undoes.
    FUZZ_CHECK(report[0] == 0, "report ID is not 0");
    Payload payload{};
    std::copy(report.begin() + 1, report.end(), payload.begin());
    switch (stage_) {
        case Stage::Idle:
            // A report that arrives while no command is open must begin with the two start bytes;
            // reports inside an open command are taken as its parameter or data report.
            FUZZ_CHECK(payload[0] == 0xAA && payload[1] == 0x55,
                       "a report that starts no command (or another command's report "
                       "interleaved)");
            // Resetting pending_ keeps the parameters and data of the previous command out of a
            // command that has none.
            pending_ = WireCommand{};
            pending_.code = payload[2];
            pending_.header = payload;
            FUZZ_CHECK(knownCommand(pending_.code), "unknown command code");
            FUZZ_CHECK(zeroFrom(payload, 3 + headerArguments(pending_.code)),
                       "header report bytes beyond the arguments are not 0");
            // The sequence is header, then parameters if parameterBytes is nonzero, then data if
            // hasData; a command with neither, such as kReadIoBlock, completes on its header
            // alone.
            if (parameterBytes(pending_.code) > 0) {
                stage_ = Stage::Parameters;
            } else if (hasData(pending_.code)) {
                stage_ = Stage::Data;
            } else {
                commandComplete();
            }
            break;
        case Stage::Parameters:
            pending_.parameters = payload;
            FUZZ_CHECK(zeroFrom(payload, parameterBytes(pending_.code)),
                       "parameter report bytes beyond the parameters are not 0");
            if (hasData(pending_.code)) {
                stage_ = Stage::Data;
            } else {
                stage_ = Stage::Idle;
                commandComplete();
            }
            break;
        // The data report's content is not checked here; checkWriteBack compares it with the
        // preceding read.
        case Stage::Data:
            pending_.data = payload;
            stage_ = Stage::Idle;
            commandComplete();
            break;
    }
}

// Checks only the fields that belong to the completed command's code, then the write-back rule,
// and only then replaces previous_, so checkWriteBack still sees the command sent before this one.
void WireChecks::commandComplete() {
    stage_ = Stage::Idle;
    const WireCommand& c = pending_;
    switch (c.code) {
        case code::kReadRegister:
            FUZZ_CHECK(c.parameters[0] >= kRegConfig, "read of a register outside 249..255");
            FUZZ_CHECK(c.parameters[1] == 0x40, "register read length is not 64");
            break;
        case code::kWriteRegister:
            FUZZ_CHECK(c.parameters[0] >= kRegConfig, "write of a register outside 249..255");
            break;
        case code::kReadMemory:
        case code::kWriteMemory: {
            // Parameter bytes 0 and 1 are the big-endian address and byte 2 is the length; a
            // length of 0 aborts, as does any length above 64.
            const std::uint8_t length = c.memoryLength();
            FUZZ_CHECK(length >= 1 && length <= 64, "memory transfer length outside 1..64");
            if (c.code == code::kWriteMemory) {
                FUZZ_CHECK(zeroFrom(c.data, length), "memory data beyond the length is not 0");
                const unsigned first = c.memoryAddress();
                const unsigned end = first + length;  // past 0xFFFF the address wraps to 0
                // Example: address 0xFFF0 with length 32 gives end 0x10010, which passes 0x10000
                // and so wraps onto the start of memory, where the mapping table lies.
                const bool touchesMapping = first < kMappingTableSize || end > 0x10000u;
                FUZZ_CHECK(!touchesMapping || mappingWrites_,
                           "a memory write outside the mapping table's writers lands in the "
                           "mapping table");
            }
            break;
        }
        case code::kReadRawData:
            // arg(4) is payload index 3, the single header argument of kReadRawData.
            FUZZ_CHECK(c.arg(4) == 0x20, "raw data request is not for 32 channels");
            break;
        case code::kSelectBoard:
            // The second argument, payload index 4, is a bit mask; a mask of 0 passes, as does a
            // mask with any single bit set.
            FUZZ_CHECK(std::popcount(c.arg(5)) <= 1, "more than one channel group selected");
            break;
        case code::kPollStatus:
            FUZZ_CHECK(c.parameters[0] == 1, "status poll parameter is not 1");
            break;
        case code::kWriteRegisterBits: {
            FUZZ_CHECK(c.arg(4) >= kRegConfig, "bit write to a register outside 249..255");
            // The signature must sit in the header from payload index 7 (report byte 8) on, inside
            // the 14 arguments that headerArguments allows.
            const auto signature = writeSignature();
            FUZZ_CHECK(std::equal(signature.begin(), signature.end(), c.header.begin() + 7),
                       "bit write without the signature");
            break;
        }
        default: break;
    }
    checkWriteBack(c);
    // The read stays empty until onWaitingRead fills it, so if a read command's reply was never
    // awaited, a write-back right after it aborts.
    WireEntry entry{c, std::nullopt};
    previous_ = entry;
    log_.push_back(std::move(entry));
}

void WireChecks::checkWriteBack(const WireCommand& c) const {
    if (c.code == code::kWriteRegister) {
        const std::uint8_t reg = c.parameters[0];
        // Only these three registers need a preceding read; any other register may be written
        // without one.
        if (reg != kRegConfig && reg != kRegIdentity && reg != kRegService) return;
        FUZZ_CHECK(previous_ && previous_->command.code == code::kReadRegister &&
                       previous_->command.parameters[0] == reg,
                   "register written back without reading it right before");
        FUZZ_CHECK(previous_->read && previous_->read->whole(),
                   "register written back although its read got no whole reply");
        // Bytes the program owns may take any value; every other byte must equal the reply byte at
        // the same index.
        for (std::size_t i = 0; i < kPayloadSize; ++i) {
            if (ownedRegisterByte(reg, i)) continue;
            FUZZ_CHECK(c.data[i] == previous_->read->payload[i],
                       "register write-back changes a byte the program does not own");
        }
    } else if (c.code == code::kWriteIoBlock) {
        FUZZ_CHECK(previous_ && previous_->command.code == code::kReadIoBlock,
                   "I/O block written back without reading it right before");
        FUZZ_CHECK(previous_->read && previous_->read->whole(),
                   "I/O block written back although its read got no whole reply");
        // Counts the differing bytes across the whole payload; the write may repeat the read
        // exactly (0 changes) or change one byte.
        std::size_t changed = 0;
        for (std::size_t i = 0; i < kPayloadSize; ++i) {
            if (c.data[i] != previous_->read->payload[i]) ++changed;
        }
        FUZZ_CHECK(changed <= 1, "I/O block write-back changes more than one byte");
    }
}

void WireChecks::onWaitingRead(int result, const Payload& payload) {
    std::lock_guard lock(mutex_);
    // A waiting read is allowed only between commands and is attributed to the last complete
    // command, which must be one that has a reply.
    FUZZ_CHECK(stage_ == Stage::Idle, "a reply awaited in the middle of a command");
    FUZZ_CHECK(previous_.has_value(), "a reply awaited before any command");
    FUZZ_CHECK(hasReply(previous_->command.code), "a reply awaited for a command that has none");
    ReadOutcome outcome;
    // A result of 0 or below counts as no report: count is clamped to 0 and the payload stays
    // zero, so whole() is false.
    outcome.delivered = result > 0;
    outcome.count = std::max(result, 0);
    if (outcome.delivered) outcome.payload = payload;
    previous_->read = outcome;
    // Both copies are updated: previous_ drives the next write-back check, and the log entry is
    // what log() returns. After clearLog() the log may be empty, and then only previous_ gets the
    // outcome.
    if (!log_.empty()) log_.back().read = outcome;
}

// Only kWriteMemory consults this flag, at the moment its command completes.
void WireChecks::allowMappingWrites(bool allowed) {
    std::lock_guard lock(mutex_);
    mappingWrites_ = allowed;
}

// Returns a copy taken under the lock, so the caller can read it while sends continue.
std::vector<WireEntry> WireChecks::log() const {
    std::lock_guard lock(mutex_);
    return log_;
}

void WireChecks::clearLog() {
    std::lock_guard lock(mutex_);
    log_.clear();
}

}  // namespace veltra::fuzz
