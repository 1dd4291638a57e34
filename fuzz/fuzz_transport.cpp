/*
 * Builds a fuzzed tester from the input stream. TesterSetup::read turns the front bytes into a
 * simulated tester image, patches, stalled panels and a write-failure mask. FuzzTester then plays
 * the USB transport over that model: enumerate builds the listing, and open hands out FuzzHandle
 * objects stamped with the current generation. Every handle write and read goes back through
 * FuzzTester under its mutex. Writes feed the model, whose latest reply waits in answer_. Each
 * waiting read spends a control byte that decides whether that answer is delivered, altered,
 * replaced, delayed, lost, or the device vanishes, which bumps the generation and kills older
 * handles.
 */
#include "fuzz/fuzz_transport.h"

#include <algorithm>
#include <utility>

#include "device/usb_hardware.h"
#include "sim/tester_image.h"

namespace veltra::fuzz {

// ---- the set-up --------------------------------------------------------------------

TesterSetup TesterSetup::read(FuzzInput& input) {
    // The four header bytes are read first and in this fixed order, so later bytes keep their
    // place in the stream. On an empty input each reads 0, giving a single-board tester with no
    // stalls.
    const std::uint8_t family = input.byte();
    const std::uint8_t layout = input.byte();
    const std::uint8_t trigger = input.byte();
    const std::uint8_t stalls = input.byte();

    // Each multi-board argument stays within 1..8; e.g. layout 0x23 gives 3 % 8 + 1 = 4 and (0x23
    // >> 4) % 8 + 1 = 3.
    sim::TesterImage image =
        (family & 1) ? sim::TesterImage::multiBoard(layout % 8 + 1, (layout >> 4) % 8 + 1)
                     : sim::TesterImage::singleBoard();
    if (family & 2) {
        // Lower-case spelling: the program upper-cases before it compares.
        RegisterBytes& identity = image.store.reg(kRegIdentity);
        // Only bytes 48..63 of the identity register are touched, and only ASCII capitals in them
        // change.
        for (std::size_t i = 48; i < 64; ++i) {
            if (identity[i] >= 'A' && identity[i] <= 'Z') identity[i] = identity[i] - 'A' + 'a';
        }
    }
    // At most 15 patches. Each one consumes four bytes even after the input has run out, so a
    // short input ends in patches that write 0.
    const int patches = input.byte() % 16;
    for (int i = 0; i < patches; ++i) {
        const std::uint8_t kind = input.byte();
        const std::uint8_t a = input.byte();
        const std::uint8_t b = input.byte();
        const std::uint8_t value = input.byte();
        if (kind % 2 == 0) {
            // Even kind patches one of seven registers from kRegConfig on; e.g. a = 9, b = 70
            // writes byte 6 of register kRegConfig + 2.
            image.store.reg(static_cast<std::uint8_t>(kRegConfig + a % 7))[b % 64] = value;
        } else {
            const std::uint8_t one[] = {value};
            // Odd kind writes one byte at the 16-bit memory address a * 256 + b.
            image.store.write(static_cast<std::uint16_t>(a << 8 | b), one);
        }
    }
    TesterSetup setup;
    if (input.byte() != 0) {
        std::uint8_t mask[8] = {};
        input.bytes(mask);
        // Bytes are shifted in high end first: mask[0] lands in bits 56..63 and mask[7] in bits
        // 0..7. Bytes that the input could not fill stay 0.
        for (std::uint8_t byte : mask) setup.writeFailureMask = setup.writeFailureMask << 8 | byte;
    }
    setup.model = std::make_unique<sim::SimulatedTester>(std::move(image));
    // The trigger and stalls act on the model, so they can only be set after the image has been
    // moved into it.
    setup.model->setTriggerInput(trigger);
    if (stalls & 1) {
        setup.model->updatePanel(sim::PanelRef::single(),
                                 [](sim::SimulatedPanel& p) { p.setStalled(true); });
    }
    if (stalls & 2) {
        // Bits 2 and up pick a board index below sim::kMaxBoards, split into board / 8 and board %
        // 8; e.g. index 10 becomes (1, 2).
        const int board = (stalls >> 2) % sim::kMaxBoards;
        setup.model->updatePanel(sim::PanelRef::board(board / 8, board % 8),
                                 [](sim::SimulatedPanel& p) { p.setStalled(true); });
    }
    return setup;
}

// ---- handles -----------------------------------------------------------------------

namespace {

// A handle returned by FuzzTester::open. It copies the listing entry and records the generation at
// open time, and it forwards I/O with that generation, so a handle opened before a vanish only
// sees failures.
class FuzzHandle final : public HidHandle {
public:
    FuzzHandle(FuzzTester& tester, HidDeviceInfo info, bool isTester, bool attributesReadable,
               bool stringsReadable)
        : tester_(tester),
          info_(std::move(info)),
          isTester_(isTester),
          generation_(tester.generation()),
          attributesReadable_(attributesReadable),
          stringsReadable_(stringsReadable) {}
    // Undoes the increment made in open. The tester must outlive every handle it gave out.
    ~FuzzHandle() override { tester_.handleClosed(); }

    const std::string& path() const override { return info_.path; }
    bool attributes(std::uint16_t& vendorId, std::uint16_t& productId) override {
        vendorId = info_.vendorId;
        productId = info_.productId;
        // The IDs are filled in even when false is returned, so callers must go by the result.
        return attributesReadable_;
    }
    bool manufacturerString(std::u16string& text) override {
        text = info_.manufacturer;
        return stringsReadable_;
    }
    bool productString(std::u16string& text) override {
        text = info_.product;
        return stringsReadable_;
    }
    bool write(const Report& report) override {
        // Only the model answers reports, so I/O on a listed non-tester device trips the check.
        FUZZ_CHECK(isTester_, "a report sent to a device that is not the tester");
        return tester_.write(generation_, info_.path, report);
    }
    int read(Payload& payload, int timeoutMs) override {
        FUZZ_CHECK(isTester_, "a read from a device that is not the tester");
        return tester_.read(generation_, info_.path, payload, timeoutMs);
    }

private:
    FuzzTester& tester_;
    HidDeviceInfo info_;
    bool isTester_;
    std::uint64_t generation_;
    bool attributesReadable_;
    bool stringsReadable_;
};

// Widens byte by byte through unsigned char, so each char becomes the code unit of the same value
// 0..255. No multibyte decoding is done.
std::u16string widen(const char* text) {
    std::u16string out;
    for (; *text; ++text) out.push_back(static_cast<unsigned char>(*text));
    return out;
}

}  // namespace

// ---- the tester --------------------------------------------------------------------

FuzzTester::FuzzTester(FuzzInput& input, sim::SimulatedTester& model, WireChecks& checks,
                       std::uint64_t writeFailureMask)
    : input_(input), model_(model), checks_(checks), writeFailureMask_(writeFailureMask) {}

FuzzTester::~FuzzTester() = default;

// Bit 7 of the head byte picks two input bytes per unit, low byte first, and the low six bits give
// 0..63 units; e.g. 0x83 reads three two-byte units.
std::u16string FuzzTester::inputString() {
    const std::uint8_t head = input_.byte();
    const bool wide = head & 0x80;
    const int length = head & 0x3F;
    std::u16string text;
    for (int i = 0; i < length; ++i) {
        char16_t unit = input_.byte();
        if (wide) unit = static_cast<char16_t>(unit | input_.byte() << 8);
        text.push_back(unit);
    }
    return text;
}

// Descriptor byte: bits 0-1 identity (0 the tester; 1 tester IDs, strings from
// the input; 2 tester strings, IDs from the input; 3 another make), bit 2 the
// open fails (bit 3: for want of permission), bit 4 attributes unreadable,
// bit 5 strings unreadable, bit 6 a character above U+00FF in front of the
// manufacturer string.
FuzzTester::Device FuzzTester::describeDevice(std::size_t index) {
    const std::uint8_t d = input_.byte();
    Device device;
    // Paths follow list position, so index 0 shares fuzz:hidraw0 with the default listing, replug
    // and restarts.
    device.info.path = "fuzz:hidraw" + std::to_string(index);
    device.info.vendorId = kTesterVendorId;
    device.info.productId = kTesterProductId;
    device.info.manufacturer = widen(kTesterManufacturer);
    device.info.product = widen(kTesterProduct);
    device.tester = true;
    // Every device starts as the real tester and is then altered. Only case 3 makes a device that
    // the model does not answer.
    switch (d & 3) {
        case 0: break;
        case 1:
            device.info.manufacturer = inputString();
            device.info.product = inputString();
            break;
        case 2:
            // IDs from the input take the first byte as the low byte.
            device.info.vendorId = static_cast<std::uint16_t>(input_.byte() | input_.byte() << 8);
            device.info.productId = static_cast<std::uint16_t>(input_.byte() | input_.byte() << 8);
            break;
        case 3:
            device.info.vendorId = 0x046D;
            device.info.productId = 0xC52B;
            device.info.manufacturer = widen("Logitech");
            device.info.product = widen("USB Receiver");
            device.tester = false;
            break;
    }
    if (d & 4) {
        device.openable = false;
        device.failure = (d & 8) ? OpenStatus::PermissionDenied : OpenStatus::Failed;
    }
    device.attributesReadable = !(d & 16);
    device.stringsReadable = !(d & 32);
    if (d & 64) device.info.manufacturer.insert(device.info.manufacturer.begin(), u'\u0176');
    return device;
}

// Each call replaces the whole listing, so open and firstMatch only see devices from the latest
// enumerate.
std::vector<HidDeviceInfo> FuzzTester::enumerate() {
    std::lock_guard lock(mutex_);
    devices_.clear();
    const std::uint8_t listing = input_.byte();
    // With the high bit set, e.g. 0x80 lists no device and 0x83 lists three described ones.
    if (listing < 0x80) {
        devices_.push_back(Device{});
        Device& tester = devices_.back();
        tester.info.path = "fuzz:hidraw0";
        tester.info.vendorId = kTesterVendorId;
        tester.info.productId = kTesterProductId;
        tester.info.manufacturer = widen(kTesterManufacturer);
        tester.info.product = widen(kTesterProduct);
        tester.tester = true;
    } else {
        for (std::size_t i = 0; i < (listing & 3u); ++i) devices_.push_back(describeDevice(i));
    }
    // A tester that has left the bus is not listed, whatever it looked like.
    if (!present_) {
        std::erase_if(devices_, [](const Device& d) { return d.tester; });
    }
    std::vector<HidDeviceInfo> list;
    for (const Device& d : devices_) list.push_back(d.info);
    return list;
}

// Looks up the path in the last listing only; the first matching entry wins, and an unlisted path
// gives NotFound.
std::unique_ptr<HidHandle> FuzzTester::open(const std::string& path, OpenStatus& status) {
    std::lock_guard lock(mutex_);
    for (const Device& d : devices_) {
        if (d.info.path != path) continue;
        if (!d.openable) {
            status = d.failure;
            return nullptr;
        }
        status = OpenStatus::Ok;
        ++openHandles_;
        return std::make_unique<FuzzHandle>(*this, d.info, d.tester, d.attributesReadable,
                                            d.stringsReadable);
    }
    status = OpenStatus::NotFound;
    return nullptr;
}

std::uint64_t FuzzTester::generation() const { return generation_; }

// Returns the first listed path that passes every test a correct search applies: openable,
// readable attributes and strings, tester IDs, and names that narrow to the tester's.
std::optional<std::string> FuzzTester::firstMatch() const {
    std::lock_guard lock(mutex_);
    for (const Device& d : devices_) {
        if (!d.openable || !d.attributesReadable || !d.stringsReadable) continue;
        if (d.info.vendorId != kTesterVendorId || d.info.productId != kTesterProductId) continue;
        if (narrowTo8Bit(d.info.manufacturer) != kTesterManufacturer) continue;
        if (narrowTo8Bit(d.info.product) != kTesterProduct) continue;
        return d.info.path;
    }
    return std::nullopt;
}

void FuzzTester::handleClosed() {
    std::lock_guard lock(mutex_);
    --openHandles_;
}

int FuzzTester::openHandles() const {
    std::lock_guard lock(mutex_);
    return openHandles_;
}

bool FuzzTester::present() const {
    std::lock_guard lock(mutex_);
    return present_;
}

void FuzzTester::replug() {
    std::lock_guard lock(mutex_);
    // Repeated replugs while present add no further arrival.
    if (present_) return;
    present_ = true;
    events_.push({DeviceEvent::Kind::Arrival, "fuzz:hidraw0"});
}

void FuzzTester::vanish(const std::string& path) {
    // Bumping the generation kills every older handle. Dropping the pending answer and both late
    // queues keeps replies from the old connection out of the new one.
    ++generation_;
    present_ = false;
    answer_.reset();
    lateAnyRead_.clear();
    lateNextWait_.clear();
    events_.push({DeviceEvent::Kind::Removal, path});
}

bool FuzzTester::write(std::uint64_t generation, const std::string& path, const Report& report) {
    std::lock_guard lock(mutex_);
    // Reports are shown to the checks before any refusal, so writes on dead handles are logged
    // too.
    checks_.onSend(report);
    if (generation != generation_) return false;
    // Only live-generation writes count; e.g. the 66th such write (writes_ 65) tests mask bit 1. A
    // masked write still advances the count but never reaches the model.
    const std::uint64_t bit = writes_++ % 64;
    if (writeFailureMask_ >> bit & 1) return false;
    Payload payload{};
    // Byte 0 of the report is skipped; the rest fills the payload.
    std::copy(report.begin() + 1, report.end(), payload.begin());
    const sim::SimulatedTester::Outcome outcome = model_.receive(payload);
    // A command without a reply leaves any earlier unread answer in place.
    if (outcome.reply) answer_ = outcome.reply;
    if (outcome.restart) {
        // A restart is a removal, then an arrival, in one step. vanish kills the handles and
        // queues the removal, the model is power-cycled, and present_ is set again, so both events
        // come out of the same drain.
        vanish(path);
        model_.powerCycle();
        present_ = true;
        events_.push({DeviceEvent::Kind::Arrival, path});
    }
    return true;
}

int FuzzTester::deliver(const Payload& reply, int count, Payload& payload) {
    // The whole payload is zeroed first, so a short reply leaves a zero tail and the count
    // returned is the one given.
    payload.fill(0);
    std::copy_n(reply.begin(), count, payload.begin());
    return count;
}

int FuzzTester::read(std::uint64_t generation, const std::string& path, Payload& payload,
                     int timeoutMs) {
    std::lock_guard lock(mutex_);
    // A waiting read on a dead handle still reports -1 to the checks; a poll reports nothing.
    if (generation != generation_) {
        if (timeoutMs > 0) checks_.onWaitingRead(-1, payload);
        return -1;
    }
    // Replies queued by control 4 are served first, to polls as well as waiting reads, and spend
    // no control byte.
    if (!lateAnyRead_.empty()) {
        const Payload late = lateAnyRead_.front();
        lateAnyRead_.pop_front();
        const int n = deliver(late, static_cast<int>(kPayloadSize), payload);
        if (timeoutMs > 0) checks_.onWaitingRead(n, payload);
        return n;
    }
    if (timeoutMs <= 0) return 0;  // a poll: nothing else is waiting yet

    int result = 0;
    // A control-5 reply goes only to the next waiting read, after polls have found nothing. That
    // read takes no control byte.
    if (!lateNextWait_.empty()) {
        result = deliver(lateNextWait_.front(), static_cast<int>(kPayloadSize), payload);
        lateNextWait_.pop_front();
        // This command's own answer comes after the time-out, one behind.
        if (answer_) lateAnyRead_.push_back(*std::exchange(answer_, std::nullopt));
    } else {
        const std::uint8_t control = input_.byte();
        // The pending answer is taken whatever the control byte says, so cases 1, 3, 6 and 7 lose
        // it.
        const std::optional<Payload> answer = std::exchange(answer_, std::nullopt);
        switch (control & 7) {
            case 0:
                if (answer) result = deliver(*answer, static_cast<int>(kPayloadSize), payload);
                break;
            case 1: {
                Payload reply{};
                // got can fall short of length when the input runs out, and that shorter count is
                // what the read returns.
                const std::size_t length = std::min<std::size_t>(input_.byte(), kPayloadSize);
                const std::size_t got = input_.bytes(std::span(reply).first(length));
                result = deliver(reply, static_cast<int>(got), payload);
                break;
            }
            case 2: {
                const std::uint8_t index = input_.byte();
                const std::uint8_t value = input_.byte();
                if (answer) {
                    Payload reply = *answer;
                    // With no answer this is a time-out, but the index and value bytes are still
                    // consumed.
                    reply[index % kPayloadSize] = value;
                    result = deliver(reply, static_cast<int>(kPayloadSize), payload);
                }
                break;
            }
            case 3: break;
            case 4:
            case 5: {
                Payload reply{};
                if (answer) {
                    reply = *answer;
                } else {
                    // With no pending answer, 64 input bytes make the late reply.
                    input_.bytes(reply);
                }
                if ((control & 7) == 4) {
                    // The high five bits add copies; e.g. control 0x0C gives 1 + 1 = 2 copies.
                    const int copies = 1 + (control >> 3);
                    for (int i = 0; i < copies; ++i) lateAnyRead_.push_back(reply);
                } else {
                    lateNextWait_.push_back(reply);
                }
                break;
            }
            case 6: result = -1; break;
            case 7:
                // vanish expects the lock, which is already held here.
                vanish(path);
                result = -1;
                break;
        }
    }
    // Each waiting read ends with exactly one report to the checks, including a time-out (0) and
    // an error (-1).
    checks_.onWaitingRead(result, payload);
    return result;
}

}  // namespace veltra::fuzz
