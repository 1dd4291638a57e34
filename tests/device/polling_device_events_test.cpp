// Device events by looking at the device list, for when udev cannot start.

#include "device/polling_device_events.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <filesystem>
#include <fstream>
#include <mutex>

namespace veltra {
namespace {

// A device list the test edits; nothing opens.
class ListTransport final : public HidTransport {
public:
    void set(std::vector<std::string> paths) {
        std::lock_guard lock(mutex_);
        paths_ = std::move(paths);
    }
    std::vector<HidDeviceInfo> enumerate() override {
        std::lock_guard lock(mutex_);
        std::vector<HidDeviceInfo> list;
        for (const std::string& path : paths_) list.push_back({path, 0x04B4, 0xE006, u"", u""});
        return list;
    }
    std::unique_ptr<HidHandle> open(const std::string&, OpenStatus& status) override {
        status = OpenStatus::NotFound;
        return nullptr;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> paths_;
};

std::vector<std::string> described(const std::vector<DeviceEvent>& events) {
    std::vector<std::string> out;
    for (const DeviceEvent& e : events) {
        out.push_back((e.kind == DeviceEvent::Kind::Arrival ? "+" : "-") + e.node);
    }
    return out;
}

TEST(PollingDeviceEvents, ReportsWhatCameAndWentSinceTheLastLook) {
    ListTransport list;
    list.set({"a", "b"});
    PollingDeviceEvents events(list);
    EXPECT_EQ(described(events.drain()), std::vector<std::string>{});  // present before: no event

    list.set({"b", "c", "d"});
    EXPECT_EQ(described(events.drain()), (std::vector<std::string>{"-a", "+c", "+d"}));
    EXPECT_EQ(described(events.drain()), std::vector<std::string>{});
    list.set({});
    EXPECT_EQ(described(events.drain()), (std::vector<std::string>{"-b", "-c", "-d"}));
}

TEST(PollingDeviceEvents, ItsDescriptorWakesAWaitingLoop) {
    ListTransport list;
    PollingDeviceEvents events(list, std::chrono::milliseconds(10));
    ASSERT_GE(events.fd(), 0);
    list.set({"x"});
    pollfd p{events.fd(), POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 5000), 1);
    EXPECT_EQ(described(events.drain()), std::vector<std::string>{"+x"});
}

// A tester that restarts between two looks comes back at the same node: the
// node's inode tells the new device from the old one.
TEST(PollingDeviceEvents, ANodeMadeAnewBetweenTwoLooksIsRemovalThenArrival) {
    const std::filesystem::path node =
        std::filesystem::temp_directory_path() /
        ("veltra-poll-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    std::ofstream(node) << "old";
    ListTransport list;
    list.set({node.string()});
    PollingDeviceEvents events(list);
    EXPECT_EQ(described(events.drain()), std::vector<std::string>{});

    // Keep the old inode alive while the new file is made, so it cannot be reused.
    const std::filesystem::path kept = node.string() + ".old";
    std::filesystem::rename(node, kept);
    std::ofstream(node) << "new";
    EXPECT_EQ(described(events.drain()),
              (std::vector<std::string>{"-" + node.string(), "+" + node.string()}));
    std::filesystem::remove(node);
    std::filesystem::remove(kept);
}

}  // namespace
}  // namespace veltra
