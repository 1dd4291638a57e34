// A load whose read gets no reply (a time-out, or a report cut short) leaves
// that field of the head as it was. The bytes it would otherwise decode are the
// receive buffer's previous answer: another register, another board's array,
// or the board block cache of the board read before.

#include <gtest/gtest.h>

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

// The head after a load that lost the read of `lost` and got the rest.
void expectLoaded(const BoardRecord& head, Field lost, bool withBlock) {
    const BoardRecord was = previousHead();
    EXPECT_EQ(head.REFERENCE, lost == Field::Reference ? was.REFERENCE : values(1000));
    EXPECT_EQ(head.THRESHOLD_HIGH, lost == Field::High ? was.THRESHOLD_HIGH : values(2000));
    EXPECT_EQ(head.THRESHOLD_LOW, lost == Field::Low ? was.THRESHOLD_LOW : values(500));
    EXPECT_EQ(head.MASK, lost == Field::Mask ? was.MASK : maskOf(3));
    EXPECT_EQ(head.order, lost == Field::Order ? was.order : reversedOrder());
    if (!withBlock) return;
    const bool blockLost = lost == Field::Block;
    EXPECT_EQ(head.VIEWDATARANGE_MAX, blockLost ? was.VIEWDATARANGE_MAX : 40000.0);
    EXPECT_EQ(head.VIEWDATARANGE_MIN, blockLost ? was.VIEWDATARANGE_MIN : 300.0);
    EXPECT_EQ(head.PEARSONEN, blockLost ? was.PEARSONEN : 1);
    EXPECT_EQ(head.PEARSONTHRES, blockLost ? was.PEARSONTHRES : 0.8);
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

TEST_F(LoadWithoutReplyTest, SingleBoardHeadKeepsTheFieldWhoseReadGotNoReply) {
    for (const ScriptedTransport::Answer& loss : kLosses) {
        for (const Field lost : kSingleBoardReads) {
            SCOPED_TRACE(std::string(fieldName(lost)) +
                         (loss.length ? ", cut short" : ", time-out"));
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
            for (const Field f : kSingleBoardReads) {
                transport.script(f == lost ? loss : ScriptedTransport::whole(replyFor(f)));
            }
            LoadSingleBoardHead(channel, state);

            expectLoaded(state.snapshot(0, 0), lost, false);
            EXPECT_EQ(state.snapshot(0, 0).VIEWDATARANGE_MAX, 9000.0);
        }
    }
}

TEST_F(LoadWithoutReplyTest, ExpansionHeadKeepsTheFieldWhoseReadGotNoReply) {
    for (const ScriptedTransport::Answer& loss : kLosses) {
        for (const Field lost : kMultiBoardReads) {
            SCOPED_TRACE(std::string(fieldName(lost)) +
                         (loss.length ? ", cut short" : ", time-out"));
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
            ASSERT_TRUE(LoadMultiBoardHead(channel, state, 0, 0));
            for (const Field f : kMultiBoardReads) {
                transport.script(f == lost ? loss : ScriptedTransport::whole(replyFor(f)));
            }
            ASSERT_TRUE(LoadMultiBoardHead(channel, state, 0, 1));

            expectLoaded(state.snapshot(0, 1), lost, true);
        }
    }
}

}  // namespace
}  // namespace veltra
