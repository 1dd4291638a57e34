#pragma once
// Runs the update check on a worker thread behind a small progress window with
// a Cancel button, so that the window stays responsive while the network is
// slow. The check's messages are shown in order through the prompts, on the
// GUI thread; the worker waits until each one has been read.
//
// Threads: everything public is for the GUI thread. The worker reaches it only
// through a queue guarded by a mutex, drained by a queued call, so nothing the
// check does touches a widget.

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <variant>
#include <vector>

#include "tools/update/http_client.h"
#include "tools/update/update_check.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;

namespace veltra {

class Prompts;

class UpdateCheckRunner : public QObject {
    Q_OBJECT

public:
    // owner (may be null) is the parent of the progress window and of the
    // messages; the runner does not own it.
    UpdateCheckRunner(Prompts& prompts, QWidget* owner, std::unique_ptr<update::HttpClient> client,
                      update::UpdateCheckRequest request, QObject* parent = nullptr);
    // Stops the check and joins the worker (a transfer ends within about a
    // second); closes the progress window and a message still open.
    ~UpdateCheckRunner() override;

    // Starts the check (once).
    void start();
    // As the Cancel button: the check stops without a further message.
    void cancel();

    // From start until finished.
    bool running() const { return worker_.joinable(); }
    // The outcome, once finished.
    const std::optional<update::UpdateCheckResult>& result() const { return result_; }
    QDialog* progressWindow() const { return dialog_; }

signals:
    // The worker has been joined; result() holds the outcome.
    void finished();

private:
    struct Answer {
        std::mutex mutex;
        std::condition_variable_any read;
        bool given = false;  // guarded by mutex
        void give();
    };
    struct Stage {
        update::UpdateStage stage;
    };
    struct Progress {
        std::uint64_t received;
        std::uint64_t total;
    };
    struct Show {
        update::UpdateMessage message;
        std::shared_ptr<Answer> answer;
    };
    struct Done {
        update::UpdateCheckResult result;
    };
    using Event = std::variant<Stage, Progress, Show, Done>;
    class Observer;

    void post(Event event);  // worker
    // GUI thread; invoked by name, so that the queued call carries nothing
    // ThreadSanitizer cannot follow.
    Q_INVOKABLE void drain();
    void apply(Event& event);
    void buildWindow();

    Prompts& prompts_;
    QPointer<QWidget> owner_;
    std::unique_ptr<update::HttpClient> client_;
    update::UpdateCheckRequest request_;
    QPointer<QDialog> dialog_;
    QLabel* label_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    std::function<void()> dismiss_;  // closes the message on show
    std::optional<update::UpdateCheckResult> result_;
    std::mutex queueLock_;
    std::vector<Event> queue_;  // guarded by queueLock_
    std::jthread worker_;
};

}  // namespace veltra
