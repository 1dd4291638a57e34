// The tester's command set as the program drives it: what is kept, what is
// answered, and what is ignored.

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "tests/sim/sim_rig.h"

namespace veltra::sim {
namespace {

using testing::pattern;
using testing::SimRig;
using veltra::testing::report;

// Copies the ten signature bytes over report positions 8 to 17 of a copy of `header`; positions
// before 8 keep what report() put there.
Report withSignature(Report header, std::array<std::uint8_t, 10> signature) {
    std::copy(signature.begin(), signature.end(), header.begin() + 8);
    return header;
}

// The reports are written in order on one raw handle. `replies` is how many reads then find data.
struct WireCase {
    const char* name;
    std::vector<Report> reports;
    int replies;
};

// Reports straight onto the wire: every command gets exactly the replies the
// protocol gives it, and nothing answers what is not a command.
TEST(TesterProtocol, RepliesOnlyWhereTheProtocolHasThem) {
    // A register-bits command with the correct signature for register 249, byte 0, value 1 and
    // mask 1; it changes a bit and sends no reply.
    const Report bits =
        withSignature(report({0xAA, 0x55, 0x40, 249, 0, 0x01, 0x01}), writeSignature());
    const std::vector<WireCase> cases = {
        {"PollStatus", {report({0xAA, 0x55, 0x1C}), report({1})}, 1},
        {"WriteRegister", {report({0xAA, 0x55, 0x20}), report({249}), report({1, 2, 3})}, 0},
        {"ReadRegister", {report({0xAA, 0x55, 0x21}), report({249, 0x40})}, 1},
        {"WriteMemory",
         {report({0xAA, 0x55, 0x22}), report({0x10, 0x00, 4}), report({1, 2, 3, 4})},
         0},
        {"ReadMemory", {report({0xAA, 0x55, 0x23}), report({0x10, 0x00, 4})}, 1},
        {"ReadIoBlock", {report({0xAA, 0x55, 0x24})}, 1},
        {"WriteIoBlock", {report({0xAA, 0x55, 0x25}), report({0, 1})}, 1},
        {"ReadRawData", {report({0xAA, 0x55, 0x30, 0x20})}, 1},
        {"WriteRegisterBits", {bits}, 0},
        {"SelectBoard", {report({0xAA, 0x55, 0x50, 0x40, 0x01})}, 0},
        {"ReadFirmwareInfo", {report({0xAA, 0x55, 0xFF})}, 1},
        {"garbage and unknown codes",
         {report({0x01, 0x02, 0x03}), report({0x55, 0xAA, 0x21}), report({0xAA, 0x55, 0x00}),
          report({0xAA, 0x55, 0x99}), report({0xAA, 0x54, 0x24})},
         0},
        // A second header where parameters are due is taken as the parameters
        // (register 0xAA does not exist), not as a new command.
        {"header in place of parameters",
         {report({0xAA, 0x55, 0x21}), report({0xAA, 0x55, 0x24})},
         0},
        {"register outside 249..255", {report({0xAA, 0x55, 0x21}), report({12, 0x40})}, 0},
        {"memory length 0", {report({0xAA, 0x55, 0x23}), report({0, 0, 0})}, 0},
        {"memory length 65", {report({0xAA, 0x55, 0x23}), report({0, 0, 65})}, 0},
        {"raw data of 33 channels", {report({0xAA, 0x55, 0x30, 33})}, 0},
    };
    // Each case gets a fresh rig, so a command left half-read cannot carry into the next case.
    for (const WireCase& c : cases) {
        SCOPED_TRACE(c.name);
        SimRig rig;
        // The channel must hold its own handle before raw reports go out, because the check after
        // them talks through it.
        ASSERT_TRUE(rig.connected);
        const TesterStore before = rig.tester->store();
        OpenStatus status;
        auto handle = rig.bus.open(rig.bus.path(rig.index), status);
        ASSERT_TRUE(handle);
        for (const Report& r : c.reports) EXPECT_TRUE(handle->write(r));
        Payload reply;
        int replies = 0;
        while (handle->read(reply, 0) > 0) ++replies;
        EXPECT_EQ(replies, c.replies);
        // The tester is back in step: the next command is understood.
        EXPECT_EQ(rig.channel.ReadRegister(kRegIdentity), before.reg(kRegIdentity));
        // The channel's read took exactly its own reply, with nothing left from the raw reports.
        EXPECT_EQ(rig.pendingReplies(), 0);
    }
}

// Byte 0 is the report ID. A nonzero one is refused at the write, and the tester never sees the
// command.
TEST(TesterProtocol, ReportWithReportIdIsRefused) {
    SimRig rig;
    OpenStatus status;
    auto handle = rig.bus.open(rig.bus.path(rig.index), status);
    Report r = report({0xAA, 0x55, 0x24});
    r[0] = 1;
    EXPECT_FALSE(handle->write(r));
    EXPECT_EQ(rig.pendingReplies(), 0);
}

// All seven registers are written before any is read back, so a write that landed on the wrong
// register would show. pattern() differs per seed in every byte (seed 249 starts with 249*7+1 =
// 1744 mod 256 = 208).
TEST(TesterProtocol, RegistersKeepWhatWasWritten) {
    SimRig rig;
    for (int reg = 249; reg <= 255; ++reg) {
        rig.channel.WriteRegister(static_cast<std::uint8_t>(reg),
                                  pattern(static_cast<std::uint8_t>(reg)));
    }
    for (int reg = 249; reg <= 255; ++reg) {
        SCOPED_TRACE(reg);
        const auto number = static_cast<std::uint8_t>(reg);
        EXPECT_EQ(rig.channel.ReadRegister(number), pattern(number));
        EXPECT_EQ(rig.tester->registerBytes(number), pattern(number));
    }
}

// Data that looks like a header (0xAA 0x55 at the start) is still data, and a
// memory address of 0xAA55 is still an address.
TEST(TesterProtocol, DataAndParametersThatLookLikeHeadersStayData) {
    // Bytes 0 to 2 look like a read-io-block command. If the tester took them as one, a reply
    // would be left queued and pendingReplies() would not be 0.
    SimRig rig;
    RegisterBytes lookalike = pattern(3);
    lookalike[0] = 0xAA;
    lookalike[1] = 0x55;
    lookalike[2] = CMD_READ_IO_BLOCK;
    rig.channel.WriteRegister(kRegService, lookalike);
    EXPECT_EQ(rig.pendingReplies(), 0);
    EXPECT_EQ(rig.tester->registerBytes(kRegService), lookalike);

    rig.channel.WriteMemory(0xAA55, lookalike, 64);
    EXPECT_EQ(rig.tester->memory(0xAA55, 64),
              std::vector<std::uint8_t>(lookalike.begin(), lookalike.end()));
    EXPECT_EQ(rig.channel.ReadMemory(0xAA55, 64), lookalike);
}

// 64 bytes of 0xEE go in first, then only 32 of 0x11, so the second write may replace 0x2000 to
// 0x201F alone.
TEST(TesterProtocol, WriteMemoryStoresOnlyItsLength) {
    SimRig rig;
    const std::vector<std::uint8_t> old(64, 0xEE);
    rig.channel.WriteMemory(0x2000, old, 64);
    const std::vector<std::uint8_t> fresh(64, 0x11);
    rig.channel.WriteMemory(0x2000, fresh, 32);

    std::vector<std::uint8_t> expected(32, 0x11);
    expected.insert(expected.end(), 32, 0xEE);
    EXPECT_EQ(rig.tester->memory(0x2000, 64), expected);
    // The reply of a shorter read carries the length asked for, the rest 0.
    rig.channel.ReadMemory(0x2000 + 16, 24);
    // lastReply() skips byte 0 of the receive buffer, so reply[0] is the first byte of data.
    const Payload reply = rig.lastReply();
    for (std::size_t i = 0; i < 64; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(reply[i], i < 16 ? 0x11 : i < 24 ? 0xEE : 0);
    }
}

TEST(TesterProtocol, MemoryAddressesWrapAt64KiB) {
    SimRig rig;
    std::vector<std::uint8_t> data(32);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(0x80 + i);
    // 32 bytes from 0xFFF0: the first 16 fill 0xFFF0 to 0xFFFF, and the next 16 continue at 0x0000
    // rather than past the end.
    rig.channel.WriteMemory(0xFFF0, data, 32);
    EXPECT_EQ(rig.tester->memory(0xFFF0, 16),
              std::vector<std::uint8_t>(data.begin(), data.begin() + 16));
    EXPECT_EQ(rig.tester->memory(0x0000, 16),
              std::vector<std::uint8_t>(data.begin() + 16, data.end()));
    const Payload back = rig.channel.ReadMemory(0xFFF0, 32);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), back.begin()));
}

// Each case writes the byte at `offset` of `reg` as `before`, then applies value and mask, and
// expects `after`.
struct BitsCase {
    std::uint8_t reg, offset, before, value, mask, after;
};

// The expected bytes follow (before & ~mask) | (value & mask). In the fourth case, 0x45 & 0xC3 =
// 0x41 and 0xF0 & 0x3C = 0x30, giving 0x71.
TEST(TesterProtocol, WriteRegisterBitsChangesOnlyTheMaskedBits) {
    const BitsCase cases[] = {
        {249, 0, 0x45, 0x02, 0x02, 0x47},  // set one bit
        {249, 0, 0x45, 0x00, 0x04, 0x41},  // clear one bit
        {249, 0, 0x45, 0xFF, 0x00, 0x45},  // empty mask: nothing
        {249, 0, 0x45, 0xF0, 0x3C, 0x71},  // value bits outside the mask are not taken
        {255, 38, 0x30, 0x55, 0xFF, 0x55},
        {250, 63, 0x00, 0xA5, 0xFF, 0xA5},  // the register's last byte
    };
    for (const BitsCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << int(c.reg) << "[" << int(c.offset) << "]");
        SimRig rig;
        // The whole register is read and written back with one byte changed, so the starting value
        // is known and every other byte can be checked as unchanged.
        RegisterBytes reg = rig.tester->registerBytes(c.reg);
        reg[c.offset] = c.before;
        rig.channel.WriteRegister(c.reg, reg);
        rig.channel.WriteRegisterBits(c.reg, c.offset, c.value, c.mask);
        reg[c.offset] = c.after;
        EXPECT_EQ(rig.tester->registerBytes(c.reg), reg);
    }
}

// Four near misses of the signature, each sent raw with value 0 and mask 0xFF on byte 0 of
// register 249: all zeros, byte 0 with bit 0x20 set, byte 9 changed, and every byte moved one
// place later.
TEST(TesterProtocol, WriteRegisterBitsWithoutTheExactSignatureIsIgnored) {
    const auto good = writeSignature();
    std::vector<std::array<std::uint8_t, 10>> wrong;
    wrong.push_back({});  // no signature
    auto lower = good;
    lower[0] = static_cast<std::uint8_t>(lower[0] | 0x20);  // letter case
    wrong.push_back(lower);
    auto digit = good;
    digit[9] = static_cast<std::uint8_t>(digit[9] == '9' ? '0' : digit[9] + 1);
    wrong.push_back(digit);
    auto shifted = good;  // one position late
    // Rotating the reversed range by one moves the last byte to the front and shifts the rest one
    // position later.
    std::rotate(shifted.rbegin(), shifted.rbegin() + 1, shifted.rend());
    wrong.push_back(shifted);

    SimRig rig;
    const RegisterBytes before = rig.tester->registerBytes(kRegConfig);
    for (const auto& signature : wrong) {
        rig.channel.SendReport(
            withSignature(report({0xAA, 0x55, 0x40, 249, 0, 0x00, 0xFF}), signature));
        EXPECT_EQ(rig.tester->registerBytes(kRegConfig), before);
    }
    // The same command with the right signature takes effect.
    rig.channel.SendReport(withSignature(report({0xAA, 0x55, 0x40, 249, 0, 0x00, 0xFF}), good));
    // The identical report with the good signature clears byte 0 of register 249, so the earlier
    // refusals came from the signature alone.
    EXPECT_EQ(rig.tester->registerBytes(kRegConfig)[0], 0x00);
}

// The trigger byte of the io block comes from the tester's input, whatever the write put there.
TEST(TesterProtocol, WriteIoBlockKeepsTheTriggerInput) {
    SimRig rig;
    rig.tester->setTriggerInput(0);
    IoBlock block;
    for (std::size_t i = 0; i < block.bytes.size(); ++i)
        block.bytes[i] = static_cast<std::uint8_t>(i + 1);
    rig.channel.WriteIoBlock(block);
    EXPECT_EQ(rig.pendingReplies(), 0);  // its one reply was taken by the command

    IoBlock expected = block;
    // The expected bytes are the written block, except the trigger byte, which holds the input's
    // 0.
    expected.bytes[IoBlock::kTrigger] = 0;
    EXPECT_EQ(rig.channel.ReadIoBlock().bytes, expected.bytes);
    EXPECT_EQ(rig.tester->ioBlock().bytes, expected.bytes);

    rig.tester->setTriggerInput(1);
    EXPECT_EQ(rig.channel.ReadIoBlock().bytes[IoBlock::kTrigger], 1);
}

// After PowerUpSequence both supplies read 1 and the buzzer 0. SetFailLamp then sets its own byte,
// and no command leaves a reply behind.
TEST(TesterProtocol, SetIoByteAndPowerUpDriveTheOutputs) {
    SimRig rig;
    rig.channel.PowerUpSequence();
    const IoBlock io = rig.tester->ioBlock();
    EXPECT_EQ(io.bytes[IoBlock::kSupplyA], 1);
    EXPECT_EQ(io.bytes[IoBlock::kSupplyB], 1);
    EXPECT_EQ(io.bytes[IoBlock::kBuzzer], 0);
    rig.channel.SetFailLamp(1);
    EXPECT_EQ(rig.tester->ioBlock().bytes[IoBlock::kFailLamp], 1);
    EXPECT_EQ(rig.pendingReplies(), 0);
}

// The channel decodes the firmware bytes of the rig's default single-board tester; the texts and
// date are checked as decoded.
TEST(TesterProtocol, FirmwareInformationDecodes) {
    SimRig rig;
    rig.channel.ReadFirmwareInfo();
    const FirmwareInfo info = rig.channel.firmwareInfo();
    EXPECT_EQ(info.hardwareTypeText(), "2.1");
    EXPECT_EQ(FirmwareInfo::versionText(info.firmwareVersion()), "1.3.0.4");
    EXPECT_EQ(info.year(), 2023);
    EXPECT_EQ(info.month(), 9);
    EXPECT_EQ(info.day(), 14);
    EXPECT_EQ(FirmwareInfo::versionText(info.bootLoaderVersion()), "0.1.0.2");
}

// Seed 7 makes the 2000 reports the same on every run. r[0] stays 0 so no write is refused for its
// report ID, and r[1] is never 0xAA.
TEST(TesterProtocol, RandomReportsNeitherCrashNorChangeTheStore) {
    SimRig rig;
    const TesterStore before = rig.tester->store();
    OpenStatus status;
    auto handle = rig.bus.open(rig.bus.path(rig.index), status);
    std::mt19937 random(7);
    for (int i = 0; i < 2000; ++i) {
        Report r{};
        for (std::size_t b = 1; b < r.size(); ++b) r[b] = static_cast<std::uint8_t>(random());
        if (r[1] == 0xAA) r[1] = 0xAB;  // headers are covered above; this is noise
        handle->write(r);
    }
    EXPECT_EQ(rig.tester->store(), before);
    EXPECT_EQ(rig.pendingReplies(), 0);
}

// With every reply dropped, the command still goes out. The channel finds no new reply and decodes
// the identity bytes it took before.
TEST(TesterProtocol, LostRepliesTimeOutAndLeaveTheLastReply) {
    SimRig rig;
    const RegisterBytes identity = rig.channel.ReadRegister(kRegIdentity);
    rig.tester->setReplyDropProbability(1.0);
    // The program decodes the previous reply, as with a real lost report.
    EXPECT_EQ(rig.channel.ReadRegister(kRegConfig), identity);
    EXPECT_EQ(rig.pendingReplies(), 0);
    // Writes still arrive.
    rig.channel.WriteRegister(kRegService, pattern(9));
    EXPECT_EQ(rig.tester->registerBytes(kRegService), pattern(9));

    rig.tester->setReplyDropProbability(0.0);
    EXPECT_EQ(rig.channel.ReadRegister(kRegService), pattern(9));
}

// Over 200 io-block commands at half probability, at least one reply must come and at least one
// must be lost. A read with time-out 0 takes a reply only if it is already queued.
TEST(TesterProtocol, SomeRepliesLostAtAHalfProbability) {
    SimRig rig;
    rig.tester->setReplyDropProbability(0.5, 3);
    OpenStatus status;
    auto handle = rig.bus.open(rig.bus.path(rig.index), status);
    int answered = 0;
    Payload reply;
    for (int i = 0; i < 200; ++i) {
        handle->write(report({0xAA, 0x55, 0x24}));
        if (handle->read(reply, 0) > 0) ++answered;
    }
    EXPECT_GT(answered, 0);
    EXPECT_LT(answered, 200);
}

// The first 100 commands each have one reply, so every unanswered one must appear in
// droppedReplies.
TEST(TesterProtocol, CountersTellLostRepliesRestartsAndPowerCycles) {
    SimRig rig;
    rig.tester->setReplyDropProbability(0.5, 3);
    OpenStatus status;
    auto handle = rig.bus.open(rig.bus.path(rig.index), status);
    int answered = 0;
    Payload reply;
    for (int i = 0; i < 100; ++i) {
        handle->write(report({0xAA, 0x55, 0x24}));
        if (handle->read(reply, 0) > 0) ++answered;
    }
    // Every command here has a reply: those not answered were lost, and only those.
    EXPECT_EQ(rig.tester->droppedReplies(), static_cast<std::uint64_t>(100 - answered));

    EXPECT_EQ(rig.tester->restartCommands(), 0u);
    EXPECT_EQ(rig.tester->powerCycles(), 0u);
    // A restart command counts once in both counters. The unplug after finishRestart adds a power
    // cycle only.
    rig.channel.RestartDevice();
    EXPECT_EQ(rig.tester->restartCommands(), 1u);
    EXPECT_EQ(rig.tester->powerCycles(), 1u);
    rig.bus.finishRestart(rig.index);
    rig.bus.unplug(rig.index);  // a power loss is no restart command
    EXPECT_EQ(rig.tester->restartCommands(), 1u);
    EXPECT_EQ(rig.tester->powerCycles(), 2u);
}

}  // namespace
}  // namespace veltra::sim
