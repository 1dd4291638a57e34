#pragma once
// A simulated tester whose device object logs every sent header and parameter
// report and every pause in one ordered log, for tests that check the order
// on the wire. Reads never wait; a restart stays away until the test brings
// the tester back.

#include <string>
#include <vector>

#include "device/usb_channel.h"
#include "tests/sim/sim_rig.h"
#include "tests/support/wire_log.h"

namespace veltra::testing {

inline std::string sent(std::initializer_list<std::uint8_t> bytesFrom1) {
    return "> " + hexReport(report(bytesFrom1));
}

struct SentLogRig : sim::testing::SimRig {
    explicit SentLogRig(sim::TesterImage image) : SimRig(std::move(image)) {
        channel.setObserver(&observer);
        log.clear();
    }
    ~SentLogRig() { channel.setObserver(nullptr); }

    // Command headers and the register or address after each, as
    // "read 249", "write 249", "read-memory 64", "write-memory 0", and the pauses.
    std::vector<std::string> commands() const {
        std::vector<std::string> out;
        const std::vector<std::string> lines = log.lines();
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::string& line = lines[i];
            if (line.rfind("pause", 0) == 0) {
                out.push_back(line);
                continue;
            }
            auto is = [&](std::uint8_t code) { return line == sent({0xAA, 0x55, code}); };
            auto param = [&](std::size_t byte) {
                const std::string& next = lines.at(i + 1);
                return std::stoi(next.substr(2 + 3 * byte, 2), nullptr, 16);
            };
            if (is(0x21)) out.push_back("read " + std::to_string(param(1)));
            if (is(0x20)) out.push_back("write " + std::to_string(param(1)));
            if (is(0x23)) out.push_back("read-memory " + std::to_string(param(1) * 256 + param(2)));
            if (is(0x22))
                out.push_back("write-memory " + std::to_string(param(1) * 256 + param(2)));
        }
        return out;
    }

    SentObserver observer{log};
};

}  // namespace veltra::testing
