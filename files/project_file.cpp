#include "files/project_file.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "device/command_transfers.h"
#include "files/ini_file.h"
#include "files/leading_integer.h"
#include "files/profile_values.h"

namespace veltra::files {

namespace {

using Status = ProjectResult::Status;

constexpr const char* kGlobal = "GLOBALPARAMETER";
constexpr const char* kParameter = "PARAMETER";
constexpr const char* kExpand = "EXPANDBOARD";
constexpr const char* kBridge = "BRIDGEBOARD_PARA";

std::string boardSection(int n) {
    char name[32];
    std::snprintf(name, sizeof name, "EXPANDBOARD_%02d_PARA", n);
    return name;
}

std::string boardName(int n) { return "board " + std::to_string(n); }

ProjectResult failed(Status status, std::string detail) {
    ProjectResult result;
    result.status = status;
    result.detail = std::move(detail);
    return result;
}

ProjectResult noAnswer(std::string what) { return failed(Status::NoAnswer, std::move(what)); }

struct ArrayKey {
    BoardArray array;
    const char* key;
    std::uint8_t reg;  // the single-board family's register
};
constexpr ArrayKey kArrays[] = {
    {BoardArray::Reference, "REFERENCE", kRegReference},
    {BoardArray::ThresholdHigh, "THRESHOLD_HIGH", kRegThresholdHigh},
    {BoardArray::ThresholdLow, "THRESHOLD_LOW", kRegThresholdLow},
    {BoardArray::Mask, "MASK", kRegMask},
};

// An array's text from its bytes as the tester holds them: 32 values of 16
// bits, or 32 bytes for the mask.
std::string arrayText(BoardArray array, const RegisterBytes& bytes) {
    if (array == BoardArray::Mask) return listText(std::span(bytes).first(kChannels));
    const auto values = decodeLe16Array(bytes);
    return listText(std::span<const std::uint16_t>(values));
}

// Fills the first pieces of a list into the array's bytes; pieces past the
// 32nd are ignored.
void fillArray(BoardArray array, const std::vector<std::int32_t>& pieces, RegisterBytes& bytes) {
    const std::size_t count = std::min<std::size_t>(pieces.size(), kChannels);
    for (std::size_t i = 0; i < count; ++i) {
        const auto value = static_cast<std::uint32_t>(pieces[i]);
        if (array == BoardArray::Mask) {
            bytes[i] = static_cast<std::uint8_t>(value & 0xFFu);
        } else {
            putLe16(bytes, 2 * i, static_cast<std::uint16_t>(value & 0xFFFFu));
        }
    }
}

const char* flagText(bool on) { return on ? "1" : "0"; }

void putGlobals(IniFile& ini, const std::string& type, int guiRow, int guiCol,
                const ConfigRecord& c) {
    ini.set(kGlobal, "DEVICETYPE", type);
    ini.set(kGlobal, "GUIROW", numberText(guiRow));
    ini.set(kGlobal, "GUICOL", numberText(guiCol));
    ini.set(kGlobal, "GUIOVERD", numberText(c.guiOverd()));
    ini.set(kGlobal, "BUZZERENABLE", flagText(c.flag(BUZZERENABLE)));
    ini.set(kGlobal, "BUZZERINVERT", flagText(c.flag(BUZZERINVERT)));
    ini.set(kGlobal, "LEDENABLE", flagText(c.flag(LEDENABLE)));
    ini.set(kGlobal, "LEDINVERT", flagText(c.flag(LEDINVERT)));

    ini.set(kParameter, "ALLOWEDTHRES_HIGH", numberText(c.allowedThresHigh()));
    ini.set(kParameter, "ALLOWEDTHRES_LOW", numberText(c.allowedThresLow()));
    ini.set(kParameter, "VIEWDATARANGE_MAX", numberText(c.viewDataRangeMax()));
    ini.set(kParameter, "VIEWDATARANGE_MIN", numberText(c.viewDataRangeMin()));
    ini.set(kParameter, "PERCENTAGE", numberText(c.percentage()));
    ini.set(kParameter, "TYPE", numberText(c.type()));

    ini.set(kExpand, "EXPANDBOARDNUM", numberText(c.expandBoardNum()));
    std::array<std::uint8_t, 8> addresses{};
    for (std::size_t i = 0; i < addresses.size(); ++i) addresses[i] = c.expandBoardAddress(i);
    ini.set(kExpand, "EXPANDBOARDADDRESS", listText(std::span<const std::uint8_t>(addresses)));
    ini.set(kExpand, "EXPANDBOARDCOL", numberText(c.expandBoardCol()));
    ini.set(kExpand, "EXPANDBOARDROW", numberText(c.expandBoardRow()));
}

// Boards in use, cut to what the tester holds.
int boardCount(int rows, int cols, ProjectResult& result) {
    const long asked = std::max(0L, static_cast<long>(rows) * cols);
    result.boardsAsked = static_cast<int>(std::min<long>(asked, 1L << 20));
    return static_cast<int>(std::min<long>(asked, kMaxProjectBoards));
}

std::optional<std::string> saveSingleBoard(CUSBChannel& channel, const ConfigRecord& config,
                                           IniFile& ini) {
    for (const ArrayKey& a : kArrays) {
        const std::optional<RegisterBytes> bytes = ReadRegisterCommand(channel, a.reg);
        if (!bytes) return "register " + std::to_string(a.reg);
        ini.set(kBridge, a.key, arrayText(a.array, *bytes));
    }
    ini.set(kBridge, "PEARSONTHRES", realText(config.pearsonThres()));
    ini.set(kBridge, "PEARSONEN", flagText(config.flag(CONFIG_PEARSONEN)));
    return std::nullopt;
}

std::optional<std::string> saveBoard(CUSBChannel& channel, const MappingTable& mapping, int n,
                                     IniFile& ini) {
    const std::string section = boardSection(n);
    const auto board = static_cast<std::uint8_t>(n);
    const MappingEntry entry = mapping.entry(board);
    ini.set(section, "COL", numberText(entry.COL));
    ini.set(section, "ROW", numberText(entry.ROW));
    ini.set(section, "ADDRESS", numberText(entry.ADDRESS));
    ini.set(section, "CHANNEL", numberText(entry.CHANNEL));
    const std::optional<BoardBlock> block = TryReadBoardBlock(channel, board);
    if (!block) return boardName(n) + " settings block";
    for (const ArrayKey& a : kArrays) {
        const std::optional<RegisterBytes> bytes = TryReadBoardArray(channel, a.array, board);
        if (!bytes) return boardName(n) + " " + a.key;
        ini.set(section, a.key, arrayText(a.array, *bytes));
    }
    ini.set(section, "PEARSONTHRES", realText(block->pearsonThres()));
    ini.set(section, "PEARSONEN", flagText(block->pearsonEnabled()));
    return std::nullopt;
}

}  // namespace

ProjectResult SaveProjectFile(CUSBChannel& channel, int guiRow, int guiCol,
                              const std::filesystem::path& path, WorkProgress& progress) {
    // The file is read first: keys this save does not write stay in it.
    IniFile::Load loaded = IniFile::load(path);
    if (!loaded.error.empty()) return failed(Status::FileUnreadable, loaded.error);
    IniFile& ini = loaded.file;

    IdentityRecord identity;
    if (!channel.ReadIdentity(identity)) return noAnswer("device type, register 254");
    ProjectResult result;
    result.deviceType = identity.deviceType();
    const DeviceFamily family = familyOf(result.deviceType);

    const ConfigRecord config = channel.config();
    putGlobals(ini, result.deviceType, guiRow, guiCol, config);

    if (family == DeviceFamily::SingleBoard) {
        if (auto unanswered = saveSingleBoard(channel, config, ini)) return noAnswer(*unanswered);
    } else if (family == DeviceFamily::MultiBoard) {
        const int count = boardCount(guiRow, guiCol, result);
        const MappingTable mapping = channel.mappingTable();
        progress.progressRange(count);
        for (int n = 0; n < count; ++n) {
            if (progress.stopRequested()) return failed(Status::Stopped, {});
            if (auto unanswered = saveBoard(channel, mapping, n, ini)) return noAnswer(*unanswered);
            ++result.boards;
            progress.progressStep();
        }
    }

    const std::string error = ini.save(path);
    if (!error.empty()) return failed(Status::FileUnwritable, error);
    return result;
}

namespace {

// Writes one list into a single-board register. A full list is written as it
// stands; a shorter one over the register as read just before. The mask
// register is always read first: its bytes past the 32 channels are not ours.
std::optional<std::string> loadRegister(CUSBChannel& channel, const ArrayKey& a,
                                        const std::vector<std::int32_t>& pieces) {
    if (pieces.empty()) return std::nullopt;
    if (pieces.size() >= kChannels && a.array != BoardArray::Mask) {
        RegisterBytes bytes{};
        fillArray(a.array, pieces, bytes);
        WriteRegisterCommand(channel, a.reg, bytes);
        return std::nullopt;
    }
    const bool written = channel.EditRegister(
        a.reg, [&](RegisterBytes& bytes) { fillArray(a.array, pieces, bytes); });
    if (!written) return "register " + std::to_string(a.reg);
    return std::nullopt;
}

std::optional<std::string> loadBoardArray(CUSBChannel& channel, const ArrayKey& a, int n,
                                          const std::vector<std::int32_t>& pieces) {
    if (pieces.empty()) return std::nullopt;
    const auto board = static_cast<std::uint8_t>(n);
    RegisterBytes bytes{};
    if (pieces.size() < kChannels) {
        const std::optional<RegisterBytes> held = TryReadBoardArray(channel, a.array, board);
        if (!held) return boardName(n) + " " + a.key;
        bytes = *held;
    }
    fillArray(a.array, pieces, bytes);
    channel.WriteBoardArray(a.array, board, bytes);
    return std::nullopt;
}

std::optional<std::string> loadBoard(CUSBChannel& channel, const IniFile& ini, int n) {
    const std::string section = boardSection(n);
    MappingEntry entry;
    entry.COL = readByte(ini.get(section, "COL"));
    entry.ROW = readByte(ini.get(section, "ROW"));
    entry.ADDRESS = readByte(ini.get(section, "ADDRESS"));
    entry.CHANNEL = readByte(ini.get(section, "CHANNEL"));
    if (!channel.SetMappingEntry(n, entry)) return boardName(n) + " mapping table";

    const auto board = static_cast<std::uint8_t>(n);
    std::optional<BoardBlock> block = TryReadBoardBlock(channel, board);
    if (!block) return boardName(n) + " settings block";
    for (const ArrayKey& a : kArrays) {
        if (auto unanswered = loadBoardArray(channel, a, n, readList(ini.get(section, a.key)))) {
            return unanswered;
        }
    }
    block->setPearsonThres(readReal(ini.get(section, "PEARSONTHRES")));
    block->setPearsonEnabled(readFlag(ini.get(section, "PEARSONEN")));
    WriteBoardBlockCommand(channel, board, *block);
    return std::nullopt;
}

void takeGlobals(const IniFile& ini, ConfigRecord& c) {
    c.setGuiOverd(readByte(ini.get(kGlobal, "GUIOVERD")));
    c.setFlag(BUZZERENABLE, readFlag(ini.get(kGlobal, "BUZZERENABLE")));
    c.setFlag(BUZZERINVERT, readFlag(ini.get(kGlobal, "BUZZERINVERT")));
    c.setFlag(LEDENABLE, readFlag(ini.get(kGlobal, "LEDENABLE")));
    c.setFlag(LEDINVERT, readFlag(ini.get(kGlobal, "LEDINVERT")));
}

void takeParameters(const IniFile& ini, ConfigRecord& c) {
    c.setAllowedThresHigh(readWord(ini.get(kParameter, "ALLOWEDTHRES_HIGH")));
    c.setAllowedThresLow(readWord(ini.get(kParameter, "ALLOWEDTHRES_LOW")));
    c.setViewDataRangeMax(readWord(ini.get(kParameter, "VIEWDATARANGE_MAX")));
    c.setViewDataRangeMin(readWord(ini.get(kParameter, "VIEWDATARANGE_MIN")));
    c.setPercentage(readWord(ini.get(kParameter, "PERCENTAGE")));
    c.setType(readByte(ini.get(kParameter, "TYPE")));

    c.setExpandBoardNum(readByte(ini.get(kExpand, "EXPANDBOARDNUM")));
    const std::vector<std::int32_t> addresses = readList(ini.get(kExpand, "EXPANDBOARDADDRESS"));
    for (std::size_t i = 0; i < std::min<std::size_t>(addresses.size(), 8); ++i) {
        c.setExpandBoardAddress(i, static_cast<std::uint8_t>(addresses[i] & 0xFF));
    }
    c.setExpandBoardCol(readByte(ini.get(kExpand, "EXPANDBOARDCOL")));
    c.setExpandBoardRow(readByte(ini.get(kExpand, "EXPANDBOARDROW")));
}

ProjectResult loadInto(CUSBChannel& channel, ChannelState& state, const IniFile& ini,
                       WorkProgress& progress) {
    IdentityRecord identity;
    if (!channel.ReadIdentity(identity)) return noAnswer("device type, register 254");
    ProjectResult result;
    result.deviceType = identity.deviceType();
    // Whole text, case and all: a file of the other family never reaches the tester.
    if (ini.get(kGlobal, "DEVICETYPE") != result.deviceType) {
        return failed(Status::TypeMismatch, result.deviceType);
    }

    state.GUIROW.store(leadingInteger(ini.get(kGlobal, "GUIROW")));
    state.GUICOL.store(leadingInteger(ini.get(kGlobal, "GUICOL")));

    if (!channel.EditConfig([&](ConfigRecord& c) { takeGlobals(ini, c); })) {
        return noAnswer("settings, register 249");
    }
    if (!channel.EditConfig([&](ConfigRecord& c) { takeParameters(ini, c); })) {
        return noAnswer("settings, register 249");
    }

    const DeviceFamily family = familyOf(result.deviceType);
    if (family == DeviceFamily::SingleBoard) {
        for (const ArrayKey& a : kArrays) {
            if (auto unanswered = loadRegister(channel, a, readList(ini.get(kBridge, a.key)))) {
                return noAnswer(*unanswered);
            }
        }
        const bool stored = channel.EditConfig([&](ConfigRecord& c) {
            c.setPearsonThres(readReal(ini.get(kBridge, "PEARSONTHRES")));
            c.setFlag(CONFIG_PEARSONEN, readFlag(ini.get(kBridge, "PEARSONEN")));
        });
        if (!stored) return noAnswer("settings, register 249");
    } else if (family == DeviceFamily::MultiBoard) {
        const ConfigRecord config = channel.config();
        const int count = boardCount(config.expandBoardRow(), config.expandBoardCol(), result);
        progress.progressRange(count);
        for (int n = 0; n < count; ++n) {
            if (progress.stopRequested()) return failed(Status::Stopped, {});
            if (auto unanswered = loadBoard(channel, ini, n)) return noAnswer(*unanswered);
            ++result.boards;
            progress.progressStep();
        }
    }
    return result;
}

}  // namespace

ProjectResult LoadProjectFile(CUSBChannel& channel, ChannelState& state,
                              const std::filesystem::path& path, WorkProgress& progress) {
    IniFile::Load loaded = IniFile::load(path);
    if (!loaded.error.empty()) return failed(Status::FileUnreadable, loaded.error);
    if (!loaded.existed) return failed(Status::FileUnreadable, "No such file or directory");

    // Without the restart that ends a completed load, the program keeps the
    // layout of its connection.
    const int rows = state.GUIROW.load();
    const int cols = state.GUICOL.load();
    ProjectResult result = loadInto(channel, state, loaded.file, progress);
    if (!result.done()) {
        state.GUIROW.store(rows);
        state.GUICOL.store(cols);
    }
    return result;
}

void FinishProjectLoad(CUSBChannel& channel) { RestartDeviceCommand(channel); }

}  // namespace veltra::files
