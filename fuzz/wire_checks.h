#pragma once
// What the program sends, checked report by report as a tester would receive
// it, and what each of its reads got. A check that fails aborts with a message,
// so the fuzzer keeps the input that broke it.
//
// Checked on every report: report ID 0; reports of one command never
// interleaved with another's; bytes a report does not use are 0; only known
// commands, registers 249..255, memory lengths 1..64, at most one channel group
// selected. Checked on every write-back: a register or I/O block is written only
// right after the read of that same record got a whole reply, and only the bytes
// the program owns differ from that reply. The mapping table (memory 0..255) is
// written only while the harness allows it.

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "device/hid_transport.h"

namespace veltra::fuzz {

[[noreturn]] void violation(const char* what, const char* file, int line);

#define FUZZ_CHECK(condition, what)                                            \
    do {                                                                       \
        if (!(condition)) ::veltra::fuzz::violation(what, __FILE__, __LINE__); \
    } while (0)

// One command as the program framed it.
struct WireCommand {
    std::uint8_t code = 0;
    Payload header{};      // payload of the header report
    Payload parameters{};  // when the command has a parameter report
    Payload data{};        // when the command has a data report

    std::uint8_t arg(std::size_t reportByte) const { return header[reportByte - 1]; }
    std::uint16_t memoryAddress() const {
        return static_cast<std::uint16_t>(parameters[0] << 8 | parameters[1]);
    }
    std::uint8_t memoryLength() const { return parameters[2]; }
};

// What the read that waited for a command's reply got.
struct ReadOutcome {
    bool delivered = false;  // some report came
    int count = 0;           // payload bytes it carried
    Payload payload{};       // zero beyond count
    bool whole() const { return delivered && count == static_cast<int>(kPayloadSize); }
};

struct WireEntry {
    WireCommand command;
    std::optional<ReadOutcome> read;  // the command's waiting read, if it had one
};

class WireChecks {
public:
    // Every report the program hands to an open device, whatever then becomes of it.
    void onSend(const Report& report);
    // Every read that waits for a reply (not the polls that drain stale ones):
    // result as the handle returns it, payload as the program sees it.
    void onWaitingRead(int result, const Payload& payload);

    // Memory 0..255 holds the mapping table; only its own writers may touch it.
    void allowMappingWrites(bool allowed);

    // The commands (with their reads) since the last clearLog().
    std::vector<WireEntry> log() const;
    void clearLog();

private:
    void commandComplete();
    void checkWriteBack(const WireCommand& command) const;

    mutable std::mutex mutex_;
    enum class Stage { Idle, Parameters, Data } stage_ = Stage::Idle;
    WireCommand pending_;
    std::optional<WireEntry> previous_;  // the last complete command and its read
    bool mappingWrites_ = false;
    std::vector<WireEntry> log_;
};

}  // namespace veltra::fuzz
