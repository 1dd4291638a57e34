// Byte-exact report sequences of every command, against a recording transport.

#include "device/usb_channel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/wire_log.h"

namespace veltra {
namespace {

using testing::hexReport;
using testing::RecordingPacer;
using testing::RecordingTransport;
using testing::WireLog;

// The given bytes go into a report from index 1 on, with byte 0 left zero, and are formatted the
// way the log records a sent report, with the "> " prefix.
std::string sent(std::initializer_list<std::uint8_t> bytesFrom1) {
    return "> " + hexReport(testing::report(bytesFrom1));
}

// Fills the payload from index 0 and leaves every later byte zero, so a test only spells out the
// leading bytes of a reply.
Payload payloadOf(std::initializer_list<std::uint8_t> bytes) {
    Payload p{};
    std::size_t i = 0;
    for (auto b : bytes) p[i++] = b;
    return p;
}

// Byte i holds start + i, wrapping at 256: counting(100) runs 100..163 and counting(192) runs
// 192..255, so any byte's position can be read off its value.
RegisterBytes counting(std::uint8_t start) {
    RegisterBytes r{};
    for (std::size_t i = 0; i < r.size(); ++i) r[i] = static_cast<std::uint8_t>(start + i);
    return r;
}

// The log line of a data report: 64 bytes at report indices 1..64.
std::string sentBytes(const RegisterBytes& data) {
    Report r{};
    std::copy(data.begin(), data.end(), r.begin() + 1);
    return "> " + hexReport(r);
}

class UsbChannelTest : public ::testing::Test {
protected:
    // Transport and pacer write to the same log, so its lines keep sends, pauses and timeouts in
    // their true order; clearing it after Reconnect leaves each test only its own traffic.
    UsbChannelTest() : transport(log), pacer(log), channel(transport, pacer) {
        transport.addDevice(testing::testerDevice("fake:0"));
        EXPECT_FALSE(channel.Reconnect());
        log.clear();
    }
    // The queued payload answers the next read; with nothing queued, the read shows up in the log
    // as "timeout".
    void reply(const Payload& p) { transport.queueReply(p); }

    WireLog log;
    RecordingTransport transport;
    RecordingPacer pacer;
    CUSBChannel channel;
};

struct PrimitiveCase {
    const char* name;
    std::function<void(CUSBChannel&)> run;
    std::vector<std::string> expected;  // "timeout" marks the expected ReadReply
};

// Counting bytes 1..64 make any shifted or truncated data report visible.
TEST_F(UsbChannelTest, PrimitivesSendExactReports) {
    const RegisterBytes data = counting(1);
    const auto sig = writeSignature();
    const std::vector<PrimitiveCase> cases = {
        {"ReadRegister",
         [](CUSBChannel& c) { c.ReadRegister(249); },
         {sent({0xAA, 0x55, 0x21}), sent({249, 0x40}), "timeout"}},
        {"WriteRegister",
         [&](CUSBChannel& c) { c.WriteRegister(253, data); },
         {sent({0xAA, 0x55, 0x20}), sent({253}), sentBytes(data)}},
        {"ReadMemory",
         [](CUSBChannel& c) { c.ReadMemory(0x6FC0, 33); },
         {sent({0xAA, 0x55, 0x23}), sent({0x6F, 0xC0, 33}), "timeout"}},
        {"WriteMemory short",
         [&](CUSBChannel& c) { c.WriteMemory(0x0140, data, 32); },
         {sent({0xAA, 0x55, 0x22}), sent({0x01, 0x40, 32}), sentBytes([&] {
              // Only the first 32 counting bytes are expected; the rest of the 64-byte data report
              // stays zero because the write length is 32.
              RegisterBytes d{};
              std::copy_n(data.begin(), 32, d.begin());
              return d;
          }()),
          "pause 10"}},
        {"ReadIoBlock",
         [](CUSBChannel& c) { c.ReadIoBlock(); },
         {sent({0xAA, 0x55, 0x24}), "timeout"}},
        {"WriteIoBlock",
         [&](CUSBChannel& c) { c.WriteIoBlock(IoBlock{data}); },
         {sent({0xAA, 0x55, 0x25}), sentBytes(data), "timeout"}},
        {"ReadRawData",
         [](CUSBChannel& c) { c.ReadRawData(); },
         {sent({0xAA, 0x55, 0x30, 0x20}), "timeout"}},
        {"WriteRegisterBits",
         [](CUSBChannel& c) { c.WriteRegisterBits(249, 0, 0x40, 0x40); },
         {sent({0xAA, 0x55, 0x40, 249, 0, 0x40, 0x40, sig[0], sig[1], sig[2], sig[3], sig[4],
                sig[5], sig[6], sig[7], sig[8], sig[9]})}},
        {"SelectBoard",
         [](CUSBChannel& c) { c.SelectBoard(0x21, 0x04); },
         {sent({0xAA, 0x55, 0x50, 0x21, 0x04})}},
        {"RestartDevice", [](CUSBChannel& c) { c.RestartDevice(); }, {sent({0xAA, 0x55, 0xFD})}},
        {"ReadFirmwareInfo",
         [](CUSBChannel& c) { c.ReadFirmwareInfo(); },
         {sent({0xAA, 0x55, 0xFF}), "timeout"}},
        {"PollStatus",
         [](CUSBChannel& c) { c.PollStatus(); },
         {sent({0xAA, 0x55, 0x1C}), sent({1}), "timeout"}},
    };
    // Clearing per case lets each expected list start at the command's first report.
    for (const auto& c : cases) {
        log.clear();
        c.run(channel);
        EXPECT_EQ(log.lines(), c.expected) << c.name;
    }
}

TEST(WriteSignature, IsTwoCapitalsAndEightDigits) {
    const auto sig = writeSignature();
    EXPECT_TRUE(std::isupper(sig[0]) && std::isupper(sig[1]));
    for (std::size_t i = 2; i < sig.size(); ++i) EXPECT_TRUE(std::isdigit(sig[i])) << i;
}

// Raw values are 16-bit big-endian pairs: 0x12 0x34 gives 0x1234 = 4660, 0xFF 0xFE gives 0xFFFE,
// and unanswered bytes decode as 0.
TEST_F(UsbChannelTest, RepliesComeFromReceiveBufferBytes1To64) {
    reply(payloadOf({0x12, 0x34, 0xFF, 0xFE}));
    const RawValues raw = channel.ReadRawData();
    EXPECT_EQ(raw[0], 4660);
    EXPECT_EQ(raw[1], 0xFFFE);
    EXPECT_EQ(raw[2], 0);

    reply(payloadOf({1, 2, 3, 4, 5, 6}));
    // The reply carries six bytes, but a 4-byte read keeps only the first four and zeroes the
    // rest.
    const Payload mem = channel.ReadMemory(0, 4);
    EXPECT_EQ((std::vector<int>(mem.begin(), mem.begin() + 6)),
              (std::vector<int>{1, 2, 3, 4, 0, 0}));
}

TEST_F(UsbChannelTest, MissingReplyLeavesThePreviousOneInTheBuffer) {
    reply(payloadOf({0x00, 0x07}));
    EXPECT_EQ(channel.ReadRawData()[0], 7);
    // No reply queued: the read times out and the stale buffer decodes again.
    EXPECT_EQ(channel.ReadRawData()[0], 7);
    // The buffer is shared between commands: a register read with no reply returns the raw-data
    // reply's second byte.
    EXPECT_EQ(channel.ReadRegister(249)[1], 0x07);
}

TEST_F(UsbChannelTest, AReplyThatCameTooLateIsNotTakenForTheNextOne) {
    // The reply to an earlier read arrived after its time-out and waits in the
    // pipe; the next command must answer from its own reply, not from that one.
    transport.queueLateReply(payloadOf({0x00, 0x01}));
    transport.queueLateReply(payloadOf({0x00, 0x02}));
    reply(payloadOf({0x00, 0x03}));
    // Reading 3 here and 4 next shows that both late payloads were discarded, not just the first.
    EXPECT_EQ(channel.ReadRawData()[0], 3);
    reply(payloadOf({0x00, 0x04}));
    EXPECT_EQ(channel.ReadRawData()[0], 4);
}

TEST_F(UsbChannelTest, DeviceTypeIsNeverTakenFromAnotherCommandsReply) {
    // The buffer holds an answer whose bytes 48..63 spell a family.
    Payload named{};
    // The family name is copied without a terminator; the zero bytes that follow end it.
    std::memcpy(named.data() + 48, kSingleBoardType, std::strlen(kSingleBoardType));
    reply(named);
    channel.ReadRegister(kRegConfig);
    log.clear();
    // Unanswered: asked again a few times, then no family at all.
    EXPECT_EQ(channel.ReadDeviceType(), "");
    EXPECT_EQ(channel.ReadFamily(), DeviceFamily::Unknown);
    int reads = 0;
    for (const Report& r : log.sentReports()) reads += r[3] == CMD_READ_REGISTER ? 1 : 0;
    // Byte 3 of a header report is the command code after 0xAA 0x55; two calls, each retrying
    // kIdentityAttempts times, make twice that many register reads.
    EXPECT_EQ(reads, 2 * CUSBChannel::kIdentityAttempts);
    IdentityRecord identity;
    identity.bytes[0] = 0x5A;
    // A failed identity read returns false and leaves the caller's record untouched.
    EXPECT_FALSE(channel.ReadIdentity(identity));
    EXPECT_EQ(identity.bytes[0], 0x5A);  // left as it was

    Payload multi{};
    std::memcpy(multi.data() + 48, kMultiBoardType, std::strlen(kMultiBoardType));
    reply(multi);
    // One whole reply is enough for the family to be read, now from the device's own answer.
    EXPECT_EQ(channel.ReadFamily(), DeviceFamily::MultiBoard);
}

TEST_F(UsbChannelTest, CommandsWithoutDeviceSendNothingAndDecodeStaleData) {
    reply(payloadOf({0x00, 0x09}));
    channel.ReadRawData();
    transport.addDevice(testing::FakeDevice{});  // no tester among these now
    RecordingTransport empty(log);
    CUSBChannel detached(empty, pacer);
    // An empty transport means Reconnect finds nothing; the detached channel then sends no reports
    // and decodes its own zeroed buffer, not the 9 held by the first channel.
    EXPECT_TRUE(detached.Reconnect());
    log.clear();
    EXPECT_EQ(detached.ReadRawData()[0], 0);
    EXPECT_TRUE(log.lines().empty());
}

// StoreConfig reads the register and lays the cache over it: the write keeps the device's bytes
// 0..3 and 35..63 and carries the edited 16-bit little-endian value at offset 4; with
// counting(100), byte 35 stays 135.
TEST_F(UsbChannelTest, StoreConfigKeepsRegisterBytesBeyondTheCache) {
    RegisterBytes device = counting(100);
    reply(device);
    channel.LoadConfig();
    ConfigRecord config = channel.config();
    config.setViewDataRangeMax(9000);
    channel.setConfig(config);
    log.clear();
    reply(device);
    channel.StoreConfig();
    const auto reports = log.sentReports();
    ASSERT_EQ(reports.size(), 5u);  // read: header + params; write: header + params + data
    RegisterBytes written{};
    // Bytes 1..64 of the last report are the data report's payload.
    std::copy_n(reports[4].begin() + 1, 64, written.begin());
    EXPECT_EQ(getLe16(written, 4), 9000);
    EXPECT_TRUE(std::equal(written.begin() + 35, written.end(), device.begin() + 35));
    EXPECT_TRUE(std::equal(written.begin(), written.begin() + 4, device.begin()));
}

TEST_F(UsbChannelTest, CompositesSendTheirSequences) {
    struct Case {
        const char* name;
        std::function<void()> run;
        std::vector<std::string> expected;
    };
    // Board blocks sit 0x100 apart in these cases: board 0 at 0x01E0 and board 3 at 0x04E0;
    // addresses go high byte first, and the board number wraps, so 257 reads as board 1.
    const std::vector<Case> cases = {
        {"ReadBoardArray MASK of board 2",
         [&] { channel.ReadBoardArray(BoardArray::Mask, 2); },
         {"pause 20", sent({0xAA, 0x55, 0x23}), sent({0x03, 0xC0, 32}), "timeout"}},
        {"ReadBoardArray wraps board 257 to 1",
         [&] { channel.ReadBoardArray(BoardArray::Reference, 257); },
         {"pause 20", sent({0xAA, 0x55, 0x23}), sent({0x02, 0x00, 64}), "timeout"}},
        {"ReadBoardBlock of board 3",
         [&] { channel.ReadBoardBlock(3); },
         {"pause 20", sent({0xAA, 0x55, 0x23}), sent({0x04, 0xE0, 64}), "timeout"}},
        {"WriteBoardBlock of board 0",
         [&] { channel.WriteBoardBlock(0); },
         {"pause 20", sent({0xAA, 0x55, 0x22}), sent({0x01, 0xE0, 23}), sent({}), "pause 10"}},
        {"SetIoByte",
         [&] {
             // SetIoByte reads the block, sets byte 8 and writes all 64 bytes back, so the 7 read
             // at byte 2 reappears in the data report.
             reply(payloadOf({0, 0, 7}));  // the I/O block as read
             channel.SetIoByte(8, 1);
         },
         {"pause 10", sent({0xAA, 0x55, 0x24}), "pause 10", sent({0xAA, 0x55, 0x25}),
          sent({0, 0, 7, 0, 0, 0, 0, 0, 1}), "timeout"}},
    };
    for (const auto& c : cases) {
        log.clear();
        c.run();
        EXPECT_EQ(log.lines(), c.expected) << c.name;
    }
}

TEST_F(UsbChannelTest, ReadModifyWriteWithoutAReplyWritesNothing) {
    // A stale buffer full of another command's answer must never be written back.
    reply(payloadOf({0xEE, 0xEE, 0xEE}));
    // A whole reply of 0xEE bytes now sits in the buffer, with no further reply queued for the
    // composites below.
    channel.ReadRawData();
    struct Case {
        const char* name;
        std::function<void()> run;
    };
    const std::vector<Case> cases = {
        {"StoreConfig", [&] { channel.StoreConfig(); }},
        {"WriteDeviceType",
         [&] { channel.WriteDeviceType(deviceTypeBytes(DeviceFamily::MultiBoard)); }},
        {"SetIoByte", [&] { channel.SetIoByte(IoBlock::kBuzzer, 1); }},
        {"SetMappingEntry",
         [&] {
             channel.SetMappingEntry(2, {1, 1, 1, 1});
         }},
    };
    for (const auto& c : cases) {
        log.clear();
        c.run();
        // Every sent report is checked, so no write command may appear anywhere in a composite's
        // traffic.
        for (const Report& r : log.sentReports()) {
            EXPECT_NE(r[3], CMD_WRITE_REGISTER) << c.name;
            EXPECT_NE(r[3], CMD_WRITE_IO_BLOCK) << c.name;
            EXPECT_NE(r[3], CMD_WRITE_MEMORY) << c.name;
        }
    }
    // Loads keep the cache rather than take the stale bytes.
    ConfigRecord config;
    config.setViewDataRangeMax(1234);
    channel.setConfig(config);
    // LoadConfig with no reply keeps 1234 rather than decoding the 0xEE bytes.
    channel.LoadConfig();
    EXPECT_EQ(channel.config().viewDataRangeMax(), 1234);
    channel.ReadBoardBlock(0);
    // The board block keeps its default zero instead of 0xEE.
    EXPECT_EQ(channel.boardBlock().bytes[0], 0);

    // With replies the same commands write.
    log.clear();
    // One empty reply answers StoreConfig's read: five reports, the read's two and the write's
    // three.
    reply(Payload{});
    channel.StoreConfig();
    EXPECT_EQ(log.sentReports().back()[0], 0);
    EXPECT_EQ(log.sentReports().size(), 5u);
}

TEST_F(UsbChannelTest, WriteBoardArrayMaskSends32BytesPaddedTo64) {
    RegisterBytes mask{};
    mask.fill(1);
    // The caller's array is all ones across its 64 bytes.
    channel.WriteBoardArray(BoardArray::Mask, 0, mask);
    const auto reports = log.sentReports();
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[1][3], 32);
    // The length parameter is 32, and only data bytes 1..32 carry ones; 33..64 are zero padding,
    // not the caller's ones.
    for (std::size_t i = 1; i <= 64; ++i) EXPECT_EQ(reports[2][i], i <= 32 ? 1 : 0) << i;
}

TEST_F(UsbChannelTest, MappingTableRoundTripAndEntryUpdate) {
    // Four 64-byte reads cover the table; counting(64 * block) makes the byte at table offset n
    // hold n, e.g. offset 11 holds 11.
    for (int block = 0; block < 4; ++block) reply(counting(static_cast<std::uint8_t>(64 * block)));
    channel.SetMappingEntry(3, {1, 2, 0, 5});
    const auto lines = log.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "pause 20");
    const auto reports = log.sentReports();
    // 4 reads (2 reports each) then 4 writes (3 reports each).
    ASSERT_EQ(reports.size(), 8u + 12u);
    for (int block = 0; block < 4; ++block) {
        // Write k's parameter report sits at 8 + 3k + 1: high address byte 0, low byte 64k, length
        // 64; all four blocks are written back, not only the changed one.
        const Report& params = reports[8 + 3 * block + 1];
        EXPECT_EQ(params[1], 0);
        EXPECT_EQ(params[2], 64 * block);
        EXPECT_EQ(params[3], 64);
    }
    // Report 10 is the first write's data report, after the 8 read reports and that write's header
    // and parameters.
    const Report& firstData = reports[10];
    // Each entry takes four bytes, so 64 entries fill the 256-byte table; entry 3 starts at byte
    // 12.
    EXPECT_EQ(firstData[1 + 12], 1);  // entry 3 at bytes 12..15
    EXPECT_EQ(firstData[1 + 13], 2);
    EXPECT_EQ(firstData[1 + 14], 0);
    EXPECT_EQ(firstData[1 + 15], 5);
    EXPECT_EQ(firstData[1 + 11], 11);  // neighbours as read
    EXPECT_EQ(channel.mappingTable().entry(3), (MappingEntry{1, 2, 0, 5}));
}

TEST_F(UsbChannelTest, MappingEntryBeyondTheTableIsRefused) {
    // 64..255 would land in the per-board arrays after the table; 256 wraps to 0.
    channel.SetMappingEntry(64, {1, 1, 1, 1});
    channel.SetMappingEntry(255, {1, 1, 1, 1});
    EXPECT_TRUE(log.lines().empty());
    // SetMappingEntry(256) needs the whole table read first, so four empty replies are queued.
    for (int block = 0; block < 4; ++block) reply(Payload{});
    channel.SetMappingEntry(256, {1, 1, 1, 1});
    EXPECT_FALSE(log.lines().empty());
    EXPECT_EQ(channel.mappingTable().entry(0), (MappingEntry{1, 1, 1, 1}));
}

TEST_F(UsbChannelTest, PowerUpSequence) {
    for (int i = 0; i < 11; ++i) reply(Payload{});  // five read-modify-writes and the poll
    channel.PowerUpSequence();
    std::vector<std::string> writes;
    std::vector<std::string> pauses;
    const auto lines = log.lines();
    const auto reports = log.sentReports();
    // The I/O block data reports carry the one byte set by each step.
    std::vector<std::pair<int, int>> ioWrites;
    // Each I/O write header (0xAA at byte 1, 0x25 at byte 3) is followed by its data report; the
    // non-zero bytes are recorded as position and value, and an all-zero block as (-1, 0).
    for (std::size_t i = 0; i + 1 < reports.size(); ++i) {
        if (reports[i][3] == 0x25 && reports[i][1] == 0xAA) {
            const Report& d = reports[i + 1];
            for (int b = 1; b <= 64; ++b) {
                if (d[static_cast<std::size_t>(b)])
                    ioWrites.emplace_back(b - 1, d[static_cast<std::size_t>(b)]);
            }
            if (std::all_of(d.begin() + 1, d.end(), [](std::uint8_t v) { return v == 0; })) {
                ioWrites.emplace_back(-1, 0);
            }
        }
    }
    // The block reads as zeros, so each write shows only its own byte (or nothing for 0).
    EXPECT_EQ(ioWrites,
              (std::vector<std::pair<int, int>>{{-1, 0}, {8, 1}, {1, 1}, {9, 1}, {-1, 0}}));
    const std::vector<std::string> expectedPauses = {
        "pause 10", "pause 10", "pause 10", "pause 10", "pause 200", "pause 10", "pause 10",
        "pause 10", "pause 10", "pause 10", "pause 10", "pause 10",  "pause 200"};
    // Only the pause lines are compared here, in order: thirteen, two of them 200.
    for (const auto& l : lines) {
        if (l.rfind("pause", 0) == 0) pauses.push_back(l);
    }
    EXPECT_EQ(pauses, expectedPauses);
    bool polled = false;
    // The status poll must appear somewhere in the sequence; its position is not checked.
    for (const auto& r : reports) polled |= (r[1] == 0xAA && r[3] == 0x1C);
    EXPECT_TRUE(polled);
}

TEST_F(UsbChannelTest, ToggleConfigFlagWritesBitsThenStoresConfig) {
    reply(Payload{});
    channel.ToggleConfigFlag(CONFIG_LANGUAGE_ENGLISH);
    const auto reports = log.sentReports();
    // Six reports at least: WriteRegisterBits, then StoreConfig's read (two) and write (three).
    ASSERT_GE(reports.size(), 6u);
    EXPECT_EQ(reports[0][3], 0x40);
    EXPECT_EQ(reports[0][4], 249);
    EXPECT_EQ(reports[0][6], 0x40);  // value
    EXPECT_EQ(reports[0][7], 0x40);  // mask
    EXPECT_EQ(reports[1][3], 0x21);  // StoreConfig reads 249 ...
    EXPECT_EQ(reports[3][3], 0x20);  // ... and writes it back
    // The read answered all zeros, yet bit 0x40 is set in the stored register, so the flag comes
    // from the cache and not from the reply.
    EXPECT_EQ(reports[5][1] & 0x40, 0x40);
    EXPECT_TRUE(channel.config().english());
}

}  // namespace
}  // namespace veltra
