/*
 * Connects test recording to the window. start adds a yield dock on the right, a RecordWriter on
 * the given database path, and a Recorder that the session feeds with its cycles. The writer's
 * yield tables and notices reach this class through callbacks that post to the feature's own
 * GuiQueue, so they run later as queued calls. The destructor detaches the recorder from the
 * session, destroys the writer and the recorder, and then discards whatever is still queued. The
 * recording flag is stored in user settings and defaults to on.
 */
#include "app/records/records_feature.h"

#include <QDockWidget>
#include <QMainWindow>
#include <QSettings>

#include "app/commands/language_text.h"
#include "app/gui_queue.h"
#include "app/prompts.h"
#include "app/records/record_texts.h"
#include "app/records/yield_panel.h"
#include "engine/tester_session.h"

namespace veltra {

namespace {

// Uses the same string for the organisation and the application. The recording flag lives there
// under kRecordingKey.
QSettings userSettings() {
    return QSettings(QStringLiteral("veltraconduct"), QStringLiteral("veltraconduct"));
}

QString withArgument(const Bilingual& text, Language language, const QString& argument) {
    return textIn(text, language).arg(argument);
}

// Notices that carry a path or a count fill %1 with detail or with dropped; WritingAgain has no
// argument.
QString noticeText(const RecordNotice& notice, Language language) {
    using namespace record_texts;
    const QString detail = QString::fromStdString(notice.detail);
    switch (notice.kind) {
        case RecordNotice::Kind::SetAside: return withArgument(kSetAside, language, detail);
        case RecordNotice::Kind::Removed: return withArgument(kRemoved, language, detail);
        case RecordNotice::Kind::CannotWrite: return withArgument(kCannotWrite, language, detail);
        case RecordNotice::Kind::WritingAgain: return textIn(kWritingAgain, language);
        case RecordNotice::Kind::Dropped:
            return withArgument(kDropped, language, QString::number(notice.dropped));
    }
    // Reached only for a kind outside the enum, and gives empty text.
    return {};
}

}  // namespace

RecordsFeature::RecordsFeature(QMainWindow& window, TesterSession& session, Prompts& prompts,
                               std::function<Language()> language)
    : window_(window),
      session_(session),
      prompts_(prompts),
      language_(std::move(language)),
      queue_(std::make_unique<GuiQueue>()) {}

RecordsFeature::~RecordsFeature() {
    // Detaching first stops the session from handing cycles to a recorder that is about to be
    // destroyed.
    session_.setCycleObserver(nullptr);
    // The writer's last calls are dropped with the queue: the pane may be gone.
    writer_.reset();
    recorder_.reset();
    queue_->discard();
}

void RecordsFeature::start(const std::string& path) {
    // A second call does nothing, because writer_ is set only in this method.
    if (writer_) return;
    const Language language = language_();
    // When the setting is missing, recording starts on.
    enabled_ = userSettings().value(QString::fromLatin1(kRecordingKey), true).toBool();

    dock_ = new QDockWidget(textIn(record_texts::kPanelTitle, language), &window_);
    dock_->setObjectName(QStringLiteral("yieldDock"));
    // No close feature is set, so the operator can move or float the dock but cannot close it.
    dock_->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    panel_ = new YieldPanel(dock_);
    panel_->setLanguage(language);
    dock_->setWidget(panel_);
    window_.addDockWidget(Qt::RightDockWidgetArea, dock_);
    // Shows "Recording is off" right away if the stored flag is off, before any table arrives.
    showStatus();

    RecordWriter::Options options;
    GuiQueue* queue = queue_.get();
    // Each callback copies its argument into the posted call, so the queued work holds nothing
    // that belongs to the writer.
    options.yield = [this, queue](const YieldTable& table) {
        queue->post([this, table] {
            if (!panel_) return;
            // The language is read again with every table, so a language switch reaches the pane
            // with the next table.
            followLanguage();
            panel_->showTable(table);
        });
    };
    options.notice = [this, queue](const RecordNotice& notice) {
        queue->post([this, notice] { showNotice(notice); });
    };
    writer_ = std::make_unique<RecordWriter>(path, std::move(options));
    // The recorder takes the writer by reference, so the writer has to exist first.
    recorder_ = std::make_unique<Recorder>(*writer_);
    recorder_->setEnabled(enabled_);
    // From here on, the session reports its cycles to the recorder.
    session_.setCycleObserver(recorder_.get());
}

YieldPanel* RecordsFeature::panel() const { return panel_; }

QDockWidget* RecordsFeature::dock() const { return dock_; }

void RecordsFeature::setRecordingEnabled(bool on) {
    enabled_ = on;
    userSettings().setValue(QString::fromLatin1(kRecordingKey), on);
    // Before start there is no recorder. The flag is still saved, and start reads it when it
    // creates the recorder.
    if (recorder_) recorder_->setEnabled(on);
    showStatus();
}

void RecordsFeature::resetCounters(QWidget* owner, Language language) {
    // Before start there is nothing to reset, and no question is asked.
    if (!writer_) return;
    const Prompts::Answer answer =
        prompts_.question(owner, textIn(record_texts::kResetQuestion, language),
                          textIn(record_texts::kCaption, language), Prompts::Icon::Question);
    if (answer != Prompts::Answer::Ok) return;
    writer_->resetCounters();
}

void RecordsFeature::followLanguage() {
    if (!panel_) return;
    const Language language = language_();
    if (dock_) dock_->setWindowTitle(textIn(record_texts::kPanelTitle, language));
    panel_->setLanguage(language);
    showStatus();
}

void RecordsFeature::showNotice(const RecordNotice& notice) {
    // The latest notice replaces the previous one in the status line. For example, WritingAgain
    // replaces CannotWrite.
    notice_ = notice;
    // Only the three failure kinds raise a non-modal warning box. Its closer is ignored, so the
    // box stays until the operator closes it.
    if (notice.kind == RecordNotice::Kind::SetAside || notice.kind == RecordNotice::Kind::Removed ||
        notice.kind == RecordNotice::Kind::CannotWrite) {
        const Language language = language_();
        prompts_.messageAsync(&window_, noticeText(notice, language),
                              textIn(record_texts::kCaption, language), Prompts::Icon::Warning,
                              [] {});
    }
    showStatus();
}

void RecordsFeature::showStatus() {
    if (!panel_) return;
    const Language language = language_();
    QString text = notice_ ? noticeText(*notice_, language) : QString();
    // For example, with recording off and a CannotWrite notice, the status reads "Recording is
    // off", then a newline, then the warning text.
    if (!enabled_) {
        const QString off = textIn(record_texts::kRecordingOff, language);
        text = text.isEmpty() ? off : off + QLatin1Char('\n') + text;
    }
    panel_->setStatus(text);
}

}  // namespace veltra
