#pragma once
// The test records in the window: the writer and the recorder on the
// connection's session, the yield pane, the recording switch (kept in the
// user's settings, not in the tester) and the counters' reset.
//
// Threads: the recorder runs on the acquisition thread, the writer on its own;
// the writer's yield tables and notices reach the pane through a GuiQueue,
// so widgets are touched on the GUI thread only. Everything else here is GUI
// thread. The destructor detaches from the session, stores what is queued and
// joins the writer.

#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "device/language.h"
#include "records/record_writer.h"
#include "records/recorder.h"

class QDockWidget;
class QMainWindow;
class QWidget;

namespace veltra {

class GuiQueue;
class Prompts;
class TesterSession;
class YieldPanel;

class RecordsFeature {
public:
    // The settings key of the recording switch (QSettings "veltraconduct").
    static constexpr const char* kRecordingKey = "records/recording";

    RecordsFeature(QMainWindow& window, TesterSession& session, Prompts& prompts,
                   std::function<Language()> language);
    ~RecordsFeature();
    RecordsFeature(const RecordsFeature&) = delete;
    RecordsFeature& operator=(const RecordsFeature&) = delete;

    // Opens the database at path (in the writer) and shows the yield pane;
    // recording is on unless the user's settings say otherwise. Once.
    void start(const std::string& path);
    bool started() const { return writer_ != nullptr; }

    bool recordingEnabled() const { return enabled_; }
    // Kept in the user's settings.
    void setRecordingEnabled(bool on);
    // Asks first; the counters restart from now (the records stay).
    void resetCounters(QWidget* owner, Language language);

    // The pane's titles and words in the language in force, at once (a switch
    // brings no new table). GUI thread.
    void followLanguage();

    YieldPanel* panel() const;
    QDockWidget* dock() const;
    RecordWriter* writer() const { return writer_.get(); }
    Recorder* recorder() const { return recorder_.get(); }

private:
    // GUI thread, from the writer through the queue.
    void showNotice(const RecordNotice& notice);
    void showStatus();

    QMainWindow& window_;
    TesterSession& session_;
    Prompts& prompts_;
    std::function<Language()> language_;
    bool enabled_ = true;
    std::optional<RecordNotice> notice_;  // the last one, shown under the table
    std::unique_ptr<GuiQueue> queue_;
    QPointer<QDockWidget> dock_;
    QPointer<YieldPanel> panel_;
    std::unique_ptr<RecordWriter> writer_;
    std::unique_ptr<Recorder> recorder_;
};

}  // namespace veltra
