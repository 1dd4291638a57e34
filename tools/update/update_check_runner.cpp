/*
 * Runs the update check on a std::jthread while only the GUI thread touches widgets. The worker
 * reports through Observer, whose calls become Stage, Progress, Show and Done events in a
 * mutex-guarded queue; a queued drain() hands them to apply() on the GUI thread. Show blocks the
 * worker on its Answer until the prompt closes or a stop is requested, so messages appear one at a
 * time and in order. Done joins the worker, stores the result and emits finished.
 */
#include "tools/update/update_check_runner.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/commands/language_text.h"
#include "app/prompts.h"
#include "tools/update/update_texts.h"

namespace veltra {

using update::UpdateMessage;
using update::UpdateStage;

// The flag is set under the lock so a waiter cannot miss it; waiters are woken after the lock is
// released.
void UpdateCheckRunner::Answer::give() {
    {
        std::lock_guard lock(mutex);
        given = true;
    }
    read.notify_all();
}

// The check's side: runs on the worker.
class UpdateCheckRunner::Observer final : public update::UpdateObserver {
public:
    Observer(UpdateCheckRunner& runner, std::stop_token stop) : runner_(runner), stop_(stop) {}

    void stage(UpdateStage stage) override { runner_.post(Stage{stage}); }
    void progress(std::uint64_t received, std::uint64_t total) override {
        runner_.post(Progress{received, total});
    }
    void show(const UpdateMessage& message) override {
        auto answer = std::make_shared<Answer>();
        runner_.post(Show{message, answer});
        std::unique_lock lock(answer->mutex);
        // The stop-token wait returns on either the answer or a stop request, so cancel() and the
        // destructor never leave the worker stuck here.
        answer->read.wait(lock, stop_, [&] { return answer->given; });
    }

private:
    UpdateCheckRunner& runner_;
    std::stop_token stop_;
};

UpdateCheckRunner::UpdateCheckRunner(Prompts& prompts, QWidget* owner,
                                     std::unique_ptr<update::HttpClient> client,
                                     update::UpdateCheckRequest request, QObject* parent)
    : QObject(parent),
      prompts_(prompts),
      owner_(owner),
      client_(std::move(client)),
      request_(std::move(request)) {}

// The open message is closed first. request_stop then wakes the worker from Observer::show's wait
// so that join returns. The dialog is deleted through the QPointer, which is null if the dialog is
// already gone.
UpdateCheckRunner::~UpdateCheckRunner() {
    if (dismiss_) dismiss_();
    dismiss_ = nullptr;
    if (worker_.joinable()) {
        worker_.request_stop();
        worker_.join();
    }
    delete dialog_.data();
}

void UpdateCheckRunner::buildWindow() {
    const Language language = request_.language;
    auto* dialog = new QDialog(owner_);
    dialog->setObjectName(QStringLiteral("updateProgress"));
    dialog->setWindowTitle(textIn(update::texts::kTitle, language));
    // The window is modal to the owner's window when there is one, else to the whole application;
    // a range of 0..0 makes the bar a busy indicator.
    dialog->setWindowModality(owner_ ? Qt::WindowModal : Qt::ApplicationModal);
    label_ = new QLabel(textIn(update::texts::kChecking, language), dialog);
    label_->setObjectName(QStringLiteral("stageLabel"));
    bar_ = new QProgressBar(dialog);
    bar_->setRange(0, 0);
    bar_->setMinimumWidth(320);
    auto* buttons = new QDialogButtonBox(dialog);
    cancelButton_ =
        buttons->addButton(textIn(update::texts::kCancel, language), QDialogButtonBox::RejectRole);
    cancelButton_->setObjectName(QStringLiteral("cancelButton"));
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(label_);
    layout->addWidget(bar_);
    layout->addWidget(buttons);
    // The button, Escape and the close box all cancel.
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // Every way of rejecting ends in cancel(), which only asks the worker to stop; finished still
    // waits for Done.
    connect(dialog, &QDialog::rejected, this, &UpdateCheckRunner::cancel);
    dialog_ = dialog;
}

void UpdateCheckRunner::start() {
    // This runs only once: a running worker or a stored result makes later calls do nothing.
    if (worker_.joinable() || result_) return;
    buildWindow();
    worker_ = std::jthread([this](std::stop_token stop) {
        Observer observer(*this, stop);
        update::UpdateCheckResult result =
            update::CheckForUpdates(*client_, request_, observer, std::move(stop));
        // Done is posted whether or not the check was stopped, so finished follows a cancel too.
        post(Done{std::move(result)});
    });
}

void UpdateCheckRunner::cancel() {
    // There is nothing to cancel before start or after Done has joined the worker.
    if (!worker_.joinable()) return;
    worker_.request_stop();
    if (dialog_) {
        label_->setText(textIn(update::texts::kCancelling, request_.language));
        cancelButton_->setEnabled(false);
    }
}

void UpdateCheckRunner::post(Event event) {
    // This runs on the worker. first is true only when the queue was empty, meaning no drain is
    // pending; later events wait in the queue for that pending drain.
    bool first;
    {
        std::lock_guard lock(queueLock_);
        first = queue_.empty();
        // Only the latest progress matters.
        if (!first && std::holds_alternative<Progress>(event) &&
            std::holds_alternative<Progress>(queue_.back())) {
            // With [Stage, Progress{10,100}] queued, Progress{20,100} replaces the last entry, so
            // a fast download cannot flood the GUI thread.
            queue_.back() = std::move(event);
            return;
        }
        queue_.push_back(std::move(event));
    }
    // One queued call drains everything posted before it runs.
    if (first) QMetaObject::invokeMethod(this, "drain", Qt::QueuedConnection);
}

void UpdateCheckRunner::drain() {
    std::vector<Event> events;
    {
        std::lock_guard lock(queueLock_);
        // Swapping under the lock empties the queue, so the next post schedules a new drain. apply
        // runs without the lock, so prompts and widgets never block the worker.
        events.swap(queue_);
    }
    for (Event& event : events) apply(event);
}

void UpdateCheckRunner::apply(Event& event) {
    const Language language = request_.language;
    if (const auto* stage = std::get_if<Stage>(&event)) {
        // Stages are ignored after a stop so the Cancelling text stays. The window is first shown
        // here, not by buildWindow.
        if (!dialog_ || worker_.get_stop_token().stop_requested()) return;
        label_->setText(textIn(stage->stage == UpdateStage::Checking ? update::texts::kChecking
                                                                     : update::texts::kDownloading,
                               language));
        bar_->setRange(0, 0);
        dialog_->show();
    } else if (const auto* progress = std::get_if<Progress>(&event)) {
        if (!dialog_) return;
        // Progress is scaled to 1000 steps so the value fits an int: 3 MB of 12 MB gives 250.
        // received is clamped so the bar never passes 1000, and a total of 0 shows the busy
        // indicator.
        constexpr int kSteps = 1000;
        if (progress->total == 0) {
            bar_->setRange(0, 0);
        } else {
            bar_->setRange(0, kSteps);
            const std::uint64_t received = std::min(progress->received, progress->total);
            bar_->setValue(static_cast<int>(received * kSteps / progress->total));
        }
    } else if (auto* show = std::get_if<Show>(&event)) {
        // Posted just before a cancel: the operator asked for no more.
        if (worker_.get_stop_token().stop_requested()) {
            show->answer->give();
            return;
        }
        // The window is hidden while the message is up; the next Stage shows it again.
        if (dialog_) dialog_->hide();
        const QString text = QString::fromStdString(show->message.text);
        const Prompts::Icon icon = show->message.kind == UpdateMessage::Kind::Plain
                                       ? Prompts::Icon::None
                                       : Prompts::Icon::Information;
        std::shared_ptr<Answer> answer = std::move(show->answer);
        dismiss_ = prompts_.messageAsync(owner_, text, QApplication::applicationName(), icon,
                                         [this, answer] {
                                             // dismiss_ is cleared before the worker is released,
                                             // so the destructor does not close a message that is
                                             // already gone.
                                             dismiss_ = nullptr;
                                             answer->give();
                                         });
    } else if (auto* done = std::get_if<Done>(&event)) {
        // Done is the worker's last act: the join returns at once.
        if (worker_.joinable()) worker_.join();
        if (dialog_) dialog_->hide();
        // result_ is set before finished so handlers of finished can read result(); running() is
        // already false here.
        result_ = std::move(done->result);
        emit finished();
    }
}

}  // namespace veltra
