// The device transactions: a read that the tester did not answer gives
// nothing (never the stale receive buffer), and a read-modify-write whose read
// went unanswered writes nothing and leaves the caches as they were.

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "device/usb_channel.h"
#include "tests/support/no_pause.h"
#include "tests/support/scripted_transport.h"

namespace veltra {
namespace {

using testing::NoPause;
using testing::ScriptedTransport;

Payload filled(std::uint8_t value) {
    Payload p{};
    p.fill(value);
    return p;
}

class TransactionsTest : public ::testing::Test {
protected:
    TransactionsTest() : channel(transport, pacer) { EXPECT_FALSE(channel.Reconnect()); }

    // Leaves an answer in the receive buffer, so that a lost reply after it
    // would find these bytes there.
    void primeBuffer(std::uint8_t value) {
        transport.script(ScriptedTransport::whole(filled(value)));
        channel.ReadRegister(kRegService);
    }

    ScriptedTransport transport;
    NoPause pacer;
    CUSBChannel channel;
};

struct ReadCase {
    const char* name;
    // Runs the read; returns its first byte, or nothing.
    std::function<std::optional<std::uint8_t>(CUSBChannel&)> read;
};

const ReadCase kReads[] = {
    {"TryReadRegister",
     [](CUSBChannel& c) -> std::optional<std::uint8_t> {
         auto r = c.TryReadRegister(kRegIdentity);
         return r ? std::optional((*r)[0]) : std::nullopt;
     }},
    {"TryReadMemory",
     [](CUSBChannel& c) -> std::optional<std::uint8_t> {
         auto r = c.TryReadMemory(0x0100, 8);
         return r ? std::optional((*r)[0]) : std::nullopt;
     }},
    {"TryReadIoBlock",
     [](CUSBChannel& c) -> std::optional<std::uint8_t> {
         auto r = c.TryReadIoBlock();
         return r ? std::optional(r->bytes[0]) : std::nullopt;
     }},
    {"TryReadRawData",
     [](CUSBChannel& c) -> std::optional<std::uint8_t> {
         auto r = c.TryReadRawData();
         return r ? std::optional(static_cast<std::uint8_t>((*r)[0] & 0xFF)) : std::nullopt;
     }},
    {"TryReadFirmwareInfo",
     [](CUSBChannel& c) -> std::optional<std::uint8_t> {
         auto r = c.TryReadFirmwareInfo();
         return r ? std::optional(r->bytes[0]) : std::nullopt;
     }},
};

TEST_F(TransactionsTest, ReadsGiveTheAnswerOrNothing) {
    for (const ReadCase& c : kReads) {
        SCOPED_TRACE(c.name);
        transport.script(ScriptedTransport::whole(filled(0x5A)));
        EXPECT_EQ(c.read(channel), std::optional<std::uint8_t>(0x5A));

        primeBuffer(0x11);
        transport.script(ScriptedTransport::timeout());
        EXPECT_EQ(c.read(channel), std::nullopt);

        primeBuffer(0x11);
        transport.script(ScriptedTransport::cutShort(filled(0x22), 20));
        EXPECT_EQ(c.read(channel), std::nullopt);
    }
}

TEST_F(TransactionsTest, ALostFirmwareReplyLeavesTheCacheAsItWas) {
    transport.script(ScriptedTransport::whole(filled(0x42)));
    channel.ReadFirmwareInfo();
    ASSERT_EQ(channel.firmwareInfo().bytes[0], 0x42);

    primeBuffer(0x99);
    transport.script(ScriptedTransport::timeout());
    channel.ReadFirmwareInfo();
    EXPECT_EQ(channel.firmwareInfo().bytes[0], 0x42);
}

TEST_F(TransactionsTest, EditRegisterWritesTheEditedBytesOnlyAfterAnAnswer) {
    transport.script(ScriptedTransport::whole(filled(0x33)));
    EXPECT_TRUE(channel.EditRegister(kRegIdentity, [](RegisterBytes& r) { r[0] = 0x41; }));
    const auto sent = transport.sent();
    ASSERT_GE(sent.size(), 3u);
    const Report& data = sent.back();  // header, parameters, data
    EXPECT_EQ(data[1], 0x41);
    EXPECT_EQ(data[2], 0x33);  // the rest as read
    EXPECT_EQ(data[64], 0x33);

    primeBuffer(0x11);
    transport.clearSent();
    transport.script(ScriptedTransport::timeout());
    bool edited = false;
    EXPECT_FALSE(channel.EditRegister(kRegIdentity, [&](RegisterBytes&) { edited = true; }));
    EXPECT_FALSE(edited);
    EXPECT_EQ(transport.commandsSent(CMD_WRITE_REGISTER), 0u);
}

TEST_F(TransactionsTest, EditConfigLoadsEditsAndStoresOrLeavesEverything) {
    ConfigRecord start;
    start.bytes.fill(0);
    channel.setConfig(start);

    // Load answered, store's read lost: nothing written, the cache as before.
    transport.script(ScriptedTransport::whole(filled(0x00)));
    transport.script(ScriptedTransport::timeout());
    EXPECT_FALSE(channel.EditConfig([](ConfigRecord& c) { c.setFlag(LEDENABLE, true); }));
    EXPECT_EQ(transport.commandsSent(CMD_WRITE_REGISTER), 0u);
    EXPECT_FALSE(channel.config().flag(LEDENABLE));

    // Load lost: the edit never runs.
    transport.script(ScriptedTransport::timeout());
    bool edited = false;
    EXPECT_FALSE(channel.EditConfig([&](ConfigRecord&) { edited = true; }));
    EXPECT_FALSE(edited);

    // Both answered: written, cache edited.
    transport.script(ScriptedTransport::whole(filled(0x00)));
    transport.script(ScriptedTransport::whole(filled(0x00)));
    EXPECT_TRUE(channel.EditConfig([](ConfigRecord& c) { c.setFlag(LEDENABLE, true); }));
    EXPECT_EQ(transport.commandsSent(CMD_WRITE_REGISTER), 1u);
    EXPECT_TRUE(channel.config().flag(LEDENABLE));
}

}  // namespace
}  // namespace veltra
