// Commands from several threads never interleave inside one command on the wire,
// and the recursive locks let composites nest without deadlock.

#include <gtest/gtest.h>

#include <thread>

#include "device/protocol.h"
#include "device/usb_channel.h"
#include "tests/support/wire_log.h"

namespace veltra {
namespace {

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

    // Follow the wire as the tester frames it: every header must be followed by
    // exactly its own parameter and data reports. None of those starts with
    // 0xAA 0x55 here, so one that does is another command's header cutting in.
    CommandStream stream;
    const auto reports = log.sentReports();
    int headers = 0;
    for (std::size_t i = 0; i < reports.size(); ++i) {
        const CommandStream::Step step = stream.feed(payloadOf(reports[i]));
        ASSERT_NE(step.part, ReportPart::Unframed) << "report " << i << " is not a header";
        if (step.part == ReportPart::Header) {
            ++headers;
            continue;
        }
        EXPECT_FALSE(isCommandHeader(payloadOf(reports[i])))
            << step.command->name << " interleaved at report " << i;
    }
    EXPECT_TRUE(stream.idle()) << "the last command is incomplete";
    EXPECT_GT(headers, 400);
}

}  // namespace
}  // namespace veltra
