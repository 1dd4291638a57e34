// A load whose read gets no reply (a time-out, or a report cut short) asks it
// again; the bytes it would otherwise decode are the receive buffer's previous
// answer: another register, another board's array, or the board block cache of
// the board read before. A read that stays unanswered leaves that field of the
// head, and the fields read after it, as they were, sends nothing more, and the
// load says so.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <span>
#include <string>

#include "device/pacer.h"
#include "engine/head_loader.h"
#include "tests/support/no_pause.h"
#include "tests/support/scripted_transport.h"

namespace veltra {
namespace {

using testing::NoPause;
using testing::ScriptedTransport;

Payload valuesReply(std::uint16_t base) {
    Payload p{};
    ChannelValues values{};
    for (std::size_t ch = 0; ch < values.size(); ++ch)
        values[ch] = static_cast<std::uint16_t>(base + ch);
    encodeLe16Array(values, p);
    return p;
}

ChannelValues values(std::uint16_t base) { return decodeLe16Array(valuesReply(base)); }

ChannelBytes maskOf(std::uint8_t closedEvery) {
    ChannelBytes m{};
    for (std::size_t ch = 0; ch < m.size(); ++ch) m[ch] = ch % closedEvery == 0 ? 1 : 0;
    return m;
}

Payload maskReply(std::uint8_t closedEvery) {
    Payload p{};
    const ChannelBytes m = maskOf(closedEvery);
    std::copy(m.begin(), m.end(), p.begin());
    return p;
}

ChannelBytes reversedOrder() {
    ChannelBytes order{};
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint8_t>(31 - i);
    return order;
}

Payload orderReply() {
    Payload p{};
    const ChannelBytes order = reversedOrder();
    std::copy(order.begin(), order.end(), p.begin());
    p[32] = CustomOrder::kInForce;
    return p;
}

Payload blockReply(std::uint16_t viewMax, std::uint16_t viewMin, double thres) {
    BoardBlock block;
    block.setPearsonEnabled(true);
    block.setViewDataRangeMax(viewMax);
    block.setViewDataRangeMin(viewMin);
    block.setPearsonThres(thres);
    Payload p{};
    std::copy(block.bytes.begin(), block.bytes.end(), p.begin());
    return p;
}

// What a head held before the load.
BoardRecord previousHead() {
    BoardRecord h;
    h.REFERENCE = values(10);
    h.THRESHOLD_HIGH = values(20);
    h.THRESHOLD_LOW = values(30);
    h.MASK = maskOf(5);
    std::swap(h.order[3], h.order[4]);
    h.VIEWDATARANGE_MAX = 7000.0;
    h.VIEWDATARANGE_MIN = 70.0;
    h.PEARSONEN = 0;
    h.PEARSONTHRES = 0.5;
    return h;
}

enum class Field { Reference, High, Low, Mask, Order, Block };

// The fields in the order the multi-board load reads them.
constexpr Field kMultiBoardReads[] = {Field::Reference, Field::High,  Field::Low,
                                      Field::Mask,      Field::Order, Field::Block};
// The single-board load: registers 250, 251, 252, the order page, register 253.
constexpr Field kSingleBoardReads[] = {Field::Reference, Field::High, Field::Low, Field::Order,
                                       Field::Mask};

Payload replyFor(Field f) {
    switch (f) {
        case Field::Reference: return valuesReply(1000);
        case Field::High: return valuesReply(2000);
        case Field::Low: return valuesReply(500);
        case Field::Mask: return maskReply(3);
        case Field::Order: return orderReply();
        case Field::Block: return blockReply(40000, 300, 0.8);
    }
    return {};
}

// The head after a load whose reads from `firstKept` on (in the order
// `reads`) got no reply; without firstKept every read was answered.
void expectLoaded(const BoardRecord& head, std::span<const Field> reads,
                  std::optional<Field> firstKept, bool withBlock) {
    std::set<Field> kept;
    bool keeping = false;
    for (const Field f : reads) {
        keeping = keeping || f == firstKept;
        if (keeping) kept.insert(f);
    }
    const BoardRecord was = previousHead();
    EXPECT_EQ(head.REFERENCE, kept.count(Field::Reference) ? was.REFERENCE : values(1000));
    EXPECT_EQ(head.THRESHOLD_HIGH, kept.count(Field::High) ? was.THRESHOLD_HIGH : values(2000));
    EXPECT_EQ(head.THRESHOLD_LOW, kept.count(Field::Low) ? was.THRESHOLD_LOW : values(500));
    EXPECT_EQ(head.MASK, kept.count(Field::Mask) ? was.MASK : maskOf(3));
    EXPECT_EQ(head.order, kept.count(Field::Order) ? was.order : reversedOrder());
    if (!withBlock) return;
    const bool blockKept = kept.count(Field::Block) != 0;
    EXPECT_EQ(head.VIEWDATARANGE_MAX, blockKept ? was.VIEWDATARANGE_MAX : 40000.0);
    EXPECT_EQ(head.VIEWDATARANGE_MIN, blockKept ? was.VIEWDATARANGE_MIN : 300.0);
    EXPECT_EQ(head.PEARSONEN, blockKept ? was.PEARSONEN : 1);
    EXPECT_EQ(head.PEARSONTHRES, blockKept ? was.PEARSONTHRES : 0.8);
}

// Scripts the replies of one head's reads: `lost` gets `losses` lost replies
// first (then its reply, unless every attempt is lost: then nothing more).
void scriptHead(ScriptedTransport& transport, std::span<const Field> reads, Field lost,
                const ScriptedTransport::Answer& loss, int losses) {
    for (const Field f : reads) {
        if (f == lost) {
            for (int i = 0; i < losses; ++i) transport.script(loss);
            if (losses >= CUSBChannel::kIdentityAttempts) return;
        }
        transport.script(ScriptedTransport::whole(replyFor(f)));
    }
}

std::size_t headersSent(const ScriptedTransport& transport) {
    const std::vector<Report> sent = transport.sent();
    return static_cast<std::size_t>(std::count_if(
        sent.begin(), sent.end(), [](const Report& r) { return r[1] == 0xAA && r[2] == 0x55; }));
}

std::size_t indexOf(std::span<const Field> reads, Field f) {
    return static_cast<std::size_t>(std::find(reads.begin(), reads.end(), f) - reads.begin());
}

const char* fieldName(Field f) {
    switch (f) {
        case Field::Reference: return "REFERENCE";
        case Field::High: return "THRESHOLD_HIGH";
        case Field::Low: return "THRESHOLD_LOW";
        case Field::Mask: return "MASK";
        case Field::Order: return "order";
        case Field::Block: return "BoardBlock";
    }
    return "?";
}

// A lost read: nothing within the time-out, or a report cut short.
const ScriptedTransport::Answer kLosses[] = {ScriptedTransport::timeout(),
                                             ScriptedTransport::cutShort(valuesReply(4000), 40)};

class LoadWithoutReplyTest : public ::testing::Test {
protected:
    NoPause pacer;
};

// One lost reply, or all but the last attempt's: asked again, and the head
// loads whole. Every attempt lost: the load stops there and says so.
const int kLossCounts[] = {1, CUSBChannel::kIdentityAttempts - 1, CUSBChannel::kIdentityAttempts};

TEST_F(LoadWithoutReplyTest, SingleBoardHeadAsksALostReadAgain) {
    for (const ScriptedTransport::Answer& loss : kLosses) {
        for (const int losses : kLossCounts) {
            for (const Field lost : kSingleBoardReads) {
                SCOPED_TRACE(std::string(fieldName(lost)) + " lost " + std::to_string(losses) +
                             (loss.length ? " times, cut short" : " times, time-out"));
                ScriptedTransport transport;
                CUSBChannel channel(transport, pacer);
                ASSERT_FALSE(channel.Reconnect());
                ChannelState state;
                state.update(0, 0, [](BoardRecord& h) { h = previousHead(); });

                ConfigRecord config;
                config.setViewDataRangeMax(9000);
                Payload configReply{};
                std::copy(config.bytes.begin(), config.bytes.end(), configReply.begin());
                transport.script(ScriptedTransport::whole(configReply));
                scriptHead(transport, kSingleBoardReads, lost, loss, losses);
                transport.clearSent();
                const bool whole = losses < CUSBChannel::kIdentityAttempts;
                EXPECT_EQ(LoadSingleBoardHead(channel, state), whole);

                expectLoaded(state.snapshot(0, 0), kSingleBoardReads,
                             whole ? std::nullopt : std::optional(lost), false);
                EXPECT_EQ(state.snapshot(0, 0).VIEWDATARANGE_MAX, 9000.0);
                const std::size_t reads =
                    whole ? std::size(kSingleBoardReads) : indexOf(kSingleBoardReads, lost);
                // The settings read, each read once, and the lost one's retries.
                EXPECT_EQ(headersSent(transport), 1 + reads + static_cast<std::size_t>(losses));
            }
        }
    }
}

TEST_F(LoadWithoutReplyTest, ExpansionHeadAsksALostReadAgain) {
    for (const ScriptedTransport::Answer& loss : kLosses) {
        for (const int losses : kLossCounts) {
            for (const Field lost : kMultiBoardReads) {
                SCOPED_TRACE(std::string(fieldName(lost)) + " lost " + std::to_string(losses) +
                             (loss.length ? " times, cut short" : " times, time-out"));
                ScriptedTransport transport;
                CUSBChannel channel(transport, pacer);
                ASSERT_FALSE(channel.Reconnect());
                ConfigRecord config;
                config.setExpandBoardRow(1);
                config.setExpandBoardCol(2);
                channel.setConfig(config);
                ChannelState state;
                state.update(0, 1, [](BoardRecord& h) { h = previousHead(); });

                // Head (0, 0) first: its block is in the cache when head (0, 1) loads.
                for (const Field f : kMultiBoardReads) {
                    transport.script(ScriptedTransport::whole(
                        f == Field::Block ? blockReply(11111, 111, 0.1) : replyFor(f)));
                }
                ASSERT_EQ(LoadMultiBoardHead(channel, state, 0, 0), HeadLoad::Loaded);
                scriptHead(transport, kMultiBoardReads, lost, loss, losses);
                transport.clearSent();
                const bool whole = losses < CUSBChannel::kIdentityAttempts;
                EXPECT_EQ(LoadMultiBoardHead(channel, state, 0, 1),
                          whole ? HeadLoad::Loaded : HeadLoad::Unanswered);

                expectLoaded(state.snapshot(0, 1), kMultiBoardReads,
                             whole ? std::nullopt : std::optional(lost), true);
                const std::size_t reads =
                    whole ? std::size(kMultiBoardReads) : indexOf(kMultiBoardReads, lost);
                EXPECT_EQ(headersSent(transport), reads + static_cast<std::size_t>(losses));
            }
        }
    }
}

}  // namespace
}  // namespace veltra
