/*
 * Builds a tester's factory image: the config, single-board parameter, identity and service
 * registers, firmware information, and parameter memory for every board of the largest model.
 * Upper and lower thresholds are always the reference scaled by 12/10 and 8/10. singleBoard() and
 * multiBoard() both go through build(); multiBoard() first checks the grid size.
 */
#include "sim/tester_image.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

namespace veltra::sim {

namespace {

constexpr std::uint16_t kViewMax = 8000;
constexpr std::uint16_t kViewMin = 0;
constexpr std::uint16_t kPercentage = 20;
constexpr std::uint16_t kGap = 300;
constexpr double kPearsonThres = 0.9;

// Copies at most width bytes and zero-fills the rest of the field; text as long as the field (four
// characters in a width of 4) gets no terminating zero.
void putText(RegisterBytes& reg, std::size_t offset, const char* text, std::size_t width) {
    const std::size_t n = std::min(std::strlen(text), width);
    std::memcpy(reg.data() + offset, text, n);
    std::fill(reg.begin() + static_cast<std::ptrdiff_t>(offset + n),
              reg.begin() + static_cast<std::ptrdiff_t>(offset + width), 0);
}

std::array<std::uint16_t, kChannels> references(int board) {
    std::array<std::uint16_t, kChannels> values{};
    for (int c = 0; c < kChannels; ++c) values[c] = factoryReference(board, c);
    return values;
}

// Integer tenths, truncated: reference 3000 gives 3600 at 12 and 2400 at 8.
std::array<std::uint16_t, kChannels> scaled(const std::array<std::uint16_t, kChannels>& ref,
                                            unsigned tenths) {
    std::array<std::uint16_t, kChannels> out{};
    for (int c = 0; c < kChannels; ++c) out[c] = static_cast<std::uint16_t>(ref[c] * tenths / 10);
    return out;
}

RegisterBytes configRegister(int rows, int cols) {
    ConfigRecord config;
    config.setFlags(BUZZERENABLE | LEDENABLE | CONFIG_LANGUAGE_ENGLISH);
    config.setViewDataRangeMax(kViewMax);
    config.setViewDataRangeMin(kViewMin);
    config.setType(1);
    config.setPercentage(kPercentage);
    config.setAllowedThresHigh(kGap);
    config.setAllowedThresLow(kGap);
    config.setGuiOverd(0);
    // Rounded up to whole expansion boards: a 3 x 3 grid has 9 heads, (9 + 7) / 8 = 2 boards.
    config.setExpandBoardNum(
        static_cast<std::uint8_t>((rows * cols + kChannelGroups - 1) / kChannelGroups));
    for (int i = 0; i < kExpansionBoards; ++i) {
        config.setExpandBoardAddress(static_cast<std::size_t>(i), factoryExpansionAddress(i));
    }
    config.setExpandBoardCol(static_cast<std::uint8_t>(cols));
    config.setExpandBoardRow(static_cast<std::uint8_t>(rows));
    config.setPearsonThres(kPearsonThres);

    RegisterBytes reg{};
    std::copy(config.bytes.begin(), config.bytes.end(), reg.begin());
    // Calibration bytes of the firmware that the program must carry through.
    for (std::size_t i = ConfigRecord::kSize; i < reg.size(); ++i) {
        // The bytes after the record count up from 0xC0 to the end of the register.
        reg[i] = static_cast<std::uint8_t>(0xC0 + (i - ConfigRecord::kSize));
    }
    return reg;
}

BoardBlock boardBlock() {
    BoardBlock block;
    block.setPearsonEnabled(false);
    block.setViewDataRangeMax(kViewMax);
    block.setViewDataRangeMin(kViewMin);
    block.setType(1);
    block.setPercentage(kPercentage);
    block.setAllowedThresHigh(kGap);
    block.setAllowedThresLow(kGap);
    block.setPearsonThres(kPearsonThres);
    return block;
}

Payload firmwareInfo() {
    Payload info{};
    info[0] = 0x21;            // hardware 2.1
    putLe16(info, 1, 0x1304);  // firmware 1.3.0.4
    putLe16(info, 3, 2023);    // made 2023-09-14
    info[5] = 9;
    info[6] = 14;
    putLe16(info, 7, 0x0102);  // boot loader 0.1.0.2
    const char model[] = "VTS-SIM";
    // Copied without its terminating zero; the rest of the payload stays zero.
    std::memcpy(info.data() + 9, model, sizeof model - 1);
    return info;
}

TesterImage build(int rows, int cols, DeviceFamily family, int serial) {
    TesterImage image;
    image.rows = rows;
    image.cols = cols;
    image.firmware = firmwareInfo();
    for (int i = 0; i < kExpansionBoards; ++i) {
        image.expansionAddresses[static_cast<std::size_t>(i)] = factoryExpansionAddress(i);
    }

    TesterStore& store = image.store;
    store.reg(kRegConfig) = configRegister(rows, cols);

    // Single-board parameter registers; filled for both families so that switching
    // the family (recovery tool) finds usable values.
    const auto ref0 = references(0);
    encodeLe16Array(ref0, store.reg(kRegReference));
    encodeLe16Array(scaled(ref0, 12), store.reg(kRegThresholdHigh));
    encodeLe16Array(scaled(ref0, 8), store.reg(kRegThresholdLow));
    store.reg(kRegMask).fill(0);

    RegisterBytes& identity = store.reg(kRegIdentity);
    char serialText[33];
    // Only the last six decimal digits are kept and zero-padded: 1234567 gives 234567, and 42
    // gives 000042.
    std::snprintf(serialText, sizeof serialText, "VTSIM-2023-%06d", serial % 1000000);
    putText(identity, 0, serialText, 32);
    putText(identity, 32, "BRASTEL", 16);
    const auto type = deviceTypeBytes(family);
    // The device type follows the serial (bytes 0..31) and the maker text (bytes 32..47).
    std::copy(type.begin(), type.end(), identity.begin() + 48);

    RegisterBytes& service = store.reg(kRegService);
    putText(service, 0, "SVC1", 4);  // firmware bookkeeping, carried through by the program
    ServiceRecord record{service};
    record.setDelayCounterOn(false);
    record.setDelayCount(0);
    service = record.bytes;

    // Parameter memory: every board of the 8 x 8 model, so a larger layout chosen
    // later still finds sane values.
    const MappingTable mapping = MappingTable::defaultFor(rows, cols);
    store.write(0, mapping.bytes);
    const BoardBlock block = boardBlock();
    for (int n = 0; n < kMaxBoards; ++n) {
        const auto b = static_cast<std::uint8_t>(n);
        const auto ref = references(n);
        std::array<std::uint8_t, 64> bytes{};
        encodeLe16Array(ref, bytes);
        store.write(boardArrayAddress(BoardArray::Reference, b), bytes);
        encodeLe16Array(scaled(ref, 12), bytes);
        store.write(boardArrayAddress(BoardArray::ThresholdHigh, b), bytes);
        encodeLe16Array(scaled(ref, 8), bytes);
        store.write(boardArrayAddress(BoardArray::ThresholdLow, b), bytes);
        const std::array<std::uint8_t, 32> mask{};
        store.write(boardArrayAddress(BoardArray::Mask, b), mask);
        store.write(boardBlockAddress(b), block.bytes);
        CustomOrder order;
        // An identity order (position p holds p), with byte 32 marking it as not in force.
        for (std::size_t p = 0; p < 32; ++p) order.bytes[p] = static_cast<std::uint8_t>(p);
        order.bytes[32] = CustomOrder::kNotInForce;
        store.write(customOrderAddress(b), order.bytes);
    }
    return image;
}

}  // namespace

// Rises 40 per channel and 8 per board: board 2, channel 5 gives 3216, and board 63, channel 31
// gives 4744, below the 8000 view maximum.
std::uint16_t factoryReference(int board, int channel) {
    return static_cast<std::uint16_t>(3000 + 40 * channel + 8 * board);
}

std::uint8_t factoryExpansionAddress(int index) {
    // Board 0 answers at 0x70, the address the recovery switch gives it.
    return static_cast<std::uint8_t>(0x70 + 2 * (index & 7));
}

TesterImage TesterImage::singleBoard(int serial) {
    return build(1, 1, DeviceFamily::SingleBoard, serial);
}

TesterImage TesterImage::multiBoard(int rows, int cols, int serial) {
    // Both sides must be 1..kMaxGridSide; anything else throws before any image is built.
    if (rows < 1 || rows > kMaxGridSide || cols < 1 || cols > kMaxGridSide) {
        throw std::invalid_argument("rows and columns must be 1.." + std::to_string(kMaxGridSide) +
                                    ", got " + std::to_string(rows) + " x " + std::to_string(cols));
    }
    return build(rows, cols, DeviceFamily::MultiBoard, serial);
}

}  // namespace veltra::sim
