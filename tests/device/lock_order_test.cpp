// Commands from several threads never interleave inside one command on the wire,
// and the recursive locks let composites nest without deadlock.

#include <gtest/gtest.h>

#include <thread>

#include "device/usb_channel.h"
#include "tests/support/wire_log.h"

namespace veltra {
namespace {

// Reports that follow a header, by command code.
int followUps(std::uint8_t code) {
    switch (code) {
        case CMD_WRITE_REGISTER: return 2;
        case CMD_WRITE_MEMORY: return 2;
        case CMD_READ_REGISTER:
        case CMD_READ_MEMORY:
        case CMD_POLL_STATUS:
        case CMD_WRITE_IO_BLOCK: return 1;
        default: return 0;
    }
}

TEST(LockOrder, CompositeAndRawReadsNeverInterleaveInsideACommand) {
    testing::WireLog log;
    testing::RecordingTransport transport(log);
    testing::RecordingPacer pacer(log);
    transport.addDevice(testing::testerDevice("a"));
    CUSBChannel channel(transport, pacer);
    ASSERT_FALSE(channel.Reconnect());

    std::thread composites([&] {
        for (int i = 0; i < 20; ++i) {
            channel.SetMappingEntry(i, {1, 2, 3, 4});
            channel.StoreConfig();
            channel.SetIoByte(6, 1);
        }
    });
    std::thread rawReads([&] {
        for (int i = 0; i < 400; ++i) channel.ReadRawData();
    });
    composites.join();
    rawReads.join();

    // Parse the wire: every header must be followed by exactly its own parameter
    // and data reports. Parameter/data reports never start with 0xAA 0x55 here.
    const auto reports = log.sentReports();
    int headers = 0;
    for (std::size_t i = 0; i < reports.size();) {
        const Report& r = reports[i];
        ASSERT_TRUE(r[1] == 0xAA && r[2] == 0x55) << "report " << i << " is not a header";
        ++headers;
        const int n = followUps(r[3]);
        for (int k = 1; k <= n; ++k) {
            ASSERT_LT(i + static_cast<std::size_t>(k), reports.size());
            const Report& f = reports[i + static_cast<std::size_t>(k)];
            EXPECT_FALSE(f[1] == 0xAA && f[2] == 0x55)
                << "command 0x" << std::hex << int(r[3]) << " interleaved at report " << std::dec
                << i + k;
        }
        i += 1 + static_cast<std::size_t>(n);
    }
    EXPECT_GT(headers, 400);
}

}  // namespace
}  // namespace veltra
