/*
 * Pairs a mutex-guarded event list with a nonblocking eventfd counter. push appends an event and
 * adds 1 to the counter. drain reads the counter back to 0 and hands over the list, under the same
 * lock, so the fd and the list stay in step.
 */
#include "sim/event_channel.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace veltra::sim {

EventChannel::EventChannel() : fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

EventChannel::~EventChannel() {
    if (fd_ >= 0) ::close(fd_);
}

void EventChannel::push(DeviceEvent event) {
    std::lock_guard lock(mutex_);
    pending_.push_back(std::move(event));
    if (fd_ >= 0) {
        const std::uint64_t one = 1;
        // A failed write is ignored; the event stays queued for the next drain.
        [[maybe_unused]] const ssize_t n = ::write(fd_, &one, sizeof one);
    }
}

std::vector<DeviceEvent> EventChannel::drain() {
    std::lock_guard lock(mutex_);
    if (fd_ >= 0) {
        std::uint64_t count = 0;  // resets the counter; EAGAIN when it was 0 already
        [[maybe_unused]] const ssize_t n = ::read(fd_, &count, sizeof count);
    }
    std::vector<DeviceEvent> out;
    out.swap(pending_);
    return out;
}

}  // namespace veltra::sim
