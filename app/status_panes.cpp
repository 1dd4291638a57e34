/*
 * Sets up and restyles the three panes and the progress control of the main window's status bar.
 * setUp runs once and fixes the widths, the font and the first looks. Each show method then sets
 * one or two panes whole (text, text colour, background mode, background colour, alignment), so a
 * pane's look does not depend on earlier calls; showNote is the one exception and changes only the
 * text. The progress methods reset the bar's progress control and step it forward.
 */
#include "app/status_panes.h"

#include <QFont>
#include <QPalette>
#include <QProgressBar>
#include <algorithm>

#include "app/app_texts.h"
#include "display/gdi_font.h"
#include "display/status_bar_ex.h"

namespace veltra {

namespace {

const QColor kBlue(0, 0, 255);
const QColor kGreen(0, 255, 0);
const QColor kRed(255, 0, 0);
const QColor kWhite(255, 255, 255);

constexpr int kStatusBarHeight = 22;

}  // namespace

void StatusPanes::setUp() {
    bar_.setPanes(3);
    bar_.setPaneWidth(1, 350);
    bar_.setPaneWidth(2, 200, true);
    // A start range and value only; startProgress and setProgressRange both put the value back to
    // 0.
    bar_.progress()->setRange(0, 100);
    bar_.progress()->setValue(50);
    QFont font(QString::fromUtf8("微软雅黑"));
    font.setWeight(QFont::Normal);
    bar_.setFont(FontForCellHeight(font, 20));  // 20 pixels high: the cell
    // 90 pixels, or wider where a connection state does not fit at that height.
    int pane0 = 90;
    for (const Language language : {Language::English, Language::Chinese}) {
        for (const QString& text :
             {texts::paneConnected(language), texts::paneDisconnected(language)})
            pane0 = std::max(pane0, bar_.paneWidthFor(text));
    }
    bar_.setPaneWidth(0, pane0);
    bar_.setFixedHeight(kStatusBarHeight);
    // Pane 1 starts out hatched, the same look showTesterAnswering(true) gives, before any answer
    // is known.
    bar_.setPaneBackMode(1, CStatusBarEx::kBackHatched);
}

void StatusPanes::showDisconnected(Language language) {
    const QString text = texts::paneDisconnected(language);
    // This also overwrites pane 2's distributor text, so showDistributor has to be called again
    // after reconnecting.
    for (int pane : {0, 2}) {
        bar_.setPaneText(pane, text);
        bar_.setPaneTextColor(pane, kWhite);
        bar_.setPaneBackMode(pane, CStatusBarEx::kBackSolid);
        bar_.setPaneBackColor(pane, kRed);
        bar_.setPaneAlign(pane, CStatusBarEx::kAlignLeft);
    }
}

void StatusPanes::showConnected(Language language) {
    // Only pane 0 changes here; pane 2 keeps whatever showDisconnected left in it.
    bar_.setPaneText(0, texts::paneConnected(language));
    bar_.setPaneTextColor(0, kBlue);
    bar_.setPaneBackMode(0, CStatusBarEx::kBackSolid);
    bar_.setPaneBackColor(0, kGreen);
    bar_.setPaneAlign(0, CStatusBarEx::kAlignLeft);
}

void StatusPanes::showDistributor(const QString& text) {
    bar_.setPaneText(2, text);
    bar_.setPaneTextColor(2, kBlue);
    bar_.setPaneBackMode(2, CStatusBarEx::kBackSolid);
    // The main window's button face.
    bar_.setPaneBackColor(2, bar_.window()->palette().color(QPalette::Button));
    bar_.setPaneAlign(2, CStatusBarEx::kAlignRight);
}

void StatusPanes::showNote(const QString& text) { bar_.setPaneText(2, text); }

void StatusPanes::showTesterAnswering(bool answering, Language language) {
    if (answering) {
        // Only the text is emptied and the mode set to hatched; the text colour, background colour
        // and alignment keep their last values.
        bar_.setPaneText(1, QString());
        bar_.setPaneBackMode(1, CStatusBarEx::kBackHatched);
        return;
    }
    bar_.setPaneText(1, texts::paneNoAnswer(language));
    bar_.setPaneTextColor(1, kWhite);
    bar_.setPaneBackMode(1, CStatusBarEx::kBackSolid);
    bar_.setPaneBackColor(1, kRed);
    bar_.setPaneAlign(1, CStatusBarEx::kAlignLeft);
}

void StatusPanes::startProgress() {
    bar_.showProgress();
    bar_.progress()->setValue(0);
}

void StatusPanes::setProgressRange(int maximum) {
    // The value goes back to 0 so the control never starts out past a smaller new maximum.
    bar_.progress()->setRange(0, maximum);
    bar_.progress()->setValue(0);
}

void StatusPanes::stepProgress() { bar_.stepProgress(); }

void StatusPanes::hideProgress() { bar_.hideProgress(); }

}  // namespace veltra
