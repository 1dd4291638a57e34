#pragma once
// What a simulated tester holds, decoded as the program decodes it: its
// settings register and its mapping table.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "device/device_records.h"
#include "sim/simulated_tester.h"

namespace veltra::testing {

inline ConfigRecord configOf(const sim::SimulatedTester& tester) {
    ConfigRecord config;
    const RegisterBytes reg = tester.registerBytes(kRegConfig);
    std::copy_n(reg.begin(), ConfigRecord::kSize, config.bytes.begin());
    return config;
}

inline MappingTable mappingOf(const sim::SimulatedTester& tester) {
    MappingTable table;
    const std::vector<std::uint8_t> bytes = tester.memory(0, kMappingTableSize);
    std::copy(bytes.begin(), bytes.end(), table.bytes.begin());
    return table;
}

}  // namespace veltra::testing
