// The start-up path both programs share: the simulated tester with its image
// file and lost replies, image errors that name the image, and the fallback to
// polling when device events cannot come from udev.

#include "sim/device_link.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "device/polling_device_events.h"
#include "device/usb_channel.h"
#include "tests/support/no_pause.h"

namespace veltra::sim {
namespace {

namespace fs = std::filesystem;

// The name combines the run's random seed with the test name, and any leftover directory of the
// same name is removed first.
struct TempDir {
    TempDir() {
        path = fs::temp_directory_path() /
               ("veltra-link-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempDir() { fs::remove_all(path); }
    fs::path path;
};

LinkOptions simulated(const std::string& kind) {
    LinkOptions options;
    options.simulate = parseSimulation(kind);
    return options;
}

TEST(DeviceLink, BuildsTheSimulatedTesterTheOptionsAskFor) {
    LinkOptions options = simulated("multi:3x2");
    // A drop percentage of 100 becomes a reply-drop probability of 1.0.
    options.simDropPercent = 100;
    DeviceLink::Failure failure;
    std::string message;
    const auto link = DeviceLink::open(options, failure, message);
    ASSERT_TRUE(link) << message;
    EXPECT_EQ(failure, DeviceLink::Failure::None);
    ASSERT_TRUE(link->bus());
    ASSERT_TRUE(link->tester());
    EXPECT_EQ(link->tester()->family(), DeviceFamily::MultiBoard);
    EXPECT_EQ(link->tester()->replyDropProbability(), 1.0);
    // The bus is the transport and the event source.
    EXPECT_EQ(&link->events(), static_cast<DeviceEventSource*>(link->bus()));
    // The simulated bus offers exactly one device, the tester built from the options.
    EXPECT_EQ(link->transport().enumerate().size(), 1u);
    EXPECT_EQ(link->notice(), "");
    // With no image file configured there is nothing to save, and the result is an empty string.
    EXPECT_EQ(link->finishImage(), "");
}

TEST(DeviceLink, AnImageThatCannotBeUsedIsNamed) {
    TempDir dir;
    const fs::path image = dir.path / "t.img";
    std::ofstream(image) << "not an image";
    LinkOptions options = simulated("single");
    options.simImage = image.string();
    DeviceLink::Failure failure;
    std::string message;
    EXPECT_FALSE(DeviceLink::open(options, failure, message));
    EXPECT_EQ(failure, DeviceLink::Failure::Image);
    // An rfind starting at position 0 checks that the message begins with "image <path>: ".
    EXPECT_EQ(message.rfind("image " + image.string() + ": ", 0), 0u) << message;
    // Named once, not again inside the reason.
    EXPECT_EQ(message.find(image.string(), 6 + image.string().size()), std::string::npos)
        << message;
}

TEST(DeviceLink, ImageMessagesNameTheImageNotItsTemporaryFile) {
    const struct {
        const char* reason;
        const char* message;
    } cases[] = {
        {"/d/t.img: not a simulated tester image (bad magic)",
         "image /d/t.img: not a simulated tester image (bad magic)"},
        {"cannot create /d/t.img.tmp: No such file or directory",
         "image /d/t.img: cannot create: No such file or directory"},
        {"cannot replace /d/t.img.tmp-4711 by /d/t.img: Permission denied",
         "image /d/t.img: cannot replace by: Permission denied"},
        {"image checksum mismatch (file damaged)",
         "image /d/t.img: image checksum mismatch (file damaged)"},
    };
    // The image path and its temporary variants, including a ".tmp-4711" suffix, are cut out of
    // the reason, leaving wording such as "cannot replace by".
    for (const auto& c : cases) EXPECT_EQ(imageMessage("/d/t.img", c.reason), c.message);
}

TEST(DeviceLink, AnImageThatCouldNotBeSavedIsReportedAtTheEnd) {
    TempDir dir;
    const fs::path folder = dir.path / "gone";
    fs::create_directories(folder);
    LinkOptions options = simulated("single");
    options.simImage = (folder / "t.img").string();
    DeviceLink::Failure failure;
    std::string message;
    auto link = DeviceLink::open(options, failure, message);
    ASSERT_TRUE(link) << message;
    // The folder exists at open time, so the image file is written then.
    EXPECT_TRUE(fs::exists(folder / "t.img"));

    fs::remove_all(folder);  // every later save fails
    testing::NoPause pacer;
    CUSBChannel channel(link->transport(), pacer);
    ASSERT_FALSE(channel.Reconnect());
    // The register edit through the channel changes the tester's state, which finishImage must
    // then try to write into the removed folder.
    ASSERT_TRUE(channel.EditRegister(kRegService, [](RegisterBytes& r) { r[39] ^= 0xFF; }));
    const std::string error = link->finishImage();
    EXPECT_EQ(error.rfind("image " + options.simImage + ": ", 0), 0u) << error;
    EXPECT_EQ(error.find(options.simImage, 6 + options.simImage.size()), std::string::npos)
        << error;

    // Once the file can be written again, the last try at the end saves it.
    fs::create_directories(folder);
    // finishImage tries again on each call, so once the folder is back it saves the file and
    // returns an empty string.
    EXPECT_EQ(link->finishImage(), "");
    EXPECT_TRUE(fs::exists(folder / "t.img"));
}

// A source whose fd is -1 is replaced by a PollingDeviceEvents with a valid descriptor and a
// notice that says it polls once a second.
TEST(DeviceLink, DeviceEventsFallBackToPollingWhenUdevCannotStart) {
    class Broken final : public DeviceEventSource {
    public:
        int fd() const override { return -1; }
        std::vector<DeviceEvent> drain() override { return {}; }
    };
    SimulatedBus bus;
    std::string notice;
    auto events = hotplugEvents(std::make_unique<Broken>(), bus, notice);
    ASSERT_TRUE(dynamic_cast<PollingDeviceEvents*>(events.get()));
    EXPECT_GE(events->fd(), 0);
    EXPECT_NE(notice.find("once a second"), std::string::npos) << notice;

    // A monitor that started is kept, and nothing is said.
    class Working final : public DeviceEventSource {
    public:
        int fd() const override { return 0; }
        std::vector<DeviceEvent> drain() override { return {}; }
    };
    std::string quiet;
    auto working = hotplugEvents(std::make_unique<Working>(), bus, quiet);
    // A source with a usable descriptor, even 0, is returned as it is and leaves the notice empty.
    EXPECT_TRUE(dynamic_cast<Working*>(working.get()));
    EXPECT_EQ(quiet, "");
}

}  // namespace
}  // namespace veltra::sim
