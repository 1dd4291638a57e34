// The long-work runner: the work runs on a worker while the GUI thread keeps
// going, its progress reaches the status bar, its result arrives on the GUI
// thread after the worker was joined, a second start is refused while one runs,
// and stop asks the work to end and joins it.

#include "app/commands/device_work_runner.h"

#include <QProgressBar>
#include <QThread>
#include <QtTest>
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "display/status_bar_ex.h"

using namespace veltra;

namespace {

// A gate the work waits at until the test opens it.
class Gate {
public:
    void open() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }
    void wait() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

constexpr int kWaitMs = 5000;

}  // namespace

class DeviceWorkRunnerTest : public QObject {
    Q_OBJECT

private slots:
    void progressInTheStatusBarAndTheResultOnTheGuiThread() {
        CStatusBarEx bar;
        bar.setPanes(2);
        bar.show();
        DeviceWorkRunner runner(&bar);
        Gate halfway;
        Gate finish;
        std::atomic<bool> workOnGuiThread{true};
        QThread* doneThread = nullptr;
        int result = 0;
        int finished = 0;
        connect(&runner, &DeviceWorkRunner::finished, [&] { ++finished; });

        QVERIFY(runner.start<int>(
            [&](WorkProgress& progress) {
                workOnGuiThread = QThread::currentThread() == qApp->thread();
                progress.progressRange(4);
                progress.progressStep();
                progress.progressStep();
                halfway.wait();
                progress.progressStep();
                finish.wait();
                return 42;
            },
            [&](int value) {
                doneThread = QThread::currentThread();
                result = value;
            }));
        QVERIFY(runner.busy());
        halfway.open();
        // The GUI thread goes on while the work waits: the steps arrive.
        QTRY_COMPARE_WITH_TIMEOUT(bar.progress()->value(), 3, kWaitMs);
        QVERIFY(bar.progressShown());
        QCOMPARE(bar.progress()->maximum(), 4);
        QCOMPARE(result, 0);
        QVERIFY(runner.busy());

        finish.open();
        QTRY_COMPARE_WITH_TIMEOUT(finished, 1, kWaitMs);
        QVERIFY(!workOnGuiThread);
        QCOMPARE(doneThread, qApp->thread());
        QCOMPARE(result, 42);
        QVERIFY(!runner.busy());
        QVERIFY(!bar.progressShown());
    }

    void aSecondWorkIsRefusedWhileOneRuns() {
        DeviceWorkRunner runner(nullptr);
        Gate gate;
        std::atomic<int> runs{0};
        auto work = [&](WorkProgress&) -> DeviceWorkRunner::Finish {
            runs.fetch_add(1);
            gate.wait();
            return {};
        };
        QVERIFY(runner.start(work));
        QVERIFY(!runner.start(work));
        gate.open();
        QTRY_VERIFY_WITH_TIMEOUT(!runner.busy(), kWaitMs);
        QCOMPARE(runs.load(), 1);
        // Idle again: the next one starts.
        QVERIFY(runner.start([](WorkProgress&) { return DeviceWorkRunner::Finish{}; }));
        QTRY_VERIFY_WITH_TIMEOUT(!runner.busy(), kWaitMs);
    }

    void stopAsksTheWorkToEndJoinsAndDropsTheResult() {
        DeviceWorkRunner runner(nullptr);
        std::atomic<bool> ended{false};
        std::atomic<bool> started{false};
        bool delivered = false;
        QVERIFY(runner.start([&](WorkProgress& progress) {
            started = true;
            while (!progress.stopRequested()) std::this_thread::yield();
            ended = true;
            return DeviceWorkRunner::Finish([&] { delivered = true; });
        }));
        QTRY_VERIFY_WITH_TIMEOUT(started.load(), kWaitMs);
        runner.stop();
        QVERIFY(ended.load());  // joined: the work is over when stop returns
        QVERIFY(!runner.busy());
        QTest::qWait(20);  // a queued delivery, were there one, would run now
        QVERIFY(!delivered);
    }

    void destroyingTheRunnerJoinsItsWorker() {
        std::atomic<bool> ended{false};
        {
            DeviceWorkRunner runner(nullptr);
            QVERIFY(runner.start([&](WorkProgress& progress) {
                while (!progress.stopRequested()) std::this_thread::yield();
                ended = true;
                return DeviceWorkRunner::Finish{};
            }));
        }
        QVERIFY(ended.load());
    }
};

QTEST_MAIN(DeviceWorkRunnerTest)
#include "device_work_runner_test.moc"
