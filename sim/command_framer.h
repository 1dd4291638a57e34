#pragma once
// The tester's receive side: reassembles commands from output reports as the
// command table frames them (device/protocol.h). Reports that start nothing and
// unknown codes are dropped.

#include <cstdint>
#include <optional>

#include "device/hid_transport.h"
#include "device/protocol.h"

namespace veltra::sim {

struct Command {
    std::uint8_t code = 0;
    Payload header{};      // payload of the header report (report bytes 1..64)
    Payload parameters{};  // when the command has a parameter report
    Payload data{};        // when the command has a data report

    // Header argument at report byte k (k >= 4).
    std::uint8_t headerByte(std::size_t reportByte) const { return header[reportByte - 1]; }
};

class CommandFramer {
public:
    // Takes the payload of one output report; returns a command once complete.
    std::optional<Command> feed(const Payload& payload);
    // Forgets a half-received command (power cycle).
    void reset() { stream_.reset(); }
    bool idle() const { return stream_.idle(); }

private:
    CommandStream stream_;
    Command pending_;
};

}  // namespace veltra::sim
