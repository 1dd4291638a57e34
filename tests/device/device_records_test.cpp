#include <gtest/gtest.h>

#include "device_records.h"

namespace veltra {
namespace {

TEST(DeviceRecords, PlaceholderBuilds) {
    ConfigRecord c;
    c.setViewDataRangeMax(65535);
    EXPECT_EQ(c.viewDataRangeMax(), 65535);
}

}  // namespace
}  // namespace veltra
