#pragma once
// For demonstrations without a display: once the grid shows its first verdicts,
// saves a picture of the main window and ends the program.

#include <QObject>
#include <QString>
#include <QTimer>

namespace veltra {

class CVeltraconductPlusDlgDlg;

class ScreenshotDriver : public QObject {
    Q_OBJECT

public:
    ScreenshotDriver(CVeltraconductPlusDlgDlg& window, QString path, int timeoutMs);

    // After finished(false): no verdicts stood in time (else the picture
    // could not be written).
    bool timedOut() const { return timedOut_; }

signals:
    void finished(bool saved);

private:
    void poll();

    CVeltraconductPlusDlgDlg& window_;
    QString path_;
    QTimer timer_;
    int remainingMs_;
    int settledTicks_ = 0;
    bool timedOut_ = false;
};

}  // namespace veltra
