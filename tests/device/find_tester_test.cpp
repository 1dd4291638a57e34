// The device search: which device is kept open, and that every other is closed.

#include <gtest/gtest.h>

#include "device/usb_channel.h"
#include "tests/support/wire_log.h"

namespace veltra {
namespace {

using testing::FakeDevice;
using testing::testerDevice;

// Widens each byte of a null-terminated string into one UTF-16 unit by value, so the plain ASCII
// literals below can be assigned to the u16string fields of a FakeDevice's info.
std::u16string u16(const char* s) { return std::u16string(s, s + std::strlen(s)); }

// One search scenario: the devices in the order the transport lists them, the path that should
// stay open, and every path the transport should have seen opened, in order.
struct SearchCase {
    const char* name;
    std::vector<FakeDevice> devices;
    std::string expectedPath;  // empty: none found
    // Includes devices that were opened and then rejected, or whose open failed, so it shows the
    // search visits each device up to the first match and none after it.
    std::vector<std::string> expectedOpened;
};

// Takes the device by value, applies the change to that copy and returns it, so a testerDevice can
// be varied inline without a named variable.
FakeDevice with(FakeDevice d, const std::function<void(FakeDevice&)>& change) {
    change(d);
    return d;
}

TEST(FindTesterDevice, WalksDevicesInOrderAndKeepsOnlyTheFirstMatch) {
    const std::vector<SearchCase> cases = {
        {"two testers: the first wins", {testerDevice("a"), testerDevice("b")}, "a", {"a"}},
        {"wrong product string is skipped",
         {with(testerDevice("a"), [](FakeDevice& d) { d.info.product = u16("VarnholtLinkV3"); }),
          testerDevice("b")},
         "b",
         {"a", "b"}},
        {"wrong vendor and product IDs are skipped",
         {with(testerDevice("a"), [](FakeDevice& d) { d.info.vendorId = 0x04B5; }),
          with(testerDevice("b"), [](FakeDevice& d) { d.info.productId = 0xE007; }),
          testerDevice("c")},
         "c",
         {"a", "b", "c"}},
        {"manufacturer compared whole and case-sensitively",
         {with(testerDevice("a"),
               [](FakeDevice& d) { d.info.manufacturer = u16("WWW.VELTRA-INSTRUMENTS.EXAMPLE"); }),
          with(testerDevice("b"), [](FakeDevice& d) { d.info.manufacturer += u'x'; })},
         "",
         {"a", "b"}},
        {"a unit above 0xFF reads as '?' and cannot match a plain letter",
         {with(testerDevice("a"), [](FakeDevice& d) { d.info.product[0] = u'\u0156'; })},
         "",
         {"a"}},
        {"unopenable and unreadable devices are skipped",
         {with(testerDevice("a"), [](FakeDevice& d) { d.openable = false; }),
          with(testerDevice("b"), [](FakeDevice& d) { d.stringsReadable = false; }),
          with(testerDevice("c"), [](FakeDevice& d) { d.attributesReadable = false; }),
          testerDevice("d")},
         "d",
         {"a", "b", "c", "d"}},
        {"no devices", {}, "", {}},
    };
    // A fresh log, transport and pacer per case keep the handle count and opened-path list from
    // carrying over between scenarios.
    for (const auto& c : cases) {
        testing::WireLog log;
        testing::RecordingTransport transport(log);
        testing::RecordingPacer pacer(log);
        for (const auto& d : c.devices) transport.addDevice(d);
        CUSBChannel channel(transport, pacer);
        // Reconnect returns true when no tester was found: the "no devices" case expects true with
        // an empty path, and every case with a match expects false.
        const bool none = channel.Reconnect();
        EXPECT_EQ(none, c.expectedPath.empty()) << c.name;
        EXPECT_EQ(channel.devicePath(), c.expectedPath) << c.name;
        // One open handle after a match and none otherwise shows that every rejected device was
        // closed again, not only skipped.
        EXPECT_EQ(transport.openHandles(), c.expectedPath.empty() ? 0 : 1) << c.name;
        EXPECT_EQ(transport.openedPaths(), c.expectedOpened) << c.name;
    }
}

// Each UTF-16 unit becomes one byte: 'A' and 0xE9 pass through, 0x100 becomes '?', and the emoji
// is a surrogate pair of two units, so it gives two more '?', hence three in a row before 'z'.
TEST(FindTesterDevice, NarrowingTurnsWideUnitsIntoQuestionMarks) {
    EXPECT_EQ(narrowTo8Bit(u"A\u00E9\u0100\U0001F600z"), std::string("A\xE9???z"));
}

// A device refused for permission is recorded by path in lastSearch, while Reconnect still reports
// that nothing was found.
TEST(FindTesterDevice, ReportsNodesThatCouldNotBeOpenedForLackOfPermission) {
    testing::WireLog log;
    testing::RecordingTransport transport(log);
    testing::RecordingPacer pacer(log);
    transport.addDevice(with(testerDevice("/dev/hidraw3"), [](FakeDevice& d) {
        d.openable = false;
        d.failure = OpenStatus::PermissionDenied;
    }));
    CUSBChannel channel(transport, pacer);
    EXPECT_TRUE(channel.Reconnect());
    EXPECT_EQ(channel.lastSearch().permissionDenied, std::vector<std::string>{"/dev/hidraw3"});
}

// Both calls find the tester; a count of one afterwards shows the second Reconnect released the
// first handle instead of keeping both.
TEST(FindTesterDevice, ReconnectReplacesAndReleasesThePreviousHandle) {
    testing::WireLog log;
    testing::RecordingTransport transport(log);
    testing::RecordingPacer pacer(log);
    transport.addDevice(testerDevice("a"));
    CUSBChannel channel(transport, pacer);
    EXPECT_FALSE(channel.Reconnect());
    EXPECT_FALSE(channel.Reconnect());
    EXPECT_EQ(transport.openHandles(), 1);
}

}  // namespace
}  // namespace veltra
