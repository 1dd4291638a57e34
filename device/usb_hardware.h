#pragma once
// The report layer of the device link: finds the tester among the HID devices and
// exchanges 65-byte reports with it under the transport lock. It knows nothing of
// what the reports mean; the command set (CUSBChannel) derives from it.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "device/hid_transport.h"
#include "device/pacer.h"

namespace veltra {

// Identity the device search matches; all four must hold.
inline constexpr std::uint16_t kTesterVendorId = 0x04B4;
inline constexpr std::uint16_t kTesterProductId = 0xE006;
inline constexpr const char* kTesterManufacturer = "www.veltra-instruments.example";
inline constexpr const char* kTesterProduct = "VarnholtLinkV4";

// Sees every report that crosses the wire (used by --trace).
class ReportObserver {
public:
    enum class Direction { Sent, Received };
    virtual ~ReportObserver() = default;
    virtual void onReport(Direction direction, const Report& report) = 0;
};

// Narrows UTF-16 to 8-bit text: units below 256 stay, every other unit becomes '?'.
std::string narrowTo8Bit(const std::u16string& text);

// What the last search saw besides the match, for messages to the user.
struct SearchDiagnostics {
    std::vector<std::string> permissionDenied;  // nodes that exist but could not be opened
};

class hiddata {
public:
    virtual ~hiddata() = default;
};

class CUSBHardWare : public hiddata {
public:
    CUSBHardWare(HidTransport& transport, Pacer& pacer);
    ~CUSBHardWare() override;
    CUSBHardWare(const CUSBHardWare&) = delete;
    CUSBHardWare& operator=(const CUSBHardWare&) = delete;

    // Walks the HID devices and returns the first that matches the tester's
    // identity, open; every other handle it opened is closed again.
    std::unique_ptr<HidHandle> FindTesterDevice();

    // Writes one output report to the open device; errors are not reported
    // here but counted (see unsentReports).
    void SendReport(const Report& report);
    // Reports that did not reach a device (none open, or its write failed, as
    // after an unplug), counted since the channel was made. A command that
    // compares the count before and after its writes knows whether all of
    // them went out; the tester acknowledges none of them.
    std::uint64_t unsentReports() const { return unsentReports_.load(); }
    // Reads one input report into the receive buffer, waiting at most 200 ms. A
    // failed, missing or short (under 64 payload bytes) read leaves the buffer
    // as it was and returns false. On a thread whose stop was requested (see
    // StopScope) it does not wait at all and counts as no reply.
    bool ReadReply();
    // Throws away input reports already waiting before a command is sent: a
    // reply that came after its command's time-out would otherwise be taken as
    // the answer to the next command, and every reply after it would be one late.
    void DiscardStaleReplies();
    // Whether the last ReadReply got a reply; read it under the transport lock
    // held across the command, or another thread's command may have moved it.
    bool lastReplyFresh() const { return lastReplyFresh_; }

    // The last input report: byte 0 the report ID, bytes 1..64 the reply payload.
    const Report& receiveBuffer() const { return receiveBuffer_; }

    bool hasDevice() const;
    std::string devicePath() const;  // empty when none
    SearchDiagnostics lastSearch() const;

    void setObserver(ReportObserver* observer);

    static constexpr int kReplyTimeoutMs = 200;

protected:
    // Replaces the stored handle (releasing the previous one); the caller holds
    // the transport lock.
    void storeHandle(std::unique_ptr<HidHandle> handle);
    Pacer& pacer() { return pacer_; }

private:
    Report receiveBuffer_{};
    bool lastReplyFresh_ = false;
    std::atomic<std::uint64_t> unsentReports_{0};
    std::unique_ptr<HidHandle> device_;

public:
    // Held for the whole report exchange of one command; recursive so that a
    // composite holding it may call primitives that take it again.
    mutable std::recursive_mutex transportLock;

private:
    HidTransport& transport_;
    Pacer& pacer_;
    ReportObserver* observer_ = nullptr;
    SearchDiagnostics lastSearch_;
};

}  // namespace veltra
