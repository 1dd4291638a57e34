// The simulator's timer: order of tasks, and stopping while it waits.

#include "sim/timer_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace veltra::sim {
namespace {

using namespace std::chrono_literals;

// Lets a test wait, without a fixed sleep, until a task has run.
struct Ran {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int> order;

    TimerThread::Task mark(int value) {
        return [this, value] {
            std::lock_guard lock(mutex);
            order.push_back(value);
            changed.notify_all();
        };
    }
    void waitFor(std::size_t count) {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, 30s, [&] { return order.size() >= count; });
    }
};

TEST(TimerThread, RunsTasksInTheOrderOfTheirTimes) {
    Ran ran;
    TimerThread timer;
    const auto now = TimerThread::Clock::now();
    timer.schedule(now + 30ms, ran.mark(3));
    timer.schedule(now + 10ms, ran.mark(2));
    timer.schedule(now, ran.mark(1));
    ran.waitFor(3);
    timer.stop();
    EXPECT_EQ(ran.order, (std::vector<int>{1, 2, 3}));
}

// Stopping frees the tasks while the thread waits for the first one's time; the
// wait must not look at a freed task afterwards (AddressSanitizer caught that).
// The short pauses vary where the stop meets the thread; nothing waits on them.
TEST(TimerThread, StoppingWhileWaitingDropsTheTaskSafely) {
    for (int round = 0; round < 100; ++round) {
        Ran ran;
        std::atomic<bool> farRan{false};
        TimerThread timer;
        timer.schedule(TimerThread::Clock::now(), ran.mark(1));
        timer.schedule(TimerThread::Clock::now() + 1h, [&] { farRan = true; });
        ran.waitFor(1);  // the thread now goes on to wait for the far task
        std::this_thread::sleep_for(std::chrono::microseconds(20 * (round % 10)));
        timer.stop();
        EXPECT_FALSE(farRan);
        timer.schedule(TimerThread::Clock::now(), [&] { farRan = true; });  // ignored after stop
        EXPECT_FALSE(farRan);
    }
}

}  // namespace
}  // namespace veltra::sim
