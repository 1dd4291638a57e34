#pragma once
// SIGTERM, SIGINT and SIGHUP as a Qt signal on the GUI thread, so that the
// program ends in order (the main window closes as by its close box: outputs
// off, lock released) instead of dying mid-cycle. The handler only writes a
// byte to a socket pair; a QSocketNotifier reads it on the GUI thread. A second
// signal of the same kind while the first is handled ends the program at once.

#include <QObject>

class QSocketNotifier;

namespace veltra {

class TerminationSignals : public QObject {
    Q_OBJECT

public:
    // One at a time; the handlers are put back as they were when it goes.
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

signals:
    void received(int signal);

private:
    void readPending();

    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace veltra
