#pragma once
// The protocol's pauses (10, 20, 150, 200, 1500, 100 ms) all go through a Pacer.
// In production it sleeps; a pause on a thread that runs under a StopScope ends
// early when that scope's stop is requested, so stopping an acquisition loop
// never waits out a 1500 ms pause. Tests record the pauses instead of waiting.

#include <chrono>
#include <stop_token>

namespace veltra {

using Millis = std::chrono::milliseconds;

class Pacer {
public:
    virtual ~Pacer() = default;
    virtual void pause(Millis duration) = 0;
};

// Sleeps for the duration, or until the calling thread's stop token (see
// StopScope) is requested.
class SleepPacer final : public Pacer {
public:
    void pause(Millis duration) override;
};

// Binds a stop token to the current thread for as long as the scope lives.
class StopScope {
public:
    explicit StopScope(std::stop_token token);
    ~StopScope();
    StopScope(const StopScope&) = delete;
    StopScope& operator=(const StopScope&) = delete;

    // The token bound to the calling thread (a token that never stops when none).
    static std::stop_token current();

private:
    std::stop_token previous_;
};

// Waits like SleepPacer::pause, for code that paces itself outside the protocol.
void stopAwareSleep(Millis duration);

}  // namespace veltra
