// A reply shorter than 64 payload bytes is no reply: it leaves the receive
// buffer as it was, and a read-modify-write that gets one writes nothing back
// (its missing tail would otherwise go back to the tester as zeros).

#include <gtest/gtest.h>

#include <functional>

#include "device/pacer.h"
#include "device/usb_channel.h"
#include "tests/support/no_pause.h"
#include "tests/support/scripted_transport.h"

namespace veltra {
namespace {

using testing::ScriptedTransport;

using testing::NoPause;

// Every byte holds the same value, so whichever reply ended up in the buffer can be recognised
// from any single byte.
Payload filled(std::uint8_t value) {
    Payload p{};
    p.fill(value);
    return p;
}

// Members are declared transport, pacer, channel, so both exist before the channel's initializer
// takes them; reordering the declarations would hand the channel unconstructed objects.
class ShortReplyTest : public ::testing::Test {
protected:
    ShortReplyTest() : channel(transport, pacer) { EXPECT_FALSE(channel.Reconnect()); }

    ScriptedTransport transport;
    NoPause pacer;
    CUSBChannel channel;
};

TEST_F(ShortReplyTest, OnlyAWholeReportReplacesTheBuffer) {
    // Only a length equal to kPayloadSize counts as whole; the other lengths cover one byte, two
    // bytes, half and one short of it.
    for (const int length : {1, 2, 32, 63, 64}) {
        SCOPED_TRACE(length);
        // Each round first leaves 0x11 in the buffer, so a rejected 0x22 reply shows up as 0x11
        // coming back.
        transport.script(ScriptedTransport::whole(filled(0x11)));
        channel.ReadRegister(kRegService);
        transport.script(ScriptedTransport::cutShort(filled(0x22), length));
        const RegisterBytes got = channel.ReadRegister(kRegService);
        const bool whole = length == static_cast<int>(kPayloadSize);
        EXPECT_EQ(channel.lastReplyFresh(), whole);
        // With length 32, for example, lastReplyFresh is false and the read returns the sixty-four
        // 0x11 bytes from the round's first read.
        EXPECT_EQ(got, whole ? filled(0x22) : filled(0x11));
    }
}

// A composite to drive, with the command codes of its read and of its write-back.
struct WriteBackCase {
    const char* name;
    std::uint8_t readCode;
    std::uint8_t writeCode;
    std::function<void(CUSBChannel&)> run;
};

TEST_F(ShortReplyTest, ReadModifyWritesWriteNothingAfterAShortRead) {
    const WriteBackCase cases[] = {
        {"StoreConfig", CMD_READ_REGISTER, CMD_WRITE_REGISTER,
         [](CUSBChannel& c) { c.StoreConfig(); }},
        {"WriteDeviceType", CMD_READ_REGISTER, CMD_WRITE_REGISTER,
         [](CUSBChannel& c) { c.WriteDeviceType(deviceTypeBytes(DeviceFamily::MultiBoard)); }},
        {"SetFailLamp", CMD_READ_IO_BLOCK, CMD_WRITE_IO_BLOCK,
         [](CUSBChannel& c) { c.SetFailLamp(1); }},
        {"ToggleConfigFlag", CMD_READ_REGISTER, CMD_WRITE_REGISTER,
         [](CUSBChannel& c) { c.ToggleConfigFlag(LEDENABLE); }},
    };
    // Clearing the sent reports per case makes commandsSent count only this composite's commands.
    for (const WriteBackCase& c : cases) {
        SCOPED_TRACE(c.name);
        transport.clearSent();
        // Only one short reply is scripted: the read must be sent exactly once, with no retry, and
        // the matching write never.
        transport.script(ScriptedTransport::cutShort(filled(0x7E), 10));
        c.run(channel);
        EXPECT_EQ(transport.commandsSent(c.readCode), 1u);
        EXPECT_EQ(transport.commandsSent(c.writeCode), 0u);
    }
}

// The same composites with whole replies each write once, so the zero counts above come from the
// short reply and not from composites that never write.
TEST_F(ShortReplyTest, TheSameCompositesWriteBackAfterAWholeRead) {
    transport.script(ScriptedTransport::whole(filled(0x7E)));
    channel.StoreConfig();
    transport.script(ScriptedTransport::whole(filled(0x7E)));
    channel.SetFailLamp(1);
    EXPECT_EQ(transport.commandsSent(CMD_WRITE_REGISTER), 1u);
    EXPECT_EQ(transport.commandsSent(CMD_WRITE_IO_BLOCK), 1u);
}

// Both caches are given known contents through their setters first, so any byte taken from a short
// reply would make them differ.
TEST_F(ShortReplyTest, ConfigAndBoardBlockCachesKeepTheirBytes) {
    ConfigRecord config;
    config.setExpandBoardRow(3);
    channel.setConfig(config);
    BoardBlock block;
    block.setViewDataRangeMax(4321);
    channel.setBoardBlock(block);

    transport.script(ScriptedTransport::cutShort(filled(0xFF), 27));  // rows at byte 26 would be 0
    channel.LoadConfig();
    transport.script(ScriptedTransport::cutShort(filled(0xFF), 4));
    // ReadBoardBlock reports the four-byte reply as a failure through its return value as well as
    // by leaving the cache alone.
    EXPECT_FALSE(channel.ReadBoardBlock(2));

    EXPECT_EQ(channel.config().bytes, config.bytes);
    EXPECT_EQ(channel.boardBlock().bytes, block.bytes);
}

}  // namespace
}  // namespace veltra
