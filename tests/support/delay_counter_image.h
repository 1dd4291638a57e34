#pragma once
// A tester image with its delay counter set, so that the fixture's trigger
// input decides when the outputs are driven (and when a test record is taken).

#include <cstdint>

#include "device/device_records.h"
#include "sim/tester_image.h"

namespace veltra::testing {

inline sim::TesterImage withDelayCounter(sim::TesterImage image, bool on = true,
                                         std::uint8_t count = 0) {
    ServiceRecord service{image.store.reg(kRegService)};
    service.setDelayCounterOn(on);
    service.setDelayCount(count);
    image.store.reg(kRegService) = service.bytes;
    return image;
}

}  // namespace veltra::testing
