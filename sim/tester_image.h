#pragma once
// Factory images: what a new tester of either family holds when it leaves the
// factory, plus the hardware facts that no command can change (firmware
// information, the bus addresses jumpered on the expansion boards, the layout the
// fixture was built for). A fresh image passes: the panels' baselines equal the
// stored references, well inside the stored limits.

#include <array>
#include <cstdint>

#include "device/hid_transport.h"
#include "sim/tester_store.h"

namespace veltra::sim {

inline constexpr int kExpansionBoards = 8;
inline constexpr int kChannelGroups = 8;
inline constexpr int kMaxBoards = kExpansionBoards * kChannelGroups;  // 64 heads
inline constexpr int kMaxGridSide = 8;

struct TesterImage {
    TesterStore store;
    Payload firmware{};  // the ReadFirmwareInfo reply
    std::array<std::uint8_t, kExpansionBoards> expansionAddresses{};
    int rows = 1;
    int cols = 1;

    static TesterImage singleBoard(int serial = 1);
    // rows and cols 1..8; throws std::invalid_argument otherwise.
    static TesterImage multiBoard(int rows, int cols, int serial = 1);
};

// Factory reference of one channel of board n (the single-board family uses
// board 0): a slope across the channels, so a good panel correlates strongly.
std::uint16_t factoryReference(int board, int channel);

// The bus address jumpered on expansion board i: 0x70 for board 0, then every
// second address.
std::uint8_t factoryExpansionAddress(int index);

}  // namespace veltra::sim
