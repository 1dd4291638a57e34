#include "app/gui_queue.h"

namespace veltra {

GuiQueue::GuiQueue(QObject* parent) : QObject(parent) {}

void GuiQueue::post(std::function<void()> call) {
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
        wake = !std::exchange(wakePending_, true);
    }
    // By name: Qt builds and frees the event itself, nothing of ours crosses.
    if (wake) QMetaObject::invokeMethod(this, "drain", Qt::QueuedConnection);
}

void GuiQueue::discard() {
    std::lock_guard lock(mutex_);
    calls_.clear();
}

void GuiQueue::drain() {
    std::size_t count;
    {
        std::lock_guard lock(mutex_);
        wakePending_ = false;
        count = calls_.size();
    }
    // Only the calls there now: a worker that keeps posting must not hold the
    // GUI thread here. One at a time, so a call may discard those after it.
    for (; count > 0; --count) {
        std::function<void()> call;
        {
            std::lock_guard lock(mutex_);
            if (calls_.empty()) return;
            call = std::move(calls_.front());
            calls_.pop_front();
        }
        call();
    }
}

}  // namespace veltra
