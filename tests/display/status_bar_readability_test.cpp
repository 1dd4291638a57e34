// The main window's status bar as the operator sees it: every pane text, in
// both languages, connected and disconnected, is drawn whole inside its pane.

#include <QImage>
#include <QPainter>
#include <QtTest>
#include <memory>

#include "app/main_window.h"
#include "display/status_bar_ex.h"
#include "sim/simulated_bus.h"
#include "tests/support/window_rig.h"

using namespace veltra;

namespace {

struct Rig : testing::WindowRig {
    explicit Rig(Language language) : WindowRig({.language = language}) {}
    CStatusBarEx& bar() { return window->statusBarEx(); }
};

constexpr int kWaitMs = 10000;

int pixelsOf(const QImage& image, const QRect& area, const QColor& color) {
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) count += image.pixelColor(x, y) == color;
    }
    return count;
}

// The text's ink drawn alone, unclipped.
int wholeTextInk(const QFont& font, const QString& text, const QColor& color) {
    const QFontMetrics metrics(font);
    const QSize size(metrics.horizontalAdvance(text) + 40, metrics.height() + 40);
    QImage image(size, QImage::Format_RGB32);
    image.fill(color == Qt::black ? Qt::white : Qt::black);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(QPoint(20, 20 + metrics.ascent()), text);
    painter.end();
    return pixelsOf(image, image.rect(), color);
}

// Fails the test when a pane's text is not drawn whole inside the pane (cut at
// the bottom or at an edge). The font is the bar's, without antialiasing, so
// that every ink pixel is exactly the text colour wherever it lands.
void checkPaneShowsItsText(CStatusBarEx& bar, int pane) {
    const QString text = bar.paneText(pane);
    QVERIFY2(!text.isEmpty(), qPrintable(QStringLiteral("pane %1 has no text").arg(pane)));
    QFont font = bar.font();
    font.setStyleStrategy(QFont::NoAntialias);
    bar.setFont(font);
    const QImage image = bar.grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(image.height(), bar.height());
    const QColor ink = bar.paneTextColor(pane);
    QVERIFY(ink != bar.paneBackColor(pane));
    const int shown = pixelsOf(image, bar.paneRect(pane), ink);
    const int whole = wholeTextInk(font, text, ink);
    QVERIFY(whole > 50);
    QVERIFY2(shown == whole, qPrintable(QStringLiteral("pane %1 \"%2\": %3 of %4 ink pixels shown")
                                            .arg(pane)
                                            .arg(text)
                                            .arg(shown)
                                            .arg(whole)));
}

}  // namespace

class StatusBarReadabilityTest : public QObject {
    Q_OBJECT

private slots:
    void everyPaneTextFitsItsPane_data() {
        QTest::addColumn<bool>("english");
        QTest::newRow("English") << true;
        QTest::newRow("Chinese") << false;
    }

    void everyPaneTextFitsItsPane() {
        QFETCH(bool, english);
        Rig rig(english ? Language::English : Language::Chinese);
        QTRY_COMPARE_WITH_TIMEOUT(
            rig.bar().paneText(0),
            english ? QStringLiteral("Connected") : QString::fromUtf8("已连接"), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(
            !rig.bar().paneText(2).isEmpty() && rig.bar().paneAlign(2) == CStatusBarEx::kAlignRight,
            kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!rig.bar().progressShown(), kWaitMs);  // it covers pane 0
        checkPaneShowsItsText(rig.bar(), 0);
        checkPaneShowsItsText(rig.bar(), 2);

        rig.bus.unplug(rig.index);
        QTRY_COMPARE_WITH_TIMEOUT(
            rig.bar().paneText(0),
            english ? QStringLiteral("Disconnected") : QString::fromUtf8("未连接"), kWaitMs);
        checkPaneShowsItsText(rig.bar(), 0);
        checkPaneShowsItsText(rig.bar(), 2);
    }
};

QTEST_MAIN(StatusBarReadabilityTest)
#include "status_bar_readability_test.moc"
