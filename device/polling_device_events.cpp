/*
 * Finds arrivals and removals by comparing successive device listings. look pairs each path with a
 * key made from its node's inode and change time. The constructor records the first look as known
 * and arms a periodic timer whose fd tells the caller when to drain. drain compares a new look
 * with known_ and then replaces known_ with it.
 */
#include "device/polling_device_events.h"

#include <sys/stat.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace veltra {

std::vector<PollingDeviceEvents::Seen> PollingDeviceEvents::look(HidTransport& transport) {
    std::vector<Seen> seen;
    for (const HidDeviceInfo& info : transport.enumerate()) {
        std::string node;
        struct stat st {};
        if (::stat(info.path.c_str(), &st) == 0) {
            // Key example: inode 812 with ctime 1700.25 s gives "812:1700.250000000". A recreated
            // node changes this key even when the path stays the same.
            node = std::to_string(st.st_ino) + ":" + std::to_string(st.st_ctim.tv_sec) + "." +
                   std::to_string(st.st_ctim.tv_nsec);
        }
        // When stat fails the key is empty, so the entry is compared by path alone.
        seen.push_back({info.path, std::move(node)});
    }
    return seen;
}

PollingDeviceEvents::PollingDeviceEvents(HidTransport& transport,
                                         std::chrono::milliseconds interval)
    : transport_(transport), known_(look(transport)) {
    fd_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd_ < 0) return;
    // The period is at least 1 ms; 1500 ms gives 1 s plus 500000000 ns. it_value equals
    // it_interval, so the first expiry comes one interval after construction.
    const auto ms = std::max<std::int64_t>(interval.count(), 1);
    itimerspec period{};
    period.it_interval.tv_sec = static_cast<time_t>(ms / 1000);
    period.it_interval.tv_nsec = static_cast<long>(ms % 1000 * 1000000);
    period.it_value = period.it_interval;
    if (::timerfd_settime(fd_, 0, &period, nullptr) < 0) {
        ::close(fd_);
        // Without a timer fd() is -1. drain still works when called.
        fd_ = -1;
    }
}

PollingDeviceEvents::~PollingDeviceEvents() {
    if (fd_ >= 0) ::close(fd_);
}

std::vector<DeviceEvent> PollingDeviceEvents::drain() {
    if (fd_ >= 0) {
        std::uint64_t expirations = 0;  // resets the timer's readiness; EAGAIN when not due
        [[maybe_unused]] const ssize_t n = ::read(fd_, &expirations, sizeof expirations);
    }
    std::vector<Seen> now = look(transport_);
    auto in = [](const std::vector<Seen>& list, const Seen& s) {
        return std::find(list.begin(), list.end(), s) != list.end();
    };
    std::vector<DeviceEvent> events;
    for (const Seen& s : known_) {
        // Seen compares both path and key, so a path whose key changed counts as gone here and as
        // new below.
        if (!in(now, s)) events.push_back({DeviceEvent::Kind::Removal, s.path});
    }
    for (const Seen& s : now) {
        if (!in(known_, s)) events.push_back({DeviceEvent::Kind::Arrival, s.path});
    }
    known_ = std::move(now);
    return events;
}

}  // namespace veltra
