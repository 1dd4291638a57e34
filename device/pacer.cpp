/*
 * Carries a stop token per thread so that pauses can end early. StopScope binds a token to the
 * thread and restores the previous one when it ends, so scopes nest. stopAwareSleep and SleepPacer
 * wait on that token.
 */
#include "device/pacer.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace veltra {

namespace {
thread_local std::stop_token tCurrentToken;
}

StopScope::StopScope(std::stop_token token) : previous_(tCurrentToken) {
    tCurrentToken = std::move(token);
}

StopScope::~StopScope() { tCurrentToken = previous_; }

std::stop_token StopScope::current() { return tCurrentToken; }

void stopAwareSleep(Millis duration) {
    if (duration <= Millis::zero()) return;
    std::stop_token token = tCurrentToken;
    // With no token or one that can never stop, a plain sleep.
    if (!token.stop_possible()) {
        std::this_thread::sleep_for(duration);
        return;
    }
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    // The predicate never holds, so the wait ends only when the duration runs out or stop is
    // requested. The local mutex and condition variable exist only to give the wait something to
    // block on.
    wake.wait_for(lock, token, duration, [] { return false; });
}

void SleepPacer::pause(Millis duration) { stopAwareSleep(duration); }

}  // namespace veltra
