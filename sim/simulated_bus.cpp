/*
 * Simulates a USB HID bus inside the process. One Core holds one slot per device under a single
 * mutex; SimulatedBus is its public face, and SimulatedHandle is what open returns. A write goes
 * to the slot's SimulatedTester, whose replies queue per slot until read takes them. A tester
 * asking for a restart leaves the bus and returns according to the restart mode: at once, after a
 * timer, or when finishRestart is called. Each handle remembers the slot's generation at open, so
 * once its device leaves, that handle fails for good even after the device returns. Arrival and
 * removal events go to an EventChannel that callers poll through fd and drain.
 */
#include "sim/simulated_bus.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <stdexcept>

#include "device/pacer.h"
#include "device/usb_hardware.h"
#include "sim/event_channel.h"
#include "sim/timer_thread.h"

namespace veltra::sim {

namespace {

// Each byte becomes a code unit of the same value, so ASCII text keeps its characters.
std::u16string widen(const char* text) {
    std::u16string out;
    for (; *text; ++text) out.push_back(static_cast<unsigned char>(*text));
    return out;
}

// A real hidraw reader buffers a bounded number of input reports; older ones
// are lost when nobody reads.
constexpr std::size_t kReplyQueueLimit = 64;

}  // namespace

DeviceIdentity DeviceIdentity::tester() {
    return {kTesterVendorId, kTesterProductId, widen(kTesterManufacturer), widen(kTesterProduct),
            true};
}

// Bus and handles share the core through shared_ptr, so a handle kept after the bus is destroyed
// still reaches it; closed then makes every handle call fail.
class SimulatedBus::Core {
public:
    struct Slot {
        enum class State { Present, Absent, Restarting };
        std::string path;
        DeviceIdentity identity;
        OpenStatus openStatus = OpenStatus::Ok;
        State state = State::Present;
        std::uint64_t generation = 0;  // bumped whenever the device leaves the bus
        std::uint64_t restartId = 0;   // tells a pending re-arrival it is still wanted
        std::shared_ptr<SimulatedTester> tester;
        std::deque<Payload> replies;
    };

    mutable std::mutex mutex;
    std::condition_variable_any changed;  // replies queued, devices gone, bus closed
    std::vector<Slot> slots;
    EventChannel events;
    TimerThread timer;
    bool closed = false;
    RestartMode restartMode = RestartMode::Delayed;
    std::chrono::milliseconds restartDelay = kDefaultRestartDelay;
    ReadTimeouts timeouts = ReadTimeouts::Real;

    // Public methods taking an index go through here, so a bad index throws instead of indexing
    // past the vector.
    Slot& at(std::size_t index) {
        if (index >= slots.size()) {
            throw std::out_of_range("no simulated device " + std::to_string(index));
        }
        return slots[index];
    }

    // The check every handle operation makes: the bus is open, the slot is present and its
    // generation still equals the one captured when the handle was opened.
    bool alive(std::size_t index, std::uint64_t generation) const {
        if (closed || index >= slots.size()) return false;
        const Slot& slot = slots[index];
        return slot.state == Slot::State::Present && slot.generation == generation;
    }

    std::size_t add(DeviceIdentity identity, std::shared_ptr<SimulatedTester> tester,
                    bool present) {
        std::lock_guard lock(mutex);
        Slot slot;
        // Slots are never removed, so the index makes the path unique; the third device added is
        // "sim:hidraw2".
        slot.path = "sim:hidraw" + std::to_string(slots.size());
        slot.identity = std::move(identity);
        slot.tester = std::move(tester);
        slot.state = present ? Slot::State::Present : Slot::State::Absent;
        slots.push_back(std::move(slot));
        return slots.size() - 1;
    }

    // Caller holds the mutex.
    void leave(std::size_t index, Slot::State next) {
        Slot& slot = slots[index];
        slot.state = next;
        ++slot.generation;
        ++slot.restartId;
        slot.replies.clear();
        if (slot.tester) slot.tester->powerCycle();
        events.push({DeviceEvent::Kind::Removal, slot.path});
        changed.notify_all();
    }

    // Caller holds the mutex.
    void arrive(std::size_t index) {
        Slot& slot = slots[index];
        slot.state = Slot::State::Present;
        ++slot.restartId;
        events.push({DeviceEvent::Kind::Arrival, slot.path});
    }

    // Caller holds the mutex.
    void restart(std::size_t index) {
        leave(index, Slot::State::Restarting);
        switch (restartMode) {
            case RestartMode::Instant: arrive(index); break;
            case RestartMode::Manual: break;
            case RestartMode::Delayed: {
                // If the device is unplugged or restarted again before the timer fires, restartId
                // moves on and backFromRestart finds a mismatch and does nothing.
                const std::uint64_t id = slots[index].restartId;
                // The timer is joined before this core can go away.
                timer.schedule(TimerThread::Clock::now() + restartDelay,
                               [this, index, id] { backFromRestart(index, id); });
                break;
            }
        }
    }

    void backFromRestart(std::size_t index, std::uint64_t restartId) {
        std::lock_guard lock(mutex);
        if (closed) return;
        Slot& slot = slots[index];
        if (slot.state == Slot::State::Restarting && slot.restartId == restartId) arrive(index);
    }

    bool write(std::size_t index, std::uint64_t generation, const Report& report) {
        std::lock_guard lock(mutex);
        if (!alive(index, generation)) return false;
        // Byte 0 is the report ID; the remaining bytes form the payload passed to the tester.
        if (report[0] != 0) return false;  // the tester's reports carry no report ID
        Slot& slot = slots[index];
        if (!slot.tester) return true;  // a plain device takes it and says nothing
        Payload payload{};
        std::copy(report.begin() + 1, report.end(), payload.begin());
        const SimulatedTester::Outcome outcome = slot.tester->receive(payload);
        if (outcome.reply) {
            // The queue is capped at kReplyQueueLimit: when a 65th reply arrives unread, the
            // oldest one is dropped.
            if (slot.replies.size() >= kReplyQueueLimit) slot.replies.pop_front();
            slot.replies.push_back(*outcome.reply);
            changed.notify_all();
        }
        // leave clears the queue, so a reply queued just above is discarded when the same write
        // also asks for a restart.
        if (outcome.restart) restart(index);
        return true;
    }

    // Returns -1 for a stale handle or closed bus, 0 when nothing arrived in time, otherwise the
    // payload size. Outside ReadTimeouts::Real it never waits, and a negative timeout waits with
    // no limit. The stop token from StopScope::current() can end the wait early, and an empty
    // queue then yields 0.
    int read(std::size_t index, std::uint64_t generation, Payload& payload, int timeoutMs) {
        std::unique_lock lock(mutex);
        if (!alive(index, generation)) return -1;
        const auto ready = [&] {
            return !alive(index, generation) || !slots[index].replies.empty();
        };
        if (!ready() && timeouts == ReadTimeouts::Real) {
            const std::stop_token stop = StopScope::current();
            if (timeoutMs < 0) {
                changed.wait(lock, stop, ready);
            } else {
                changed.wait_for(lock, stop, std::chrono::milliseconds(timeoutMs), ready);
            }
        }
        // Checked again because the device may have left, or the bus closed, while the wait had
        // the mutex released.
        if (!alive(index, generation)) return -1;
        std::deque<Payload>& replies = slots[index].replies;
        if (replies.empty()) return 0;
        payload = replies.front();
        replies.pop_front();
        return static_cast<int>(payload.size());
    }

    bool identityIfAlive(std::size_t index, std::uint64_t generation, DeviceIdentity& out) const {
        std::lock_guard lock(mutex);
        if (!alive(index, generation)) return false;
        out = slots[index].identity;
        return true;
    }

    void shutdown() {
        timer.stop();  // unlocked: a running re-arrival takes the mutex
        std::lock_guard lock(mutex);
        // With closed set, every alive check fails, so blocked readers wake with -1 and handles
        // kept past the bus fail from then on.
        closed = true;
        changed.notify_all();
    }
};

namespace {

// Keeps only the slot index and the generation seen at open; every call is answered by the core
// under its mutex, so the answers reflect the bus at call time.
class SimulatedHandle final : public HidHandle {
public:
    SimulatedHandle(std::shared_ptr<SimulatedBus::Core> core, std::size_t index,
                    std::uint64_t generation, std::string path)
        : core_(std::move(core)), index_(index), generation_(generation), path_(std::move(path)) {}

    const std::string& path() const override { return path_; }

    bool attributes(std::uint16_t& vendorId, std::uint16_t& productId) override {
        DeviceIdentity identity;
        if (!core_->identityIfAlive(index_, generation_, identity)) return false;
        vendorId = identity.vendorId;
        productId = identity.productId;
        return true;
    }

    bool manufacturerString(std::u16string& text) override {
        return text_(text, &DeviceIdentity::manufacturer);
    }
    bool productString(std::u16string& text) override {
        return text_(text, &DeviceIdentity::product);
    }

    bool write(const Report& report) override { return core_->write(index_, generation_, report); }

    int read(Payload& payload, int timeoutMs) override {
        return core_->read(index_, generation_, payload, timeoutMs);
    }

private:
    // Fails for a stale handle or a device whose strings are marked unreadable; longer strings are
    // cut to 255 code units.
    bool text_(std::u16string& text, std::u16string DeviceIdentity::*field) {
        DeviceIdentity identity;
        if (!core_->identityIfAlive(index_, generation_, identity) || !identity.stringsReadable) {
            return false;
        }
        text = (identity.*field).substr(0, 255);
        return true;
    }

    std::shared_ptr<SimulatedBus::Core> core_;
    std::size_t index_;
    std::uint64_t generation_;
    std::string path_;
};

}  // namespace

SimulatedBus::SimulatedBus() : core_(std::make_shared<Core>()) {}

SimulatedBus::~SimulatedBus() { core_->shutdown(); }

// Testers always get the tester's vendor, product and strings; the returned index is what the
// other methods take.
std::size_t SimulatedBus::addTester(std::shared_ptr<SimulatedTester> tester, bool present) {
    if (!tester) throw std::invalid_argument("no tester");
    return core_->add(DeviceIdentity::tester(), std::move(tester), present);
}

// Without a tester, writes are accepted and dropped, and reads never get a reply.
std::size_t SimulatedBus::addDevice(DeviceIdentity identity, bool present) {
    return core_->add(std::move(identity), nullptr, present);
}

std::size_t SimulatedBus::deviceCount() const {
    std::lock_guard lock(core_->mutex);
    return core_->slots.size();
}

std::string SimulatedBus::path(std::size_t index) const {
    std::lock_guard lock(core_->mutex);
    return core_->at(index).path;
}

std::shared_ptr<SimulatedTester> SimulatedBus::tester(std::size_t index) const {
    std::lock_guard lock(core_->mutex);
    return core_->at(index).tester;
}

DeviceIdentity SimulatedBus::identity(std::size_t index) const {
    std::lock_guard lock(core_->mutex);
    return core_->at(index).identity;
}

void SimulatedBus::setIdentity(std::size_t index, DeviceIdentity identity) {
    std::lock_guard lock(core_->mutex);
    core_->at(index).identity = std::move(identity);
}

void SimulatedBus::setOpenStatus(std::size_t index, OpenStatus status) {
    std::lock_guard lock(core_->mutex);
    core_->at(index).openStatus = status;
}

bool SimulatedBus::present(std::size_t index) const {
    std::lock_guard lock(core_->mutex);
    return core_->at(index).state == Core::Slot::State::Present;
}

void SimulatedBus::plug(std::size_t index) {
    std::lock_guard lock(core_->mutex);
    // From Restarting this also bumps restartId, so a pending timed return no longer fires.
    if (core_->at(index).state != Core::Slot::State::Present) core_->arrive(index);
}

void SimulatedBus::unplug(std::size_t index) {
    std::lock_guard lock(core_->mutex);
    Core::Slot& slot = core_->at(index);
    switch (slot.state) {
        case Core::Slot::State::Present: core_->leave(index, Core::Slot::State::Absent); break;
        case Core::Slot::State::Restarting:
            // Already gone from the bus; only the coming back is cancelled.
            slot.state = Core::Slot::State::Absent;
            ++slot.restartId;
            break;
        case Core::Slot::State::Absent: break;
    }
}

// This completes a restart in Manual mode. In Delayed mode it brings the device back early, and
// the timer's later call then finds a different restartId.
void SimulatedBus::finishRestart(std::size_t index) {
    std::lock_guard lock(core_->mutex);
    if (core_->at(index).state == Core::Slot::State::Restarting) core_->arrive(index);
}

void SimulatedBus::setRestartMode(RestartMode mode) {
    std::lock_guard lock(core_->mutex);
    core_->restartMode = mode;
}

void SimulatedBus::setRestartDelay(std::chrono::milliseconds delay) {
    std::lock_guard lock(core_->mutex);
    // A negative delay is clamped to zero, so the timed return is scheduled for now.
    core_->restartDelay = std::max(delay, std::chrono::milliseconds::zero());
}

void SimulatedBus::setReadTimeouts(ReadTimeouts mode) {
    std::lock_guard lock(core_->mutex);
    core_->timeouts = mode;
}

std::vector<HidDeviceInfo> SimulatedBus::enumerate() {
    std::lock_guard lock(core_->mutex);
    std::vector<HidDeviceInfo> out;
    for (const Core::Slot& slot : core_->slots) {
        // Absent and restarting devices are left out, as a real bus would not list them.
        if (slot.state != Core::Slot::State::Present) continue;
        out.push_back({slot.path, slot.identity.vendorId, slot.identity.productId,
                       slot.identity.manufacturer, slot.identity.product});
    }
    return out;
}

// Only a present device with that exact path matches. A status forced with setOpenStatus fails the
// open with that status; no match at all gives NotFound.
std::unique_ptr<HidHandle> SimulatedBus::open(const std::string& path, OpenStatus& status) {
    std::lock_guard lock(core_->mutex);
    for (std::size_t i = 0; i < core_->slots.size(); ++i) {
        const Core::Slot& slot = core_->slots[i];
        if (slot.path != path || slot.state != Core::Slot::State::Present) continue;
        status = slot.openStatus;
        if (status != OpenStatus::Ok) return nullptr;
        return std::make_unique<SimulatedHandle>(core_, i, slot.generation, slot.path);
    }
    status = OpenStatus::NotFound;
    return nullptr;
}

// Becomes readable when arrivals or removals are queued; drain then takes them in order.
int SimulatedBus::fd() const { return core_->events.fd(); }

std::vector<DeviceEvent> SimulatedBus::drain() { return core_->events.drain(); }

}  // namespace veltra::sim
