/*
 * Builds the tester's commands on CUSBHardWare's transport and pacer. exchange frames one command
 * from kCommands and reads its reply. The primitives each wrap one exchange. The Try variants keep
 * a result only when lastReplyFresh confirms the tester answered. The composites chain reads,
 * writes and pauses into read-modify-write steps over the config, identity, mapping table, board
 * pages and I/O block, and keep caches of what they read. transportLock holds one command's
 * reports and reply together, and commandLock keeps a composite and the caches whole; both are
 * recursive, so nested calls retake them. The locks are taken command before transport and
 * raw-data before transport.
 */
#include "device/usb_channel.h"

#include <algorithm>

namespace veltra {

using Lock = std::lock_guard<std::recursive_mutex>;

CUSBChannel::CUSBChannel(HidTransport& transport, Pacer& pacer) : CUSBHardWare(transport, pacer) {}

CUSBChannel::~CUSBChannel() = default;

// ---- framing -----------------------------------------------------------------------

void CUSBChannel::exchange(CommandCode code, const CommandFrame& bytes) {
    const CommandSpec& command = commandSpec(code);
    Lock transport(transportLock);
    // Clears replies left over from earlier commands before sending, so that the reply read at the
    // end belongs to this command.
    if (command.reply) DiscardStaleReplies();
    // Sends in the order header, parameters, data, then reads the reply, the same order
    // CommandStream expects on the receiving side.
    SendReport(headerReport(command, bytes.arguments));
    if (command.parameterBytes > 0) SendReport(parameterReport(command, bytes.parameters));
    if (command.dataReport) SendReport(dataReport(bytes.data));
    if (command.reply) ReadReply();
}

Payload CUSBChannel::replyPayload() const {
    Payload payload{};
    // Skips receive byte 0 and copies the 64 bytes after it as the payload.
    std::copy_n(receiveBuffer().begin() + 1, kPayloadSize, payload.begin());
    return payload;
}

// ---- primitives --------------------------------------------------------------------

RegisterBytes CUSBChannel::ReadRegister(std::uint8_t reg) {
    Lock transport(transportLock);
    // 0x40 asks for all 64 register bytes.
    const std::uint8_t params[] = {reg, 0x40};
    exchange(CMD_READ_REGISTER, {.parameters = params});
    return replyPayload();
}

void CUSBChannel::WriteRegister(std::uint8_t reg, const RegisterBytes& data) {
    const std::uint8_t params[] = {reg};
    exchange(CMD_WRITE_REGISTER, {.parameters = params, .data = data});
}

Payload CUSBChannel::ReadMemory(std::uint16_t address, std::uint8_t length) {
    // Example: a length of 0 becomes 1 and 100 becomes 64. An address of 0x0140 is sent as 0x01,
    // 0x40.
    length = std::clamp<std::uint8_t>(length, 1, 64);
    const std::uint8_t params[] = {static_cast<std::uint8_t>(address >> 8),
                                   static_cast<std::uint8_t>(address & 0xFF), length};
    Lock transport(transportLock);
    exchange(CMD_READ_MEMORY, {.parameters = params});
    Payload reply = replyPayload();
    // Only the first length bytes are the answer. With length 3, bytes 3..63 are zeroed.
    std::fill(reply.begin() + length, reply.end(), 0);
    return reply;
}

void CUSBChannel::WriteMemory(std::uint16_t address, std::span<const std::uint8_t> data,
                              std::uint8_t length) {
    length = std::clamp<std::uint8_t>(length, 1, 64);
    Payload block{};
    // Copies at most length bytes and at most the span's size. Example: 2 data bytes with length 5
    // leave bytes 2..4 zero in the block.
    std::copy_n(data.begin(), std::min<std::size_t>(length, data.size()), block.begin());
    const std::uint8_t params[] = {static_cast<std::uint8_t>(address >> 8),
                                   static_cast<std::uint8_t>(address & 0xFF), length};
    Lock transport(transportLock);
    exchange(CMD_WRITE_MEMORY, {.parameters = params, .data = block});
    pacer().pause(kWriteMemoryPause);
}

IoBlock CUSBChannel::ReadIoBlock() {
    Lock transport(transportLock);
    exchange(CMD_READ_IO_BLOCK);
    return IoBlock{replyPayload()};
}

void CUSBChannel::WriteIoBlock(const IoBlock& block) {
    // The tester acknowledges with a reply that carries nothing we use.
    exchange(CMD_WRITE_IO_BLOCK, {.data = block.bytes});
}

RawValues CUSBChannel::ReadRawData() {
    // Taken before the transport lock, the order TryReadRawData keeps too.
    Lock raw(rawDataLock);
    const std::uint8_t args[] = {static_cast<std::uint8_t>(kChannels)};
    Payload payload;
    {
        Lock transport(transportLock);
        exchange(CMD_READ_RAW_DATA, {.arguments = args});
        payload = replyPayload();
    }
    RawValues values{};
    for (std::size_t c = 0; c < kChannels; ++c) {
        // Channel c is big-endian in bytes 2c and 2c+1; 0x01, 0x2C gives 300.
        values[c] = static_cast<std::uint16_t>(payload[2 * c] * 256 + payload[2 * c + 1]);
    }
    return values;
}

void CUSBChannel::WriteRegisterBits(std::uint8_t reg, std::uint8_t offset, std::uint8_t value,
                                    std::uint8_t mask) {
    // Bytes 0..3 are register, offset, value and mask, and the signature fills bytes 4..13, the 14
    // header arguments of the entry.
    std::array<std::uint8_t, 14> args{reg, offset, value, mask};
    const auto signature = writeSignature();
    std::copy(signature.begin(), signature.end(), args.begin() + 4);
    exchange(CMD_WRITE_REGISTER_BITS, {.arguments = args});
}

void CUSBChannel::SelectBoard(std::uint8_t address, std::uint8_t groupMask) {
    const std::uint8_t args[] = {address, groupMask};
    exchange(CMD_SELECT_BOARD, {.arguments = args});
}

void CUSBChannel::RestartDevice() { exchange(CMD_RESTART_DEVICE); }

Payload CUSBChannel::ReadFirmwareInfo() {
    Lock transport(transportLock);
    exchange(CMD_READ_FIRMWARE_INFO);
    // Checked while the transport lock is still held, so no other command's reply can come in
    // between.
    const bool answered = lastReplyFresh();
    const Payload reply = replyPayload();
    if (answered) {
        // A lost reply would fill the cache with some other command's answer.
        std::lock_guard cache(firmwareCacheLock_);
        std::copy_n(reply.begin(), FirmwareInfo::kCachedSize, firmwareCache_.bytes.begin());
    }
    return reply;
}

void CUSBChannel::PollStatus() {
    const std::uint8_t params[] = {1};
    exchange(CMD_POLL_STATUS, {.parameters = params});
}

// ---- transactions -----------------------------------------------------------------

namespace {

// Runs one read under the transport lock and keeps its result only when the
// tester answered that very read.
template <typename Read>
auto answeredOrNothing(CUSBChannel& channel, Read read) -> std::optional<decltype(read())> {
    // Holds the transport lock across the read and the freshness check, so the check is about this
    // read.
    Lock transport(channel.transportLock);
    auto result = read();
    if (!channel.lastReplyFresh()) return std::nullopt;
    return result;
}

}  // namespace

std::optional<RegisterBytes> CUSBChannel::TryReadRegister(std::uint8_t reg) {
    return answeredOrNothing(*this, [&] { return ReadRegister(reg); });
}

std::optional<Payload> CUSBChannel::TryReadMemory(std::uint16_t address, std::uint8_t length) {
    return answeredOrNothing(*this, [&] { return ReadMemory(address, length); });
}

std::optional<IoBlock> CUSBChannel::TryReadIoBlock() {
    return answeredOrNothing(*this, [&] { return ReadIoBlock(); });
}

std::optional<RawValues> CUSBChannel::TryReadRawData() {
    // Taking the raw-data lock first keeps the raw-then-transport order that ReadRawData itself
    // uses.
    Lock raw(rawDataLock);  // raw-data lock before transport lock
    return answeredOrNothing(*this, [&] { return ReadRawData(); });
}

std::optional<FirmwareInfo> CUSBChannel::TryReadFirmwareInfo() {
    const auto reply = answeredOrNothing(*this, [&] { return ReadFirmwareInfo(); });
    if (!reply) return std::nullopt;
    FirmwareInfo info;
    std::copy_n(reply->begin(), FirmwareInfo::kCachedSize, info.bytes.begin());
    return info;
}

bool CUSBChannel::EditRegister(std::uint8_t reg, const std::function<void(RegisterBytes&)>& edit) {
    Lock command(commandLock);
    Lock transport(transportLock);
    RegisterBytes bytes = ReadRegister(reg);
    // Without a fresh reply nothing is written back, and the caller gets false.
    if (!lastReplyFresh()) return false;
    edit(bytes);
    WriteRegister(reg, bytes);
    return true;
}

bool CUSBChannel::EditConfig(const std::function<void(ConfigRecord&)>& edit) {
    Lock command(commandLock);
    // The cache is edited only after a successful load, so the edit applies to the tester's
    // current bytes.
    if (!LoadConfig()) return false;
    const ConfigRecord before = configCache_;
    edit(configCache_);
    if (StoreConfig()) return true;
    configCache_ = before;  // the tester kept its bytes; so does the cache
    return false;
}

// ---- composites --------------------------------------------------------------------

bool CUSBChannel::Reconnect() {
    Lock command(commandLock);
    Lock transport(transportLock);
    std::unique_ptr<HidHandle> handle = FindTesterDevice();
    const bool none = handle == nullptr;
    storeHandle(std::move(handle));
    return none;
}

// A read-modify-write holds the transport lock across both halves, so that the
// freshness of its read is its own. Without a reply the write is dropped: the
// stale receive buffer holds some other command's answer, and writing it back
// would overwrite the tester's bytes with it.

bool CUSBChannel::LoadConfig() {
    Lock command(commandLock);
    Lock transport(transportLock);
    const RegisterBytes reg = ReadRegister(kRegConfig);
    if (!lastReplyFresh()) return false;  // keep the cache rather than fill it with stale bytes
    // Only the first ConfigRecord::kSize bytes of the 64-byte register go into the cache.
    std::copy_n(reg.begin(), ConfigRecord::kSize, configCache_.bytes.begin());
    return true;
}

bool CUSBChannel::LoadConfigAskingAgain() {
    Lock command(commandLock);
    // Up to kIdentityAttempts loads. The transport lock is released between attempts.
    for (int attempt = 0; attempt < kIdentityAttempts; ++attempt) {
        if (LoadConfig()) return true;
    }
    return false;
}

bool CUSBChannel::StoreConfig() {
    Lock command(commandLock);
    return EditRegister(kRegConfig, [this](RegisterBytes& reg) {
        // The cache overwrites the start of the register as it was read back; the bytes beyond the
        // record keep the tester's values.
        std::copy(configCache_.bytes.begin(), configCache_.bytes.end(), reg.begin());
    });
}

bool CUSBChannel::WriteDeviceType(const std::array<std::uint8_t, 16>& type) {
    return EditRegister(kRegIdentity, [&type](RegisterBytes& reg) {
        // The 16 type bytes take register bytes 48..63; the rest comes from the fresh read.
        std::copy(type.begin(), type.end(), reg.begin() + 48);
    });
}

bool CUSBChannel::ReadIdentity(IdentityRecord& identity) {
    Lock command(commandLock);
    for (int attempt = 0; attempt < kIdentityAttempts; ++attempt) {
        // Taken per attempt so that other threads' commands can run between retries.
        Lock transport(transportLock);
        const RegisterBytes reg = ReadRegister(kRegIdentity);
        if (!lastReplyFresh()) continue;
        identity.bytes = reg;
        return true;
    }
    return false;
}

std::string CUSBChannel::ReadDeviceType() {
    IdentityRecord identity;
    if (!ReadIdentity(identity)) return {};
    return identity.deviceType();
}

bool CUSBChannel::ReadMappingTable() {
    Lock command(commandLock);
    bool complete = true;
    // Four 64-byte reads at addresses 0, 64, 128 and 192 cover the 256-byte table. A stale block
    // does not stop the later blocks from being read.
    for (std::size_t block = 0; block < 4; ++block) {
        Lock transport(transportLock);
        const Payload part = ReadMemory(static_cast<std::uint16_t>(64 * block), 64);
        if (!lastReplyFresh()) {
            complete = false;  // this block of the cache keeps what it had
            continue;
        }
        std::copy(part.begin(), part.end(), mappingCache_.bytes.begin() + 64 * block);
    }
    return complete;
}

void CUSBChannel::WriteMappingTable() {
    Lock command(commandLock);
    for (std::size_t block = 0; block < 4; ++block) {
        // Each block write is followed by WriteMemory's own kWriteMemoryPause.
        WriteMemory(static_cast<std::uint16_t>(64 * block),
                    std::span(mappingCache_.bytes).subspan(64 * block, 64), 64);
    }
}

bool CUSBChannel::SetMappingEntry(int entry, const MappingEntry& value) {
    const auto index = static_cast<std::uint8_t>(entry);
    // The table has 64 entries; a wider index would write past it into the
    // per-board arrays that follow in the tester's memory.
    if (index >= kMappingEntries) return false;
    Lock command(commandLock);
    // A kMemoryPause precedes both the table read and the table write.
    pacer().pause(kMemoryPause);
    // Writing back a table that was not read whole would spread stale bytes
    // over the other 63 entries.
    if (!ReadMappingTable()) return false;
    mappingCache_.setEntry(index, value);
    pacer().pause(kMemoryPause);
    WriteMappingTable();
    return true;
}

namespace {

// Board n's pages take 256 bytes from 256n + 256. Those of board 255 would start
// at 65536, which the tester's 16-bit address counter wraps to 0: the mapping
// table. A write there would rewrite the board mapping with board data.
bool boardPagesAddressable(std::uint8_t n) { return 256u * n + 512u <= 0x10000u; }

}  // namespace

std::array<std::uint8_t, 64> CUSBChannel::ReadBoardArray(BoardArray array, int board,
                                                         bool* answered) {
    const auto n = static_cast<std::uint8_t>(board);
    Lock command(commandLock);
    pacer().pause(kMemoryPause);
    Lock transport(transportLock);
    const Payload reply = ReadMemory(boardArrayAddress(array, n), boardArrayLength(array));
    // answered may be null; the reply is returned either way.
    if (answered) *answered = lastReplyFresh();
    return reply;
}

void CUSBChannel::WriteBoardArray(BoardArray array, int board, std::span<const std::uint8_t> data) {
    const auto n = static_cast<std::uint8_t>(board);
    if (!boardPagesAddressable(n)) return;
    Lock command(commandLock);
    pacer().pause(kMemoryPause);
    WriteMemory(boardArrayAddress(array, n), data, boardArrayLength(array));
}

bool CUSBChannel::ReadBoardBlock(int board) {
    const auto n = static_cast<std::uint8_t>(board);
    Lock command(commandLock);
    pacer().pause(kMemoryPause);
    Lock transport(transportLock);
    const Payload reply = ReadMemory(boardBlockAddress(n), 64);
    // A stale reply leaves the board block cache unchanged.
    if (!lastReplyFresh()) return false;
    std::copy_n(reply.begin(), BoardBlock::kSize, boardBlockCache_.bytes.begin());
    return true;
}

void CUSBChannel::WriteBoardBlock(int board) {
    const auto n = static_cast<std::uint8_t>(board);
    if (!boardPagesAddressable(n)) return;
    Lock command(commandLock);
    pacer().pause(kMemoryPause);
    // Writes BoardBlock::kSize bytes from the cache.
    WriteMemory(boardBlockAddress(n), boardBlockCache_.bytes, BoardBlock::kSize);
}

bool CUSBChannel::SetIoByte(std::size_t index, std::uint8_t value) {
    Lock command(commandLock);
    Lock transport(transportLock);
    // A stop ends the pauses early; the tester needs them before each report,
    // so a stopped thread sends nothing after a pause cut short.
    const std::stop_token stop = StopScope::current();
    pacer().pause(kIoPause);
    if (stop.stop_requested()) return false;
    IoBlock block = ReadIoBlock();
    if (!lastReplyFresh()) return false;
    // The index wraps modulo the block size instead of being rejected.
    block.bytes[index % block.bytes.size()] = value;
    pacer().pause(kIoPause);
    if (stop.stop_requested()) return false;
    WriteIoBlock(block);
    return true;
}

bool CUSBChannel::PowerUpSequence() {
    // Each step is called first and only then combined with &&, so a failed step does not skip the
    // steps after it, while the result stays false once any step fails.
    bool written = SetIoByte(IoBlock::kSupplyB, 0);
    written = SetBuzzerOutput(1) && written;
    pacer().pause(kBuzzerPause);
    {
        Lock command(commandLock);
        Lock transport(transportLock);
        pacer().pause(kIoPause);
        // As in SetIoByte: nothing goes out after a pause a stop cut short (the
        // closer switches the buzzer off).
        if (StopScope::current().stop_requested()) return false;
        // Sent under both locks right after the pause, so no other command gets in between.
        PollStatus();
    }
    written = SetIoByte(IoBlock::kSupplyA, 1) && written;
    written = SetIoByte(IoBlock::kSupplyB, 1) && written;
    written = SetBuzzerOutput(0) && written;
    pacer().pause(kBuzzerPause);
    return written;
}

void CUSBChannel::ToggleConfigFlag(ConfigFlag flag) {
    // Example: flag 0x40 newly set sends value 0x40 with mask 0x40; newly cleared it sends 0 with
    // mask 0x40.
    std::uint8_t newBit;
    {
        Lock command(commandLock);
        configCache_.setFlag(flag, !configCache_.flag(flag));
        newBit = configCache_.flag(flag) ? flag : 0;
        WriteRegisterBits(kRegConfig, 0, newBit, flag);
    }
    Lock command(commandLock);
    // After the bit write, the whole cached config is stored with a read-modify-write of the
    // register.
    StoreConfig();
}

// ---- caches ------------------------------------------------------------------------

ConfigRecord CUSBChannel::config() const {
    // Caches are copied under commandLock so that no copy is taken partway through a composite
    // that is updating them.
    Lock command(commandLock);
    return configCache_;
}

void CUSBChannel::setConfig(const ConfigRecord& record) {
    Lock command(commandLock);
    configCache_ = record;
}

MappingTable CUSBChannel::mappingTable() const {
    Lock command(commandLock);
    return mappingCache_;
}

void CUSBChannel::setMappingTable(const MappingTable& table) {
    Lock command(commandLock);
    mappingCache_ = table;
}

BoardBlock CUSBChannel::boardBlock() const {
    Lock command(commandLock);
    return boardBlockCache_;
}

void CUSBChannel::setBoardBlock(const BoardBlock& block) {
    Lock command(commandLock);
    boardBlockCache_ = block;
}

FirmwareInfo CUSBChannel::firmwareInfo() const {
    // The firmware cache has a lock of its own, so reading it does not wait for a command sequence
    // holding commandLock.
    std::lock_guard cache(firmwareCacheLock_);
    return firmwareCache_;
}

}  // namespace veltra
