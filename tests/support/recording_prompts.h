#pragma once
// The prompts of every widget test: records each message box, question and
// file chooser with its exact texts, and answers from a script. GUI thread only.
//
// Questions take the next scripted answer (Cancel when none is left); file
// choosers the next scripted path (none: cancelled). A box that does not block
// (messageAsync) is closed at once when autoAnswer is set, else when the test
// calls answer().

#include <QString>
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "app/prompts.h"

namespace veltra::testing {

class RecordingPrompts final : public Prompts {
public:
    enum class Kind { Message, AsyncMessage, Question, OpenFile, SaveFile };
    struct Shown {
        Kind kind;
        QString text;  // the message, or a chooser's filter
        QString caption;
        Icon icon = Icon::None;
        QString defaultSuffix;  // a save chooser's
    };

    void message(QWidget* owner, const QString& text, const QString& caption, Icon icon) override;
    std::function<void()> messageAsync(QWidget* owner, const QString& text, const QString& caption,
                                       Icon icon, std::function<void()> closed) override;
    Answer question(QWidget* owner, const QString& text, const QString& caption,
                    Icon icon) override;
    QString openFileName(QWidget* owner, const QString& caption, const QString& filter) override;
    QString saveFileName(QWidget* owner, const QString& caption, const QString& filter,
                         const QString& suggested, const QString& defaultSuffix = {}) override;

    // Closes the pending non-blocking box (its closed runs from the event loop).
    void answer();
    // Closes box number box (see lastBox) if it is still the pending one.
    void answer(std::uint64_t box);
    bool pending() const { return static_cast<bool>(pending_.closed); }
    // Number of the last non-blocking box shown (1 for the first), known
    // already while onShown runs for it.
    std::uint64_t lastBox() const { return boxes_; }

    // Texts of every shown box, in order (messages and questions).
    QStringList texts() const;
    // How many boxes showed exactly this text.
    int count(const QString& text) const;

    std::vector<Shown> shown;
    std::deque<Answer> answers;
    std::deque<QString> paths;
    bool autoAnswer = true;
    // Runs for every box as it is shown (e.g. to fail on unexpected ones).
    std::function<void(const Shown&)> onShown;

private:
    struct Pending {
        std::uint64_t box = 0;
        std::function<void()> closed;
    };
    void record(Shown entry);
    Pending pending_;
    std::uint64_t boxes_ = 0;
};

}  // namespace veltra::testing
