/*
 * Records each prompt in shown and answers from the answers and paths queues. Only one
 * non-blocking box is pending at a time: messageAsync stores its closed callback in pending_ with
 * a number from boxes_, and a newer box replaces it, so the older callback can no longer run.
 * answer schedules the pending callback on the event loop.
 */
#include "tests/support/recording_prompts.h"

#include <QTimer>
#include <utility>

namespace veltra::testing {

void RecordingPrompts::record(Shown entry) {
    shown.push_back(entry);
    // The entry is already in shown, and for a non-blocking box boxes_ has already been raised, so
    // onShown can use lastBox.
    if (onShown) onShown(shown.back());
}

void RecordingPrompts::message(QWidget*, const QString& text, const QString& caption, Icon icon) {
    record({Kind::Message, text, caption, icon, {}});
}

std::function<void()> RecordingPrompts::messageAsync(QWidget*, const QString& text,
                                                     const QString& caption, Icon icon,
                                                     std::function<void()> closed) {
    const std::uint64_t box = ++boxes_;
    record({Kind::AsyncMessage, text, caption, icon, {}});
    // pending_ is set before autoAnswer is checked, so answer finds this box.
    pending_ = {box, std::move(closed)};
    if (autoAnswer) answer();
    // Dismissed by the program: a later answer finds nothing to close.
    return [this, box] {
        // Checking the number keeps the closer of an older box from clearing a newer pending one.
        if (pending_.box == box) pending_ = {};
    };
}

Prompts::Answer RecordingPrompts::question(QWidget*, const QString& text, const QString& caption,
                                           Icon icon) {
    record({Kind::Question, text, caption, icon, {}});
    // An empty script answers Cancel.
    if (answers.empty()) return Answer::Cancel;
    const Answer next = answers.front();
    answers.pop_front();
    return next;
}

QString RecordingPrompts::openFileName(QWidget*, const QString& caption, const QString& filter) {
    // A chooser's filter goes into the text field, but texts leaves choosers out.
    record({Kind::OpenFile, filter, caption, Icon::None, {}});
    if (paths.empty()) return {};
    QString next = paths.front();
    paths.pop_front();
    return next;
}

QString RecordingPrompts::saveFileName(QWidget*, const QString& caption, const QString& filter,
                                       const QString&, const QString& defaultSuffix) {
    record({Kind::SaveFile, filter, caption, Icon::None, defaultSuffix});
    if (paths.empty()) return {};
    QString next = paths.front();
    paths.pop_front();
    return next;
}

void RecordingPrompts::answer() {
    // exchange clears pending_ before the callback is scheduled, so a second answer finds nothing;
    // singleShot with 0 runs closed later from the event loop, not inside the caller.
    if (auto closed = std::exchange(pending_, {}).closed) QTimer::singleShot(0, closed);
}

void RecordingPrompts::answer(std::uint64_t box) {
    if (pending_.box == box) answer();
}

QStringList RecordingPrompts::texts() const {
    QStringList out;
    for (const Shown& s : shown) {
        if (s.kind == Kind::Message || s.kind == Kind::AsyncMessage || s.kind == Kind::Question) {
            out << s.text;
        }
    }
    return out;
}

// Counts exact matches among message and question texts only.
int RecordingPrompts::count(const QString& text) const {
    return static_cast<int>(texts().count(text));
}

}  // namespace veltra::testing
