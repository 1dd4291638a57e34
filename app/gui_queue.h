#pragma once
// Calls from worker threads to the GUI thread, through a queue under a mutex.
//
// A queued QMetaObject::invokeMethod with a functor hands the functor from one
// thread to the other through Qt's own locks, which ThreadSanitizer cannot see
// (Qt is not instrumented): every posted call would look raced, and a real
// race in what it touches would be lost among them. Here the calls pass
// through a std::mutex that TSan sees; Qt only carries a wake-up that holds no
// data of ours.

#include <QObject>
#include <deque>
#include <functional>
#include <mutex>

namespace veltra {

class GuiQueue : public QObject {
    Q_OBJECT

public:
    // Lives on the thread that creates it (the GUI thread); its calls run there.
    explicit GuiQueue(QObject* parent = nullptr);

    // Any thread: call runs on the GUI thread, after the calls posted before it.
    void post(std::function<void()> call);
    // GUI thread: drops the calls not yet run (those of a connection that has
    // ended, which must not reach the window after it).
    void discard();

private:
    Q_INVOKABLE void drain();

    std::mutex mutex_;
    std::deque<std::function<void()>> calls_;
    bool wakePending_ = false;
};

}  // namespace veltra
