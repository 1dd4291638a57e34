/*
 * Saves and loads the project INI file between the tester and disk. Saving reads the identity, the
 * config record and either the single-board registers or every board of the multi-board layout,
 * sets them into the loaded file, and then saves it once. Loading checks DEVICETYPE against the
 * tester, writes the config record in two edits, then the single-board registers or each board's
 * mapping, arrays and block. Along the way, LoadTrail records in the ProjectResult which sections
 * reached the tester whole and which keys reached it in part. FinishProjectLoad then restarts the
 * tester, and LoadWrittenText and MissingSectionsText turn those records into text for the
 * operator.
 */
#include "files/project_file.h"

#include <algorithm>
#include <cstdio>
#include <functional>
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

// Board 4 gives "EXPANDBOARD_04_PARA"; boardOf reverses this and accepts exactly this form.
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
// The order of this table is the order arrays are saved and loaded, and so the order in which keys
// are recorded in a partly loaded section.
constexpr ArrayKey kArrays[] = {
    {BoardArray::Reference, "REFERENCE", kRegReference},
    {BoardArray::ThresholdHigh, "THRESHOLD_HIGH", kRegThresholdHigh},
    {BoardArray::ThresholdLow, "THRESHOLD_LOW", kRegThresholdLow},
    {BoardArray::Mask, "MASK", kRegMask},
};

// An array's text from its bytes as the tester holds them: 32 values of 16
// bits, or 32 bytes for the mask.
std::string arrayText(BoardArray array, const RegisterBytes& bytes) {
    // Only the first kChannels bytes are listed for the mask; the register may hold more.
    if (array == BoardArray::Mask) return listText(std::span(bytes).first(kChannels));
    const auto values = decodeLe16Array(bytes);
    return listText(std::span<const std::uint16_t>(values));
}

// Fills the first pieces of a list into the array's bytes; pieces past the
// 32nd are ignored.
void fillArray(BoardArray array, const std::vector<std::int32_t>& pieces, RegisterBytes& bytes) {
    // With fewer pieces, the bytes past them keep what the caller put there. Values keep their low
    // bits, so -1 becomes 0xFF in the mask and 0xFFFF elsewhere.
    const std::size_t count = std::min<std::size_t>(pieces.size(), kChannels);
    for (std::size_t i = 0; i < count; ++i) {
        const auto value = static_cast<std::uint32_t>(pieces[i]);
        if (array == BoardArray::Mask) {
            bytes[i] = static_cast<std::uint8_t>(value & 0xFFu);
        } else {
            // Channel i takes bytes 2i and 2i+1: channel 3 is at bytes 6 and 7.
            putLe16(bytes, 2 * i, static_cast<std::uint16_t>(value & 0xFFFFu));
        }
    }
}

const char* flagText(bool on) { return on ? "1" : "0"; }

// Every key of GLOBALPARAMETER, PARAMETER and EXPANDBOARD is set on each save; the eight
// expand-board addresses go as one comma list.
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
    // 3 x 4 gives 12 and -2 x 5 gives 0. boardsAsked keeps the request, cut to 1 << 20 so it fits
    // an int, while the returned count is cut to kMaxProjectBoards.
    const long asked = std::max(0L, static_cast<long>(rows) * cols);
    result.boardsAsked = static_cast<int>(std::min<long>(asked, 1L << 20));
    return static_cast<int>(std::min<long>(asked, kMaxProjectBoards));
}

// Returns the register of the first unanswered read, or nothing. Keys set before a failure stay
// only in memory, because the caller then returns without saving.
std::optional<std::string> saveSingleBoard(CUSBChannel& channel, const ConfigRecord& config,
                                           IniFile& ini) {
    for (const ArrayKey& a : kArrays) {
        const std::optional<RegisterBytes> bytes = ReadRegisterCommand(channel, a.reg);
        if (!bytes) return "register " + std::to_string(a.reg);
        ini.set(kBridge, a.key, arrayText(a.array, *bytes));
    }
    // The Pearson values of the single-board family come from the config record, not from a
    // register.
    ini.set(kBridge, "PEARSONTHRES", realText(config.pearsonThres()));
    ini.set(kBridge, "PEARSONEN", flagText(config.flag(CONFIG_PEARSONEN)));
    return std::nullopt;
}

std::optional<std::string> saveBoard(CUSBChannel& channel, const MappingTable& mapping, int n,
                                     IniFile& ini) {
    const std::string section = boardSection(n);
    const auto board = static_cast<std::uint8_t>(n);
    // The mapping keys come from the table passed in and are set before the block is read.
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
    // The identity is read first because its device type decides the family and is what DEVICETYPE
    // holds.
    if (!channel.ReadIdentity(identity)) return noAnswer("device type, register 254");
    ProjectResult result;
    result.deviceType = identity.deviceType();
    const DeviceFamily family = familyOf(result.deviceType);

    const ConfigRecord config = channel.config();
    putGlobals(ini, result.deviceType, guiRow, guiCol, config);

    // A device type of neither family saves only the global sections.
    if (family == DeviceFamily::SingleBoard) {
        if (auto unanswered = saveSingleBoard(channel, config, ini)) return noAnswer(*unanswered);
    } else if (family == DeviceFamily::MultiBoard) {
        const int count = boardCount(guiRow, guiCol, result);
        const MappingTable mapping = channel.mappingTable();
        progress.progressRange(count);
        for (int n = 0; n < count; ++n) {
            // A stop returns before save(), leaving the file as it was.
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

// Follows a load step by step: what reached the tester (for the operator who
// has to load again after an unplug) and whether every report of a step went
// out. The tester acknowledges no write, so a write into an unplugged tester
// is seen only as a report that did not go out.
class LoadTrail {
public:
    // The baseline is taken here, so reports lost before the trail exists, such as during the
    // identity read, are not counted.
    LoadTrail(CUSBChannel& channel, ProjectResult& result)
        : channel_(channel), result_(result), unsent_(channel.unsentReports()) {}

    // Nothing when every report since the last step went out; else what did not.
    std::optional<std::string> unsent(const std::string& what) {
        const std::uint64_t now = channel_.unsentReports();
        // Moving the baseline to the new count means each lost report fails only the step that
        // comes right after it.
        if (now == unsent_) return std::nullopt;
        unsent_ = now;
        return what;
    }
    void key(const std::string& section, const std::string& key) {
        // Keys of one section add up; a key of another section starts a new list, so only the
        // section in progress is kept as partial.
        if (result_.partSection != section) {
            result_.partSection = section;
            result_.partKeys.clear();
        }
        result_.partKeys.push_back(key);
    }
    void whole(const std::string& section) {
        // A finished section moves into sectionsWritten and clears the partial record, since that
        // record described this section.
        result_.sectionsWritten.push_back(section);
        result_.partSection.clear();
        result_.partKeys.clear();
    }

private:
    CUSBChannel& channel_;
    ProjectResult& result_;
    std::uint64_t unsent_;
};

// A step's outcome: nothing when it went through, else why not.
struct StepFailure {
    Status status;
    std::string detail;
};
using Step = std::optional<StepFailure>;

Step unanswered(std::string what) { return StepFailure{Status::NoAnswer, std::move(what)}; }

// Ends a step that wrote: NotSent when one of its reports did not go out.
Step sent(LoadTrail& trail, const std::string& what) {
    if (auto lost = trail.unsent(what)) return StepFailure{Status::NotSent, *lost};
    return std::nullopt;
}

// Writes one list into a single-board register. A full list is written as it
// stands; a shorter one over the register as read just before. The mask
// register is always read first: its bytes past the 32 channels are not ours.
Step loadRegister(CUSBChannel& channel, LoadTrail& trail, const ArrayKey& a,
                  const std::vector<std::int32_t>& pieces) {
    // An empty list, such as a missing key, writes nothing and counts as done.
    const std::string what = "register " + std::to_string(a.reg);
    if (pieces.empty()) return std::nullopt;
    // A full list of 16-bit values is written without a read. The buffer starts at zero, so bytes
    // past the 32 values go out as zero.
    if (pieces.size() >= kChannels && a.array != BoardArray::Mask) {
        RegisterBytes bytes{};
        fillArray(a.array, pieces, bytes);
        WriteRegisterCommand(channel, a.reg, bytes);
        return sent(trail, what);
    }
    // For a shorter list or the mask, the register is read, the pieces are laid over it and it is
    // written back; false means the read went unanswered.
    const bool written = channel.EditRegister(
        a.reg, [&](RegisterBytes& bytes) { fillArray(a.array, pieces, bytes); });
    if (!written) return unanswered(what);
    return sent(trail, what);
}

Step loadBoardArray(CUSBChannel& channel, LoadTrail& trail, const ArrayKey& a, int n,
                    const std::vector<std::int32_t>& pieces) {
    const std::string what = boardName(n) + " " + a.key;
    if (pieces.empty()) return std::nullopt;
    const auto board = static_cast<std::uint8_t>(n);
    RegisterBytes bytes{};
    // A list of 5 pieces replaces channels 0 to 4 and keeps channels 5 to 31 as the board holds
    // them; a full list, the mask included, is written without a read.
    if (pieces.size() < kChannels) {
        const std::optional<RegisterBytes> held = TryReadBoardArray(channel, a.array, board);
        if (!held) return unanswered(what);
        bytes = *held;
    }
    fillArray(a.array, pieces, bytes);
    // The write is not acknowledged, so only the unsent counter can show it failed.
    channel.WriteBoardArray(a.array, board, bytes);
    return sent(trail, what);
}

Step loadBoard(CUSBChannel& channel, LoadTrail& trail, const IniFile& ini, int n) {
    const std::string section = boardSection(n);
    MappingEntry entry;
    // A missing key reads as the empty text, which readByte turns into 0.
    entry.COL = readByte(ini.get(section, "COL"));
    entry.ROW = readByte(ini.get(section, "ROW"));
    entry.ADDRESS = readByte(ini.get(section, "ADDRESS"));
    entry.CHANNEL = readByte(ini.get(section, "CHANNEL"));
    const std::string mapping = boardName(n) + " mapping table";
    if (!channel.SetMappingEntry(n, entry)) return unanswered(mapping);
    if (Step failure = sent(trail, mapping)) return failure;
    // The four mapping keys are recorded only once the mapping report has gone out.
    for (const char* key : {"COL", "ROW", "ADDRESS", "CHANNEL"}) trail.key(section, key);

    const auto board = static_cast<std::uint8_t>(n);
    // The block is read back so that only the two Pearson fields change and the rest stays as the
    // board holds it.
    std::optional<BoardBlock> block = TryReadBoardBlock(channel, board);
    if (!block) return unanswered(boardName(n) + " settings block");
    for (const ArrayKey& a : kArrays) {
        if (Step failure =
                loadBoardArray(channel, trail, a, n, readList(ini.get(section, a.key)))) {
            return failure;
        }
        trail.key(section, a.key);
    }
    block->setPearsonThres(readReal(ini.get(section, "PEARSONTHRES")));
    block->setPearsonEnabled(readFlag(ini.get(section, "PEARSONEN")));
    // The block goes last: if an array step fails, the section stays recorded as partial with the
    // keys sent so far.
    WriteBoardBlockCommand(channel, board, *block);
    if (Step failure = sent(trail, boardName(n) + " settings block")) return failure;
    trail.whole(section);
    return std::nullopt;
}

void takeGlobals(const IniFile& ini, ConfigRecord& c) {
    // GUIROW and GUICOL are not part of the record; loadInto puts them into the channel state.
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
    // At most eight addresses are taken, each its low byte; with fewer pieces the remaining
    // addresses keep their current values.
    for (std::size_t i = 0; i < std::min<std::size_t>(addresses.size(), 8); ++i) {
        c.setExpandBoardAddress(i, static_cast<std::uint8_t>(addresses[i] & 0xFF));
    }
    c.setExpandBoardCol(readByte(ini.get(kExpand, "EXPANDBOARDCOL")));
    c.setExpandBoardRow(readByte(ini.get(kExpand, "EXPANDBOARDROW")));
}

Step storeConfig(CUSBChannel& channel, LoadTrail& trail,
                 const std::function<void(ConfigRecord&)>& edit) {
    // The edit runs on the record as the channel reads it; false means that read went unanswered.
    const std::string what = "settings, register 249";
    if (!channel.EditConfig(edit)) return unanswered(what);
    return sent(trail, what);
}

Step loadSingleBoard(CUSBChannel& channel, LoadTrail& trail, const IniFile& ini) {
    for (const ArrayKey& a : kArrays) {
        if (Step failure = loadRegister(channel, trail, a, readList(ini.get(kBridge, a.key)))) {
            return failure;
        }
        trail.key(kBridge, a.key);
    }
    // In the single-board family the Pearson values belong to the config record, so they are
    // written with one more config edit.
    if (Step failure = storeConfig(channel, trail, [&](ConfigRecord& c) {
            c.setPearsonThres(readReal(ini.get(kBridge, "PEARSONTHRES")));
            c.setFlag(CONFIG_PEARSONEN, readFlag(ini.get(kBridge, "PEARSONEN")));
        })) {
        return failure;
    }
    trail.whole(kBridge);
    return std::nullopt;
}

Step loadInto(CUSBChannel& channel, ChannelState& state, const IniFile& ini, WorkProgress& progress,
              ProjectResult& result) {
    IdentityRecord identity;
    if (!channel.ReadIdentity(identity)) return unanswered("device type, register 254");
    result.deviceType = identity.deviceType();
    // Whole text, case and all: a file of the other family never reaches the tester.
    if (ini.get(kGlobal, "DEVICETYPE") != result.deviceType) {
        return StepFailure{Status::TypeMismatch, result.deviceType};
    }

    // A missing section is only noted: the load goes on, and its keys read as empty, so its fields
    // become 0 or are skipped.
    const auto need = [&](const std::string& section) {
        if (!ini.hasSection(section)) result.missingSections.push_back(section);
    };
    for (const char* section : {kParameter, kExpand}) need(section);

    // The layout goes into the channel state before any write; LoadProjectFile puts the earlier
    // values back if the load fails.
    state.GUIROW.store(leadingInteger(ini.get(kGlobal, "GUIROW")));
    state.GUICOL.store(leadingInteger(ini.get(kGlobal, "GUICOL")));

    LoadTrail trail(channel, result);
    if (Step failure = storeConfig(channel, trail, [&](ConfigRecord& c) { takeGlobals(ini, c); })) {
        return failure;
    }
    // Globals and parameters are two separate edits, so a failure in the second one still reports
    // GLOBALPARAMETER as written.
    trail.whole(kGlobal);
    if (Step failure =
            storeConfig(channel, trail, [&](ConfigRecord& c) { takeParameters(ini, c); })) {
        return failure;
    }
    trail.whole(kParameter);
    // EXPANDBOARD is written in the same edit as PARAMETER, so the two are recorded together.
    trail.whole(kExpand);

    const DeviceFamily family = familyOf(result.deviceType);
    if (family == DeviceFamily::SingleBoard) {
        need(kBridge);
        return loadSingleBoard(channel, trail, ini);
    }
    if (family == DeviceFamily::MultiBoard) {
        // For the multi-board family, the board count comes from the expand-board rows and columns
        // in the channel's config record, not from GUIROW x GUICOL.
        const ConfigRecord config = channel.config();
        const int count = boardCount(config.expandBoardRow(), config.expandBoardCol(), result);
        progress.progressRange(count);
        for (int n = 0; n < count; ++n) {
            if (progress.stopRequested()) return StepFailure{Status::Stopped, {}};
            // A missing board section still loads: its mapping becomes zeros, its arrays are
            // skipped and its Pearson values become 0.
            need(boardSection(n));
            if (Step failure = loadBoard(channel, trail, ini, n)) return failure;
            ++result.boards;
            progress.progressStep();
        }
    }
    return std::nullopt;
}

}  // namespace

ProjectResult LoadProjectFile(CUSBChannel& channel, ChannelState& state,
                              const std::filesystem::path& path, WorkProgress& progress) {
    IniFile::Load loaded = IniFile::load(path);
    if (!loaded.error.empty()) return failed(Status::FileUnreadable, loaded.error);
    // Unlike a save, a load needs the file to exist.
    if (!loaded.existed) return failed(Status::FileUnreadable, "No such file or directory");

    // Without the restart that ends a completed load, the program keeps the
    // layout of its connection.
    const int rows = state.GUIROW.load();
    const int cols = state.GUICOL.load();
    ProjectResult result;
    // On success, status keeps the default of ProjectResult; on failure, the sections recorded so
    // far stay in result to show what reached the tester.
    if (const Step failure = loadInto(channel, state, loaded.file, progress, result)) {
        result.status = failure->status;
        result.detail = failure->detail;
        state.GUIROW.store(rows);
        state.GUICOL.store(cols);
    }
    return result;
}

// The restart is not acknowledged; true means its report went out, since the unsent counter did
// not move.
bool FinishProjectLoad(CUSBChannel& channel) {
    const std::uint64_t unsent = channel.unsentReports();
    RestartDeviceCommand(channel);
    return channel.unsentReports() == unsent;
}

namespace {

// n of "EXPANDBOARD_nn_PARA"; -1 for any other section.
int boardOf(const std::string& section) {
    // sscanf alone accepts forms like "EXPANDBOARD_4_PARA" or "EXPANDBOARD_04_X"; comparing with
    // boardSection(n) keeps only the exact form.
    int n = -1;
    if (std::sscanf(section.c_str(), "EXPANDBOARD_%d", &n) != 1 || n < 0 ||
        section != boardSection(n)) {
        return -1;
    }
    return n;
}

// The sections in order, a run of three or more consecutive boards as
// "EXPANDBOARD_00_PARA to EXPANDBOARD_05_PARA".
std::vector<std::string> withBoardRuns(const std::vector<std::string>& sections,
                                       const std::string& to) {
    std::vector<std::string> parts;
    // [GLOBALPARAMETER, EXPANDBOARD_00_PARA, _01_, _02_, _04_] gives GLOBALPARAMETER,
    // "EXPANDBOARD_00_PARA to EXPANDBOARD_02_PARA", EXPANDBOARD_04_PARA. A run of two is listed as
    // two separate parts.
    for (std::size_t i = 0; i < sections.size();) {
        std::size_t j = i;
        while (j + 1 < sections.size() && boardOf(sections[j]) >= 0 &&
               boardOf(sections[j + 1]) == boardOf(sections[j]) + 1) {
            ++j;
        }
        parts.push_back(j > i + 1 ? sections[i] + to + sections[j] : sections[i]);
        if (j == i + 1) parts.push_back(sections[j]);
        i = j + 1;
    }
    return parts;
}

std::string joined(const std::vector<std::string>& parts, Language language) {
    const bool english = language == Language::English;
    // Any language other than English gets the separators 、 and 和, with no blanks.
    const std::string comma = english ? ", " : "、";
    const std::string last = english ? " and " : "和";
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // ["a", "b", "c"] gives "a, b and c"; a single part stands alone and an empty list gives
        // "".
        if (i) text += i + 1 == parts.size() ? last : comma;
        text += parts[i];
    }
    return text;
}

}  // namespace

std::string LoadWrittenText(const ProjectResult& result, Language language) {
    const bool english = language == Language::English;
    std::vector<std::string> parts =
        withBoardRuns(result.sectionsWritten, english ? " to " : " 至 ");
    // The partial section comes after the whole ones, for example "EXPANDBOARD_01_PARA in part
    // (COL, ROW, ADDRESS, CHANNEL)"; its keys are joined by ", " in either language.
    if (!result.partSection.empty()) {
        std::string keys;
        for (const std::string& k : result.partKeys) keys += (keys.empty() ? "" : ", ") + k;
        parts.push_back(result.partSection + (english ? " in part (" : " 的一部分（") + keys +
                        (english ? ")" : "）"));
    }
    if (parts.empty()) return english ? "nothing" : "无";
    return joined(parts, language);
}

std::string MissingSectionsText(const ProjectResult& result, Language language) {
    const bool english = language == Language::English;
    // With no missing sections, this is the empty text.
    return joined(withBoardRuns(result.missingSections, english ? " to " : " 至 "), language);
}

}  // namespace veltra::files
