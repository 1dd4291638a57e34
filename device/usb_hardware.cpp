#include "device/usb_hardware.h"

namespace veltra {

std::string narrowTo8Bit(const std::u16string& text) {
    std::string out;
    out.reserve(text.size());
    for (char16_t unit : text) out.push_back(unit < 0x100 ? static_cast<char>(unit) : '?');
    return out;
}

CUSBHardWare::CUSBHardWare(HidTransport& transport, Pacer& pacer)
    : transport_(transport), pacer_(pacer) {}

CUSBHardWare::~CUSBHardWare() = default;

std::unique_ptr<HidHandle> CUSBHardWare::FindTesterDevice() {
    SearchDiagnostics diagnostics;
    std::unique_ptr<HidHandle> match;
    for (const HidDeviceInfo& info : transport_.enumerate()) {
        OpenStatus status = OpenStatus::Failed;
        std::unique_ptr<HidHandle> handle = transport_.open(info.path, status);
        if (!handle) {
            if (status == OpenStatus::PermissionDenied && info.vendorId == kTesterVendorId &&
                info.productId == kTesterProductId) {
                diagnostics.permissionDenied.push_back(info.path);
            }
            continue;
        }
        std::uint16_t vendorId = 0;
        std::uint16_t productId = 0;
        if (!handle->attributes(vendorId, productId)) continue;
        if (vendorId != kTesterVendorId || productId != kTesterProductId) continue;
        std::u16string text;
        if (!handle->manufacturerString(text) || narrowTo8Bit(text) != kTesterManufacturer) {
            continue;
        }
        text.clear();
        if (!handle->productString(text) || narrowTo8Bit(text) != kTesterProduct) continue;
        match = std::move(handle);  // the first match wins
        break;
    }
    std::lock_guard lock(transportLock);
    lastSearch_ = std::move(diagnostics);
    return match;
}

void CUSBHardWare::storeHandle(std::unique_ptr<HidHandle> handle) { device_ = std::move(handle); }

bool CUSBHardWare::hasDevice() const {
    std::lock_guard lock(transportLock);
    return device_ != nullptr;
}

std::string CUSBHardWare::devicePath() const {
    std::lock_guard lock(transportLock);
    return device_ ? device_->path() : std::string();
}

SearchDiagnostics CUSBHardWare::lastSearch() const {
    std::lock_guard lock(transportLock);
    return lastSearch_;
}

void CUSBHardWare::setObserver(ReportObserver* observer) {
    std::lock_guard lock(transportLock);
    observer_ = observer;
}

void CUSBHardWare::SendReport(const Report& report) {
    std::lock_guard lock(transportLock);
    if (observer_) observer_->onReport(ReportObserver::Direction::Sent, report);
    if (!device_ || !device_->write(report)) unsentReports_.fetch_add(1);
}

void CUSBHardWare::DiscardStaleReplies() {
    std::lock_guard lock(transportLock);
    if (!device_) return;
    // Bounded: a device that floods the pipe must not hold the command forever.
    constexpr int kMaxStale = 64;
    Payload payload{};
    for (int i = 0; i < kMaxStale && device_->read(payload, 0) > 0; ++i) {
    }
}

bool CUSBHardWare::ReadReply() {
    std::lock_guard lock(transportLock);
    lastReplyFresh_ = false;
    if (!device_) return false;
    // A stopped thread waits for no reply: it is on its way out, and a
    // transport that only gives up at the time-out would hold it 200 ms per
    // command. The late reply is thrown away before the next command.
    if (StopScope::current().stop_requested()) return false;
    Payload payload{};
    // Only a whole report is a reply. A shorter one would decode its missing
    // tail as zeros, and a read-modify-write would write those zeros back over
    // the tester's bytes; like a missing reply, it leaves the buffer as it was.
    if (device_->read(payload, kReplyTimeoutMs) < static_cast<int>(kPayloadSize)) return false;
    receiveBuffer_[0] = 0;
    std::copy(payload.begin(), payload.end(), receiveBuffer_.begin() + 1);
    lastReplyFresh_ = true;
    if (observer_) observer_->onReport(ReportObserver::Direction::Received, receiveBuffer_);
    return true;
}

}  // namespace veltra
