#include "sim/timer_thread.h"

namespace veltra::sim {

TimerThread::~TimerThread() { stop(); }

void TimerThread::schedule(Clock::time_point when, Task task) {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    tasks_.emplace(when, std::move(task));
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    wake_.notify_one();
}

void TimerThread::stop() {
    std::thread thread;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        tasks_.clear();
        thread = std::move(thread_);
    }
    wake_.notify_one();
    if (thread.joinable()) thread.join();
}

void TimerThread::run() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (tasks_.empty()) {
            wake_.wait(lock);
            continue;
        }
        const auto first = tasks_.begin();
        // A copy: the wait reads the deadline again after waking, and stop()
        // may have freed the task's node meanwhile.
        const Clock::time_point due = first->first;
        if (Clock::now() < due) {
            wake_.wait_until(lock, due);
            continue;
        }
        Task task = std::move(first->second);
        tasks_.erase(first);
        // Run unlocked: the task takes its owner's locks, and the owner schedules
        // while holding them.
        lock.unlock();
        task();
        lock.lock();
    }
}

}  // namespace veltra::sim
