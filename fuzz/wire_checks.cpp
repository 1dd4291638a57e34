#include "fuzz/wire_checks.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>

#include "device/usb_channel.h"

namespace veltra::fuzz {

void violation(const char* what, const char* file, int line) {
    std::fprintf(stderr, "fuzz check failed at %s:%d: %s\n", file, line, what);
    std::abort();
}

namespace {

bool zeroFrom(const Payload& payload, std::size_t from) {
    return std::all_of(payload.begin() + static_cast<std::ptrdiff_t>(from), payload.end(),
                       [](std::uint8_t b) { return b == 0; });
}

// Header arguments (from report byte 4 on) of the single-report commands.
std::size_t headerArguments(std::uint8_t code) {
    switch (code) {
        case CMD_READ_RAW_DATA: return 1;
        case CMD_WRITE_REGISTER_BITS: return 14;
        case CMD_SELECT_BOARD: return 2;
        default: return 0;
    }
}

// Used bytes of the parameter report; 0 when the command has none.
std::size_t parameterBytes(std::uint8_t code) {
    switch (code) {
        case CMD_POLL_STATUS: return 1;
        case CMD_WRITE_REGISTER: return 1;
        case CMD_READ_REGISTER: return 2;
        case CMD_WRITE_MEMORY:
        case CMD_READ_MEMORY: return 3;
        default: return 0;
    }
}

bool hasData(std::uint8_t code) {
    return code == CMD_WRITE_REGISTER || code == CMD_WRITE_MEMORY || code == CMD_WRITE_IO_BLOCK;
}

bool hasReply(std::uint8_t code) {
    switch (code) {
        case CMD_POLL_STATUS:
        case CMD_READ_REGISTER:
        case CMD_READ_MEMORY:
        case CMD_READ_IO_BLOCK:
        case CMD_WRITE_IO_BLOCK:
        case CMD_READ_RAW_DATA:
        case CMD_READ_FIRMWARE_INFO: return true;
        default: return false;
    }
}

bool knownCommand(std::uint8_t code) {
    switch (code) {
        case CMD_POLL_STATUS:
        case CMD_WRITE_REGISTER:
        case CMD_READ_REGISTER:
        case CMD_WRITE_MEMORY:
        case CMD_READ_MEMORY:
        case CMD_READ_IO_BLOCK:
        case CMD_WRITE_IO_BLOCK:
        case CMD_READ_RAW_DATA:
        case CMD_WRITE_REGISTER_BITS:
        case CMD_SELECT_BOARD:
        case CMD_RESTART_DEVICE:
        case CMD_READ_FIRMWARE_INFO: return true;
        default: return false;
    }
}

// Bytes of a register the program writes; every other byte goes back as read.
bool ownedRegisterByte(std::uint8_t reg, std::size_t i) {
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
    FUZZ_CHECK(report[0] == 0, "report ID is not 0");
    Payload payload{};
    std::copy(report.begin() + 1, report.end(), payload.begin());
    switch (stage_) {
        case Stage::Idle:
            FUZZ_CHECK(payload[0] == 0xAA && payload[1] == 0x55,
                       "a report that starts no command (or another command's report "
                       "interleaved)");
            pending_ = WireCommand{};
            pending_.code = payload[2];
            pending_.header = payload;
            FUZZ_CHECK(knownCommand(pending_.code), "unknown command code");
            FUZZ_CHECK(zeroFrom(payload, 3 + headerArguments(pending_.code)),
                       "header report bytes beyond the arguments are not 0");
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
        case Stage::Data:
            pending_.data = payload;
            stage_ = Stage::Idle;
            commandComplete();
            break;
    }
}

void WireChecks::commandComplete() {
    stage_ = Stage::Idle;
    const WireCommand& c = pending_;
    switch (c.code) {
        case CMD_READ_REGISTER:
            FUZZ_CHECK(c.parameters[0] >= kRegConfig, "read of a register outside 249..255");
            FUZZ_CHECK(c.parameters[1] == 0x40, "register read length is not 64");
            break;
        case CMD_WRITE_REGISTER:
            FUZZ_CHECK(c.parameters[0] >= kRegConfig, "write of a register outside 249..255");
            break;
        case CMD_READ_MEMORY:
        case CMD_WRITE_MEMORY: {
            const std::uint8_t length = c.memoryLength();
            FUZZ_CHECK(length >= 1 && length <= 64, "memory transfer length outside 1..64");
            if (c.code == CMD_WRITE_MEMORY) {
                FUZZ_CHECK(zeroFrom(c.data, length), "memory data beyond the length is not 0");
                const unsigned first = c.memoryAddress();
                const unsigned end = first + length;  // past 0xFFFF the address wraps to 0
                const bool touchesMapping = first < kMappingTableSize || end > 0x10000u;
                FUZZ_CHECK(!touchesMapping || mappingWrites_,
                           "a memory write outside the mapping table's writers lands in the "
                           "mapping table");
            }
            break;
        }
        case CMD_READ_RAW_DATA:
            FUZZ_CHECK(c.arg(4) == 0x20, "raw data request is not for 32 channels");
            break;
        case CMD_SELECT_BOARD:
            FUZZ_CHECK(std::popcount(c.arg(5)) <= 1, "more than one channel group selected");
            break;
        case CMD_POLL_STATUS:
            FUZZ_CHECK(c.parameters[0] == 1, "status poll parameter is not 1");
            break;
        case CMD_WRITE_REGISTER_BITS: {
            FUZZ_CHECK(c.arg(4) >= kRegConfig, "bit write to a register outside 249..255");
            const auto signature = writeSignature();
            FUZZ_CHECK(std::equal(signature.begin(), signature.end(), c.header.begin() + 7),
                       "bit write without the signature");
            break;
        }
        default: break;
    }
    checkWriteBack(c);
    WireEntry entry{c, std::nullopt};
    previous_ = entry;
    log_.push_back(std::move(entry));
}

void WireChecks::checkWriteBack(const WireCommand& c) const {
    if (c.code == CMD_WRITE_REGISTER) {
        const std::uint8_t reg = c.parameters[0];
        if (reg != kRegConfig && reg != kRegIdentity && reg != kRegService) return;
        FUZZ_CHECK(previous_ && previous_->command.code == CMD_READ_REGISTER &&
                       previous_->command.parameters[0] == reg,
                   "register written back without reading it right before");
        FUZZ_CHECK(previous_->read && previous_->read->whole(),
                   "register written back although its read got no whole reply");
        for (std::size_t i = 0; i < kPayloadSize; ++i) {
            if (ownedRegisterByte(reg, i)) continue;
            FUZZ_CHECK(c.data[i] == previous_->read->payload[i],
                       "register write-back changes a byte the program does not own");
        }
    } else if (c.code == CMD_WRITE_IO_BLOCK) {
        FUZZ_CHECK(previous_ && previous_->command.code == CMD_READ_IO_BLOCK,
                   "I/O block written back without reading it right before");
        FUZZ_CHECK(previous_->read && previous_->read->whole(),
                   "I/O block written back although its read got no whole reply");
        std::size_t changed = 0;
        for (std::size_t i = 0; i < kPayloadSize; ++i) {
            if (c.data[i] != previous_->read->payload[i]) ++changed;
        }
        FUZZ_CHECK(changed <= 1, "I/O block write-back changes more than one byte");
    }
}

void WireChecks::onWaitingRead(int result, const Payload& payload) {
    std::lock_guard lock(mutex_);
    FUZZ_CHECK(stage_ == Stage::Idle, "a reply awaited in the middle of a command");
    FUZZ_CHECK(previous_.has_value(), "a reply awaited before any command");
    FUZZ_CHECK(hasReply(previous_->command.code), "a reply awaited for a command that has none");
    ReadOutcome outcome;
    outcome.delivered = result > 0;
    outcome.count = std::max(result, 0);
    if (outcome.delivered) outcome.payload = payload;
    previous_->read = outcome;
    if (!log_.empty()) log_.back().read = outcome;
}

void WireChecks::allowMappingWrites(bool allowed) {
    std::lock_guard lock(mutex_);
    mappingWrites_ = allowed;
}

std::vector<WireEntry> WireChecks::log() const {
    std::lock_guard lock(mutex_);
    return log_;
}

void WireChecks::clearLog() {
    std::lock_guard lock(mutex_);
    log_.clear();
}

}  // namespace veltra::fuzz
