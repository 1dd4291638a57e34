#pragma once
// Runs a sequence of device operations on a worker thread, so that the window
// stays responsive while it takes seconds (the one-key setting of a multi-board
// tester, a project file's save and load, the expansion board Save, the
// recovery switch). The work's own order is the order on the wire; its
// progress shows in the status bar's progress control; its result is handed
// back on the GUI thread after the worker has been joined. One work at a time.
//
// Threads: start, stop, busy and the destructor are for the GUI thread. The
// worker reaches the GUI thread only through a queue guarded by a mutex,
// drained by a queued call, so nothing the work does touches a widget.

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <variant>
#include <vector>

#include "device/language.h"
#include "engine/work_progress.h"

namespace veltra {

class CStatusBarEx;

// Shown when work is asked for while earlier work still runs.
inline constexpr Bilingual kDeviceWorkBusy{
    "The tester is still busy with the last setting. Please wait until it has finished.",
    "设备正在执行上一次设置，请等待完成后再操作！"};

class DeviceWorkRunner : public QObject {
    Q_OBJECT

public:
    // What the work hands back: runs on the GUI thread once the worker is joined.
    using Finish = std::function<void()>;
    // The work itself: runs on the worker.
    using Work = std::function<Finish(WorkProgress&)>;

    // statusBar (may be null) shows the progress; the runner does not own it.
    explicit DeviceWorkRunner(CStatusBarEx* statusBar, QObject* parent = nullptr);
    // Stops and joins a work still running (its result is dropped).
    ~DeviceWorkRunner() override;

    // Starts work on a new worker. False, and nothing started, while an earlier
    // work runs or its result has not been delivered yet.
    bool start(Work work);

    // Convenience: done(result) runs on the GUI thread.
    template <typename Result>
    bool start(std::function<Result(WorkProgress&)> work, std::function<void(Result)> done) {
        return start([work = std::move(work), done = std::move(done)](WorkProgress& progress) {
            auto result = std::make_shared<Result>(work(progress));
            return Finish([done, result] { done(std::move(*result)); });
        });
    }

    // From start until the result was delivered (or stop).
    bool busy() const { return busy_; }
    // Asks the work to stop at its next safe point, joins the worker and drops
    // its result. Does nothing when idle.
    void stop();

signals:
    // After a work's result was delivered.
    void finished();

private:
    struct Range {
        int maximum;
    };
    struct Step {};
    struct Done {
        Finish finish;
    };
    using Event = std::variant<Range, Step, Done>;
    class Progress;

    void post(Event event);  // worker
    // GUI thread; invoked by name, so that the queued call allocates nothing
    // on the worker that ThreadSanitizer would see read on the GUI thread.
    Q_INVOKABLE void drain();
    void apply(const Event& event);

    QPointer<CStatusBarEx> statusBar_;
    bool busy_ = false;
    std::mutex queueLock_;
    std::vector<Event> queue_;  // guarded by queueLock_
    std::jthread worker_;
};

}  // namespace veltra
