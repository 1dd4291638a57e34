#pragma once
// Runs tasks at a later time on one background thread (started on first use).
// stop() drops what has not run yet and joins the thread; the destructor stops.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace veltra::sim {

class TimerThread {
public:
    using Clock = std::chrono::steady_clock;
    using Task = std::function<void()>;

    TimerThread() = default;
    ~TimerThread();
    TimerThread(const TimerThread&) = delete;
    TimerThread& operator=(const TimerThread&) = delete;

    // Ignored after stop().
    void schedule(Clock::time_point when, Task task);
    // Must not be called from a task.
    void stop();

private:
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::multimap<Clock::time_point, Task> tasks_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace veltra::sim
