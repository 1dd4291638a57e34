#include "app/commands/device_work_runner.h"

#include <QProgressBar>

#include "display/status_bar_ex.h"

namespace veltra {

class DeviceWorkRunner::Progress final : public WorkProgress {
public:
    Progress(DeviceWorkRunner& runner, std::stop_token stop) : runner_(runner), stop_(stop) {}

    void progressRange(int maximum) override { runner_.post(Range{maximum}); }
    void progressStep() override { runner_.post(Step{}); }
    bool stopRequested() const override { return stop_.stop_requested(); }

private:
    DeviceWorkRunner& runner_;
    std::stop_token stop_;
};

DeviceWorkRunner::DeviceWorkRunner(CStatusBarEx* statusBar, QObject* parent)
    : QObject(parent), statusBar_(statusBar) {}

DeviceWorkRunner::~DeviceWorkRunner() { stop(); }

bool DeviceWorkRunner::start(Work work) {
    if (busy_) return false;
    busy_ = true;
    // The previous worker has ended (its result was delivered after its join).
    worker_ = std::jthread([this, work = std::move(work)](std::stop_token stop) {
        // The pauses inside the work are not cut short by a stop: a transfer
        // keeps its protocol pause; the work ends at its next safe point.
        Progress progress(*this, stop);
        Finish finish = work(progress);
        post(Done{std::move(finish)});
    });
    return true;
}

void DeviceWorkRunner::stop() {
    if (!worker_.joinable()) return;
    worker_.request_stop();
    worker_.join();
    {
        std::lock_guard lock(queueLock_);
        queue_.clear();
    }
    if (statusBar_) statusBar_->hideProgress();
    busy_ = false;
}

void DeviceWorkRunner::post(Event event) {
    bool first;
    {
        std::lock_guard lock(queueLock_);
        first = queue_.empty();
        queue_.push_back(std::move(event));
    }
    // One queued call drains everything posted before it runs.
    if (first) QMetaObject::invokeMethod(this, "drain", Qt::QueuedConnection);
}

void DeviceWorkRunner::drain() {
    std::vector<Event> events;
    {
        std::lock_guard lock(queueLock_);
        events.swap(queue_);
    }
    for (const Event& event : events) apply(event);
}

void DeviceWorkRunner::apply(const Event& event) {
    if (const auto* range = std::get_if<Range>(&event)) {
        if (!statusBar_) return;
        statusBar_->showProgress();
        statusBar_->progress()->setRange(0, range->maximum);
        statusBar_->progress()->setValue(0);
    } else if (std::holds_alternative<Step>(event)) {
        if (statusBar_) statusBar_->stepProgress();
    } else if (const auto* done = std::get_if<Done>(&event)) {
        // Done is the worker's last act: the join returns at once.
        if (worker_.joinable()) worker_.join();
        if (statusBar_) statusBar_->hideProgress();
        busy_ = false;
        if (done->finish) done->finish();
        emit finished();
    }
}

}  // namespace veltra
