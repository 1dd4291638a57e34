#pragma once
// The main window's status bar panes: 0 the connection, 1 whether the tester
// answers its readings, 2 the distributor (or why no tester could be opened),
// and the progress control laid over them while a tester is being prepared.
//
// GUI thread only; workers reach it through the window's GUI queue.

#include <QString>

#include "device/language.h"

namespace veltra {

class CStatusBarEx;

class StatusPanes {
public:
    // The bar belongs to the window and outlives this.
    explicit StatusPanes(CStatusBarEx& bar) : bar_(bar) {}

    // The panes, their widths and the bar's font: once, when the window is shown.
    void setUp();

    // Panes 0 and 2 in red.
    void showDisconnected(Language language);
    // Pane 0 in green.
    void showConnected(Language language);
    // Pane 2, right-aligned on the button face.
    void showDistributor(const QString& text);
    // Pane 2's text alone, in the colours it has.
    void showNote(const QString& text);
    // Pane 1: hatched while the tester answers, a red word while it does not.
    void showTesterAnswering(bool answering, Language language);

    // The progress over the panes, from 0.
    void startProgress();
    void setProgressRange(int maximum);
    void stepProgress();
    void hideProgress();

private:
    CStatusBarEx& bar_;
};

}  // namespace veltra
