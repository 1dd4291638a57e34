#pragma once
// The tester's command set: registers, parameter memory, the I/O block, raw data,
// board selection, restart and firmware information, plus the device caches.
//
// Locks: primitives take the transport lock for their whole exchange; composites
// take the command lock for their whole duration; ReadRawData takes the raw-data
// lock. Order: command lock before transport lock, raw-data lock before transport
// lock; never the command lock while holding the transport lock. All three are
// recursive because composites call primitives and other composites.
//
// No operation reports an error: a command to a missing device sends into nothing
// and decodes the previous reply. Callers judge plausibility themselves. The
// read-modify-write composites are the exception: a read that got no reply
// drops the write (and a cache load keeps the cache), so a lost reply can never
// write another command's answer into the tester.

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "device/device_records.h"
#include "device/protocol.h"
#include "device/usb_hardware.h"

namespace veltra {

using RawValues = std::array<std::uint16_t, kChannels>;

class CUSBChannel : public CUSBHardWare {
public:
    CUSBChannel(HidTransport& transport, Pacer& pacer);
    ~CUSBChannel() override;

    // ---- primitives (transport lock only) ----
    RegisterBytes ReadRegister(std::uint8_t reg);
    void WriteRegister(std::uint8_t reg, const RegisterBytes& data);
    // length 1..64; returns the first length bytes of the reply (rest zero).
    Payload ReadMemory(std::uint16_t address, std::uint8_t length);
    // Always sends 64 data bytes: data[0..length-1], the rest 0. Pauses 10 ms
    // before releasing the transport.
    void WriteMemory(std::uint16_t address, std::span<const std::uint8_t> data,
                     std::uint8_t length);
    IoBlock ReadIoBlock();
    void WriteIoBlock(const IoBlock& block);
    RawValues ReadRawData();
    void WriteRegisterBits(std::uint8_t reg, std::uint8_t offset, std::uint8_t value,
                           std::uint8_t mask);
    void SelectBoard(std::uint8_t address, std::uint8_t groupMask);
    void RestartDevice();
    // Fills the firmware cache only from a reply of its own.
    Payload ReadFirmwareInfo();
    void PollStatus();

    // ---- transactions: an answer, or nothing ----
    // Each runs one read under the transport lock and looks at the reply's
    // freshness there, so a stale receive buffer (another command's answer)
    // never passes for data. Callers take no lock themselves.
    std::optional<RegisterBytes> TryReadRegister(std::uint8_t reg);
    std::optional<Payload> TryReadMemory(std::uint16_t address, std::uint8_t length);
    std::optional<IoBlock> TryReadIoBlock();
    std::optional<RawValues> TryReadRawData();
    std::optional<FirmwareInfo> TryReadFirmwareInfo();
    // Read-modify-write of one register: edit changes the bytes read, which are
    // then written whole. Nothing is written when the read got no answer; false then.
    bool EditRegister(std::uint8_t reg, const std::function<void(RegisterBytes&)>& edit);
    // LoadConfig, edit the cache, StoreConfig, as one command. False (nothing
    // written, the cache as it was) when a read went unanswered.
    bool EditConfig(const std::function<void(ConfigRecord&)>& edit);

    // ---- composites (command lock) ----
    // Searches the tester and stores the handle; returns true when none was found
    // (the tester's own convention), so callers name the result:
    // `const bool found = !channel.Reconnect();`.
    bool Reconnect();
    // False when the read got no answer (the cache keeps what it had).
    bool LoadConfig();
    // LoadConfig for a connection that cannot go on without the settings: the
    // read is repeated while replies are lost, up to kIdentityAttempts times.
    bool LoadConfigAskingAgain();
    // False when its read got no answer: nothing is written then.
    bool StoreConfig();
    // False when its read got no answer: nothing is written then.
    bool WriteDeviceType(const std::array<std::uint8_t, 16>& type);
    // False when a block got no reply (that block of the cache is unchanged).
    bool ReadMappingTable();
    void WriteMappingTable();
    // False when nothing was written: the entry is past the table, or a block
    // of the table read first got no reply.
    bool SetMappingEntry(int entry, const MappingEntry& value);
    // answered (when given) tells whether the read got a reply; without one the
    // bytes are the stale receive buffer's.
    std::array<std::uint8_t, 64> ReadBoardArray(BoardArray array, int board,
                                                bool* answered = nullptr);
    // Board 255 is not written: its pages would wrap to address 0, the mapping
    // table (the same holds for WriteBoardBlock).
    void WriteBoardArray(BoardArray array, int board, std::span<const std::uint8_t> data);
    // False when no reply came; the board block cache then keeps what it had.
    bool ReadBoardBlock(int board);
    void WriteBoardBlock(int board);
    // Read-modify-write of one I/O block byte, 10 ms before the read and before
    // the write. False when nothing was written: the read got no answer, or a
    // stop of the calling thread (StopScope) cut a pause short, after which no
    // report goes out without its pause.
    bool SetIoByte(std::size_t index, std::uint8_t value);
    bool SetBuzzerOutput(std::uint8_t value) { return SetIoByte(IoBlock::kBuzzer, value); }
    bool SetFailLamp(std::uint8_t value) { return SetIoByte(IoBlock::kFailLamp, value); }
    bool SetPassLamp(std::uint8_t value) { return SetIoByte(IoBlock::kPassLamp, value); }
    // False when not every step went out: an I/O block read went unanswered
    // (its byte was not written) or a stop cut the sequence short.
    bool PowerUpSequence();

    // Flips one ConfigRecord flag: cache, WriteRegisterBits, then StoreConfig.
    void ToggleConfigFlag(ConfigFlag flag);
    // Register 254 from a reply of its own: the read is repeated while replies
    // are lost, up to kIdentityAttempts times. False when none came; identity
    // is then left as it was.
    bool ReadIdentity(IdentityRecord& identity);
    // The device type from register 254, upper-cased (read each time, not
    // cached); empty when the tester did not answer, so that a lost reply
    // never names a family from some other command's answer.
    std::string ReadDeviceType();
    DeviceFamily ReadFamily() { return familyOf(ReadDeviceType()); }

    // ---- caches (copied in and out under the command lock) ----
    ConfigRecord config() const;
    void setConfig(const ConfigRecord& record);
    MappingTable mappingTable() const;
    void setMappingTable(const MappingTable& table);
    BoardBlock boardBlock() const;
    void setBoardBlock(const BoardBlock& block);
    FirmwareInfo firmwareInfo() const;

    // The protocol's pacing, for composite reads assembled outside this class
    // (the connect-time loads pause before reading a display order page).
    using CUSBHardWare::pacer;

    static constexpr Millis kWriteMemoryPause{10};
    static constexpr Millis kMemoryPause{20};
    static constexpr Millis kIoPause{10};
    static constexpr Millis kBuzzerPause{200};
    // A tester that answers none of these is not talking to us.
    static constexpr int kIdentityAttempts = 5;

private:
    // Sends one command as its entry in kCommands frames it. For a command with
    // a reply it first throws away stale replies and then waits for its own,
    // which replyPayload() holds afterwards; the caller keeps the transport lock
    // until it has taken the reply.
    void exchange(CommandCode code, const CommandFrame& bytes = {});
    Payload replyPayload() const;

    ConfigRecord configCache_;
    MappingTable mappingCache_;
    BoardBlock boardBlockCache_;
    FirmwareInfo firmwareCache_;
    // Guards the firmware cache alone: ReadFirmwareInfo is a primitive and
    // takes no command lock. Never held across device I/O.
    mutable std::mutex firmwareCacheLock_;

public:
    mutable std::recursive_mutex commandLock;
    mutable std::recursive_mutex rawDataLock;
};

}  // namespace veltra
