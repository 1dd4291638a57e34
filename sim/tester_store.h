#pragma once
// What a tester keeps across restarts and power cycles: registers 249..255 and the
// 64 KiB parameter memory. Memory addresses wrap at 64 KiB like the tester's
// 16-bit address counter.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "device/device_records.h"

namespace veltra::sim {

inline constexpr std::uint8_t kFirstRegister = 249;
inline constexpr std::size_t kRegisterCount = 7;  // 249..255
inline constexpr std::size_t kMemorySize = 65536;

struct TesterStore {
    std::array<RegisterBytes, kRegisterCount> registers{};
    std::vector<std::uint8_t> memory = std::vector<std::uint8_t>(kMemorySize, 0);

    static bool isRegister(std::uint8_t number) { return number >= kFirstRegister; }
    // Throws std::out_of_range for a number outside 249..255.
    RegisterBytes& reg(std::uint8_t number);
    const RegisterBytes& reg(std::uint8_t number) const;

    void write(std::uint16_t address, std::span<const std::uint8_t> bytes);
    void read(std::uint16_t address, std::span<std::uint8_t> out) const;

    bool operator==(const TesterStore&) const = default;
};

}  // namespace veltra::sim
