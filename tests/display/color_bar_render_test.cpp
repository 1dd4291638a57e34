// The fast renderer against the reference, and the picture at computed points.
#include <QImage>
#include <QtTest>
#include <functional>
#include <random>

#include "display/color_bar_geometry.h"
#include "display/gdi_painter.h"
#include "display/grid_reference_renderer.h"
#include "display/grid_renderer.h"
#include "display/grid_scene.h"
#include "display/text_sprite.h"

using namespace veltra;

namespace {

using Fill = std::function<void(ChannelState&)>;

std::size_t at(int ch) { return static_cast<std::size_t>(ch); }

// A plausible head: reference around 3000, limits at +-20 %, values near the
// reference.
void plausibleHead(BoardRecord& head, int seed) {
    for (int ch = 0; ch < kHeadChannels; ++ch) {
        const int ref = 2500 + 31 * ch + 97 * seed;
        head.REFERENCE[at(ch)] = static_cast<std::uint16_t>(ref);
        head.THRESHOLD_HIGH[at(ch)] = static_cast<std::uint16_t>(ref * 6 / 5);
        head.THRESHOLD_LOW[at(ch)] = static_cast<std::uint16_t>(ref * 4 / 5);
        head.rawData[at(ch)] = static_cast<std::uint16_t>(ref + (ch * 7 + seed * 13) % 41 - 20);
    }
}

void plausibleGrid(ChannelState& state, int rows, int cols) {
    state.GUIROW = rows;
    state.GUICOL = cols;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            state.update(r, c, [&](BoardRecord& head) { plausibleHead(head, r * 8 + c); });
        }
    }
}

// The 2 x 4 main window with something of everything: a FAIL above and one
// below its limits, a LOAD head, closed and grey channels, excess marks shown,
// Pearson passing on one head and failing on another, a custom order.
void mixedMainWindow(ChannelState& state) {
    plausibleGrid(state, 2, 4);
    state.GUIOVERD = 1;
    state.update(0, 0, [](BoardRecord& h) {
        h.rawData[5] = static_cast<std::uint16_t>(h.THRESHOLD_HIGH[5] + 300);
        h.excessMark[9] = 1;
        h.MASK[2] = 1;
        h.MASK[3] = 2;
    });
    state.update(0, 1, [](BoardRecord& h) {
        h.rawData[30] = static_cast<std::uint16_t>(h.THRESHOLD_LOW[30] - 200);
        std::reverse(h.order.begin(), h.order.end());
    });
    state.update(0, 2, [](BoardRecord& h) { h.MASK.fill(1); });
    state.update(1, 0, [](BoardRecord& h) {
        h.PEARSONEN = 1;
        h.PEARSONTHRES = 0.5;
    });
    state.update(1, 1, [](BoardRecord& h) {
        h.PEARSONEN = 1;
        h.PEARSONTHRES = 1.5;
        h.MASK[0] = 2;
        h.MASK[31] = 1;
    });
    state.update(1, 3, [](BoardRecord& h) {
        h.excessMark.fill(1);
        h.MASK[16] = 3;  // an odd value beyond the three states: hatched, no bar
    });
}

void viewRangeEdges(ChannelState& state) {
    plausibleGrid(state, 2, 3);
    state.update(0, 0, [](BoardRecord& h) {  // empty range
        h.VIEWDATARANGE_MAX = 3000;
        h.VIEWDATARANGE_MIN = 3000;
    });
    state.update(0, 1, [](BoardRecord& h) {  // everything at or above the top
        h.VIEWDATARANGE_MAX = 1000;
        h.rawData.fill(1000);
        h.rawData[4] = 65535;
        h.THRESHOLD_LOW.fill(1200);
        h.REFERENCE[7] = 1000;
    });
    state.update(0, 2, [](BoardRecord& h) {  // below a raised bottom, inverted limits
        h.VIEWDATARANGE_MIN = 5000;
        h.THRESHOLD_LOW.fill(4000);
        h.THRESHOLD_HIGH.fill(3000);
    });
    state.update(1, 0, [](BoardRecord& h) {  // an upside-down range
        h.VIEWDATARANGE_MAX = 100;
        h.VIEWDATARANGE_MIN = 9000;
    });
    state.update(1, 1, [](BoardRecord& h) {  // duplicates and a stray order entry
        h.order[3] = h.order[4];
        h.order[10] = 77;
    });
    state.update(1, 2, [](BoardRecord& h) {
        h.rawData.fill(0);
        h.REFERENCE.fill(65535);
    });
}

struct Layout {
    const char* name;
    int width;
    int height;
    bool showVerdict;
    Fill fill;
};

std::vector<Layout> layouts() {
    return {
        {"2x4 mixed", 1920, 1040, true, mixedMainWindow},
        {"2x4 passing", 1920, 1040, true, [](ChannelState& s) { plausibleGrid(s, 2, 4); }},
        {"1x1 main window", 1920, 1040, true, [](ChannelState& s) { plausibleGrid(s, 1, 1); }},
        {"1x1 preview", 640, 360, false,
         [](ChannelState& s) {
             plausibleGrid(s, 1, 1);
             s.update(0, 0, [](BoardRecord& h) {
                 h.MASK[1] = 1;
                 h.MASK[2] = 2;
                 h.PEARSONEN = 1;
             });
         }},
        {"8x8", 1920, 1040, true,
         [](ChannelState& s) {
             plausibleGrid(s, 8, 8);
             s.update(3, 5, [](BoardRecord& h) { h.rawData[0] = 60000; });
         }},
        {"view range edges", 1500, 900, true, viewRangeEdges},
        {"no heads", 700, 500, true,
         [](ChannelState& s) {
             s.GUIROW = 0;
             s.GUICOL = 0;
         }},
        {"rows without columns", 700, 500, true,
         [](ChannelState& s) {
             s.GUIROW = 2;
             s.GUICOL = 0;
         }},
        // Verdict texts wider than their boxes run into the neighbours.
        {"8 columns, narrow", 1024, 700, true, [](ChannelState& s) { plausibleGrid(s, 3, 8); }},
        {"3x3, odd size", 1001, 777, true, mixedMainWindow},
        {"tiny", 150, 90, true, [](ChannelState& s) { plausibleGrid(s, 1, 2); }},
        {"tiny preview", 120, 40, false, [](ChannelState& s) { plausibleGrid(s, 1, 1); }},
    };
}

QString firstDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return QStringLiteral("sizes differ");
    int count = 0;
    QString first;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) == b.pixel(x, y)) continue;
            if (count++ == 0) {
                first = QStringLiteral("(%1, %2): %3 vs %4")
                            .arg(x)
                            .arg(y)
                            .arg(a.pixel(x, y), 8, 16)
                            .arg(b.pixel(x, y), 8, 16);
            }
        }
    }
    return QStringLiteral("%1 pixels differ, first %2").arg(count).arg(first);
}

// One paint with both renderers; returns the reference picture.
QImage paintBoth(ChannelState& state, bool showVerdict, int width, int height, GridRenderer& fast,
                 std::vector<PixelRect>* changed = nullptr, double ratio = 1.0) {
    GridScene scene;
    CaptureGridScene(state, showVerdict, width, height, scene);
    QImage reference;
    RenderGridReference(scene, reference, ratio);
    const std::vector<PixelRect>& rects = fast.render(scene, ratio);
    if (changed) *changed = rects;
    return reference;
}

// Every pixel that differs between before and after lies in one of rects.
bool changesCovered(const QImage& before, const QImage& after,
                    const std::vector<PixelRect>& rects) {
    for (int y = 0; y < after.height(); ++y) {
        for (int x = 0; x < after.width(); ++x) {
            if (before.pixel(x, y) == after.pixel(x, y)) continue;
            bool inside = false;
            for (const PixelRect& r : rects) {
                inside = inside || (x >= r.left && x < r.right && y >= r.top && y < r.bottom);
            }
            if (!inside) return false;
        }
    }
    return true;
}

QRgb rgb(Rgb c) { return qRgb(c.r, c.g, c.b); }
QRgb rgb16(Rgb16 c) { return qRgb(c.r >> 8, c.g >> 8, c.b >> 8); }

// Head (1, 2) of the 2 x 4 main window; channel 0 with limits 2000..6000 and
// reference 4000 on 0..8000 (geometry in the core tests): slot x 962..971,
// value bar x 963..970, upper zone to y 627, pass band to 838, red line at
// 731..732, slot bottom 944.
struct HeadOneTwo {
    ChannelState state;
    GridMetrics grid = ComputeGridMetrics(1920, 1040, 2, 4);
    HeadMetrics h = ComputeHeadMetrics(grid, 1, 2, true);

    explicit HeadOneTwo(std::uint16_t raw0, bool marked = false) {
        plausibleGrid(state, 2, 4);
        state.GUIOVERD = 1;
        state.update(1, 2, [&](BoardRecord& head) {
            head.THRESHOLD_HIGH[0] = 6000;
            head.THRESHOLD_LOW[0] = 2000;
            head.REFERENCE[0] = 4000;
            head.rawData[0] = raw0;
            head.excessMark[0] = marked ? 1 : 0;
            head.MASK[1] = 1;
        });
    }
    QImage paint() {
        GridScene scene;
        CaptureGridScene(state, true, 1920, 1040, scene);
        GridRenderer fast;
        fast.render(scene);
        QImage reference;
        RenderGridReference(scene, reference);
        if (fast.frame() != reference) qWarning() << firstDifference(fast.frame(), reference);
        return fast.frame();
    }
    int barTop(std::uint16_t raw) const {
        return ValueBar(h, 0, Drop(raw, h.availH, 0, ViewScale(h.availH, 8000, 0))).top;
    }
};

}  // namespace

class ColorBarRenderTest : public QObject {
    Q_OBJECT

private slots:
    void fastPaintEqualsReference_data();
    void fastPaintEqualsReference();
    void successivePaintsStayEqual_data();
    void successivePaintsStayEqual();
    void limitZonesAndReferenceLine();
    void gradientTopColourPerState_data();
    void gradientTopColourPerState();
    void closedSlotIsHatched();
    void noHeadsIsPlainGrey();
    void passOverlayOnlyWithTwoColumns();
    void passOverlayIsCentred_data();
    void verdictTextsStayInTheirBoxes_data();
    void verdictTextsStayInTheirBoxes();
    void passOverlayIsCentred();
    void steadyPaintTouchesOneHead();
    void ratioTwoKeepsTheGeometryWithCrispText();
    void noDataBoxIsGreyInEitherLanguage();
};

void ColorBarRenderTest::fastPaintEqualsReference_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<double>("ratio");
    const auto all = layouts();
    for (int i = 0; i < static_cast<int>(all.size()); ++i)
        QTest::newRow(all[static_cast<std::size_t>(i)].name) << i << 1.0;
    // Screens at scale factors 2 and 1.5: same geometry, more device pixels.
    for (int i : {0, 3, 4, 8, 9, 10}) {
        for (double ratio : {2.0, 1.5}) {
            const std::string name =
                std::string(all[static_cast<std::size_t>(i)].name) + " @" + std::to_string(ratio);
            QTest::newRow(name.c_str()) << i << ratio;
        }
    }
}

void ColorBarRenderTest::fastPaintEqualsReference() {
    QFETCH(int, index);
    QFETCH(double, ratio);
    const Layout layout = layouts()[static_cast<std::size_t>(index)];
    ChannelState state;
    layout.fill(state);
    GridRenderer fast;
    // Two paints: the second shows the marks the first one set.
    for (int paint = 0; paint < 2; ++paint) {
        const QImage reference =
            paintBoth(state, layout.showVerdict, layout.width, layout.height, fast, nullptr, ratio);
        QCOMPARE(reference.size(),
                 QSize(DeviceScale{ratio}.x(layout.width), DeviceScale{ratio}.x(layout.height)));
        QVERIFY2(fast.frame() == reference, qPrintable(firstDifference(fast.frame(), reference)));
    }
}

void ColorBarRenderTest::successivePaintsStayEqual_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("cols");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<double>("ratio");
    QTest::newRow("2x4") << 2 << 4 << 1920 << 1040 << 1.0;
    QTest::newRow("8x8") << 8 << 8 << 1920 << 1040 << 1.0;
    QTest::newRow("8 narrow columns") << 2 << 8 << 1024 << 600 << 1.0;
    QTest::newRow("1x1") << 1 << 1 << 800 << 400 << 1.0;
    QTest::newRow("2x4 at ratio 2") << 2 << 4 << 1920 << 1040 << 2.0;
    QTest::newRow("8x8 at ratio 1.5") << 8 << 8 << 1366 << 700 << 1.5;
}

// One renderer through a run of changes of every kind; after each paint the
// picture equals the reference, and the rectangles it reports hold every pixel
// that changed (they are what the window is sent).
void ColorBarRenderTest::successivePaintsStayEqual() {
    QFETCH(int, rows);
    QFETCH(int, cols);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(double, ratio);
    ChannelState state;
    plausibleGrid(state, rows, cols);
    std::mt19937 random(7);
    const int lastR = rows - 1;
    const int lastC = cols - 1;
    auto noise = [&](int r, int c) {
        state.update(r, c, [&](BoardRecord& h) {
            for (auto& v : h.rawData) v = static_cast<std::uint16_t>(v + random() % 61 - 30);
        });
    };
    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        {"nothing", [] {}},
        {"one head's values", [&] { noise(0, 0); }},
        {"every head's values",
         [&] {
             for (int r = 0; r < rows; ++r)
                 for (int c = 0; c < cols; ++c) noise(r, c);
         }},
        {"same values written again",
         [&] { state.setRawData(lastR, lastC, state.snapshot(lastR, lastC).rawData); }},
        {"a channel fails high",
         [&] { state.update(0, lastC, [](BoardRecord& h) { h.rawData[3] = 9000; }); }},
        {"excess indication on", [&] { state.GUIOVERD = 1; }},
        {"back inside, mark stays",
         [&] { state.update(0, lastC, [](BoardRecord& h) { h.rawData[3] = 3000; }); }},
        {"a channel fails low",
         [&] { state.update(lastR, 0, [](BoardRecord& h) { h.rawData[0] = 5; }); }},
        {"masks cycle",
         [&] { state.update(lastR, 0, [](BoardRecord& h) { h.MASK[0] = 1, h.MASK[1] = 2; }); }},
        {"Pearson on",
         [&] {
             state.update(0, 0, [](BoardRecord& h) { h.PEARSONEN = 1, h.PEARSONTHRES = 0.2; });
         }},
        {"Pearson fails",
         [&] { state.update(0, 0, [](BoardRecord& h) { h.PEARSONTHRES = 1.5; }); }},
        {"Pearson moves", [&] { noise(0, 0); }},
        {"limits move",
         [&] { state.update(lastR, lastC, [](BoardRecord& h) { h.THRESHOLD_HIGH.fill(2000); }); }},
        {"order reversed",
         [&] {
             state.update(0, 0,
                          [](BoardRecord& h) { std::reverse(h.order.begin(), h.order.end()); });
         }},
        {"view range shrinks",
         [&] { state.update(lastR, lastC, [](BoardRecord& h) { h.VIEWDATARANGE_MAX = 2600; }); }},
        {"all back to passing",
         [&] {
             for (int r = 0; r < rows; ++r)
                 for (int c = 0; c < cols; ++c)
                     state.update(r, c, [&](BoardRecord& h) { plausibleHead(h, r * 8 + c); });
         }},
        {"excess indication off", [&] { state.GUIOVERD = 0; }},
        {"a head goes LOAD", [&] { state.update(0, 0, [](BoardRecord& h) { h.MASK.fill(1); }); }},
        {"a reading goes unanswered", [&] { state.setNoData(lastR, 0); }},
        {"answered again", [&] { state.setRawData(lastR, 0, state.snapshot(lastR, 0).rawData); }},
        {"marks cleared",
         [&] {
             for (int r = 0; r < rows; ++r)
                 for (int c = 0; c < cols; ++c) state.setExcessMarks(r, c, ChannelBytes{});
         }},
        {"one column less", [&] { state.GUICOL = std::max(1, cols - 1); }},
        {"values after the layout change", [&] { noise(0, 0); }},
    };
    GridRenderer fast;
    QImage before;
    for (const auto& [name, change] : steps) {
        change();
        std::vector<PixelRect> changed;
        const QImage reference = paintBoth(state, true, width, height, fast, &changed, ratio);
        QVERIFY2(fast.frame() == reference, qPrintable(QStringLiteral("%1: %2").arg(
                                                name, firstDifference(fast.frame(), reference))));
        if (!before.isNull()) {
            QVERIFY2(changesCovered(before, reference, changed), name);
        }
        before = reference;
    }
}

void ColorBarRenderTest::limitZonesAndReferenceLine() {
    HeadOneTwo fixture(1000);  // low: bar top at y 891
    const QImage image = fixture.paint();
    QCOMPARE(fixture.barTop(1000), 891);
    QCOMPARE(image.pixel(965, 600), rgb(look::kUpperZone));
    QCOMPARE(image.pixel(965, 700), rgb(look::kPassBand));
    QCOMPARE(image.pixel(965, 731), rgb(look::kReference));
    QCOMPARE(image.pixel(965, 732), rgb(look::kReference));
    QCOMPARE(image.pixel(965, 733), rgb(look::kPassBand));
    QCOMPARE(image.pixel(965, 860), rgb(look::kLowerZone));
    // The zones fill the slot's width; the frame line left of it stays grey.
    QCOMPARE(image.pixel(962, 600), rgb(look::kUpperZone));
    QCOMPARE(image.pixel(971, 600), rgb(look::kUpperZone));
    QCOMPARE(image.pixel(961, 600), rgb(look::kGridPen));
}

void ColorBarRenderTest::gradientTopColourPerState_data() {
    QTest::addColumn<int>("raw");
    QTest::addColumn<bool>("marked");
    QTest::addColumn<QRgb>("top");
    QTest::newRow("inside") << 3000 << false << rgb16(look::kBarNormal);
    QTest::newRow("above") << 6500 << false << rgb16(look::kBarHigh);
    QTest::newRow("below") << 1500 << false << rgb16(look::kBarLow);
    QTest::newRow("marked") << 3000 << true << rgb16(look::kBarExcess);
}

void ColorBarRenderTest::gradientTopColourPerState() {
    QFETCH(int, raw);
    QFETCH(bool, marked);
    QFETCH(QRgb, top);
    HeadOneTwo fixture(static_cast<std::uint16_t>(raw), marked);
    const QImage image = fixture.paint();
    const int y = fixture.barTop(static_cast<std::uint16_t>(raw));
    // Away from the red reference line at 731..732.
    QVERIFY(y < 729 || y > 733);
    QCOMPARE(image.pixel(966, y), top);
    // One row down it is lighter, towards white at the bottom.
    QVERIFY(qRed(image.pixel(966, y + 20)) + qGreen(image.pixel(966, y + 20)) +
                qBlue(image.pixel(966, y + 20)) >
            qRed(top) + qGreen(top) + qBlue(top));
}

void ColorBarRenderTest::closedSlotIsHatched() {
    HeadOneTwo fixture(3000);
    const QImage image = fixture.paint();
    const PixelRect slot = BarSlot(fixture.h, 1);
    // The outline in the grid pen, the inside hatched grey on white and nothing
    // else: no bar, zones or reference line show through.
    const int middle = (slot.top + slot.bottom) / 2;
    QCOMPARE(image.pixel(slot.left, middle), rgb(look::kGridPen));
    QCOMPARE(image.pixel(slot.right - 1, middle), rgb(look::kGridPen));
    int hatch = 0;
    int white = 0;
    for (int y = slot.top + 1; y < slot.bottom - 1; ++y) {
        for (int x = slot.left + 1; x < slot.right - 1; ++x) {
            const QRgb p = image.pixel(x, y);
            // Value texts of the open neighbour may run over the slot's edge.
            if (p == rgb(look::kRawText)) continue;
            if (p == rgb(look::kHatch)) {
                ++hatch;
            } else if (p == rgb(look::kWhite)) {
                ++white;
            } else {
                QFAIL(qPrintable(QStringLiteral("(%1, %2) is %3").arg(x).arg(y).arg(p, 8, 16)));
            }
        }
    }
    QVERIFY(hatch > 100);
    QVERIFY(white > hatch);
    // Diagonal lines: the pattern repeats every 8 pixels down the slot.
    for (int y = slot.top + 1; y + 8 < slot.bottom - 1; ++y) {
        QCOMPARE(image.pixel(slot.left + 2, y) == rgb(look::kHatch),
                 image.pixel(slot.left + 2, y + 8) == rgb(look::kHatch));
    }
}

void ColorBarRenderTest::noHeadsIsPlainGrey() {
    ChannelState state;
    state.GUIROW = 0;
    state.GUICOL = 0;
    GridRenderer fast;
    const QImage reference = paintBoth(state, true, 320, 200, fast);
    QCOMPARE(fast.frame(), reference);
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) QCOMPARE(reference.pixel(x, y), rgb(look::kNoHeads));
    }
}

void ColorBarRenderTest::passOverlayOnlyWithTwoColumns() {
    auto greenPixels = [](int rows, int cols) {
        ChannelState state;
        plausibleGrid(state, rows, cols);
        GridRenderer fast;
        const QImage reference = paintBoth(state, true, 1200, 700, fast);
        [&] { QCOMPARE(fast.frame(), reference); }();
        int count = 0;
        for (int y = 0; y < 700; ++y) {
            for (int x = 0; x < 1200; ++x) count += reference.pixel(x, y) == qRgb(0, 255, 0);
        }
        return count;
    };
    // White under the letters keeps only its green.
    QVERIFY(greenPixels(1, 2) > 5000);
    QVERIFY(greenPixels(2, 3) > 5000);
    QCOMPARE(greenPixels(2, 1), 0);
    QCOMPARE(greenPixels(1, 1), 0);
}

void ColorBarRenderTest::passOverlayIsCentred_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::newRow("1920") << 1920 << 1040;
    QTest::newRow("1366") << 1366 << 700;
    QTest::newRow("1024") << 1024 << 700;
}

// The word is placed for a width of 4 x 1.3 average widths around the middle:
// its letters must be about that wide and centred. Under the letters only the
// green of the picture stays, so the pixels without red and blue are the word.
// Its ink is a little narrower than its advance and sits a few pixels right of
// it (P's left side bearing is wider than S's right one).
void ColorBarRenderTest::passOverlayIsCentred() {
    QFETCH(int, width);
    QFETCH(int, height);
    ChannelState state;
    plausibleGrid(state, 2, 4);
    GridRenderer fast;
    const QImage reference = paintBoth(state, true, width, height, fast);
    QCOMPARE(fast.frame(), reference);
    int left = width;
    int right = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const QRgb p = reference.pixel(x, y);
            if (qRed(p) == 0 && qBlue(p) == 0) {
                left = std::min(left, x);
                right = std::max(right, x + 1);
            }
        }
    }
    QVERIFY(right > left);
    const double centre = (left + right) / 2.0;
    const double wordWidth = 4 * (width / 9) * 1.3;
    QVERIFY2(std::abs(centre - width / 2.0) <= 8,
             qPrintable(QStringLiteral("centre at %1 of %2").arg(centre).arg(width)));
    QVERIFY2(right - left <= wordWidth && right - left >= 0.94 * wordWidth,
             qPrintable(QStringLiteral("%1 wide, placed for %2").arg(right - left).arg(wordWidth)));
}

void ColorBarRenderTest::verdictTextsStayInTheirBoxes_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("asAlwaysDrawn");  // VerdictFont at VerdictTextOrigin
    QTest::newRow("1920") << 1920 << 1040 << true;
    QTest::newRow("1366") << 1366 << 700 << false;
    QTest::newRow("1024") << 1024 << 700 << false;
}

// 8 x 8 heads: every verdict word's ink (NO DATA too, in either language) lies
// inside its head's verdict fill,
// and in the picture no verdict ink runs into the gaps between the boxes.
void ColorBarRenderTest::verdictTextsStayInTheirBoxes() {
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(bool, asAlwaysDrawn);
    const GridMetrics grid = ComputeGridMetrics(width, height, 8, 8);
    const std::pair<HeadVerdict, Language> words[] = {
        {HeadVerdict::Pass, Language::English},   {HeadVerdict::Fail, Language::English},
        {HeadVerdict::Load, Language::English},   {HeadVerdict::NoData, Language::English},
        {HeadVerdict::NoData, Language::Chinese},
    };
    for (auto [verdict, language] : words) {
        const QString text = QString::fromUtf8(LookOfVerdict(verdict, language).text);
        auto inkOf = [&](const FontCell& f) {
            return RenderTextSprite({FontFace::Arial, f.height, f.width, false},
                                    TextDirection::Right, text)
                .bounds;
        };
        for (int r = 0; r < 8; ++r) {
            for (int c = 0; c < 8; ++c) {
                const HeadMetrics h = ComputeHeadMetrics(grid, r, c, true);
                const PlacedText placed = PlaceVerdictText(h, inkOf);
                const PixelRect ink = inkOf(placed.font);
                const PixelRect fill = VerdictFill(h);
                QVERIFY(!ink.isEmpty());
                QVERIFY2(placed.origin.x + ink.left >= fill.left &&
                             placed.origin.x + ink.right <= fill.right,
                         qPrintable(QStringLiteral("%1 in head (%2, %3)").arg(text).arg(r).arg(c)));
                if (asAlwaysDrawn && verdict != HeadVerdict::NoData) {
                    QCOMPARE(placed.font, VerdictFont(h));
                    QCOMPARE(placed.origin, VerdictTextOrigin(h));
                }
            }
        }
    }

    ChannelState state;
    plausibleGrid(state, 8, 8);
    state.update(2, 3, [](BoardRecord& h) { h.rawData[0] = 65000; });  // a FAIL
    state.update(5, 6, [](BoardRecord& h) { h.MASK.fill(1); });        // a LOAD
    GridRenderer fast;
    const QImage reference = paintBoth(state, true, width, height, fast);
    QCOMPARE(fast.frame(), reference);
    const QRgb inks[] = {rgb(LookOfVerdict(HeadVerdict::Pass).textColor),
                         rgb(LookOfVerdict(HeadVerdict::Fail).textColor),
                         rgb(LookOfVerdict(HeadVerdict::Load).textColor)};
    for (int r = 0; r < 8; ++r) {
        for (int c = 0; c + 1 < 8; ++c) {
            const PixelRect left = VerdictFill(ComputeHeadMetrics(grid, r, c, true));
            const PixelRect right = VerdictFill(ComputeHeadMetrics(grid, r, c + 1, true));
            for (int y = left.top; y < left.bottom; ++y) {
                for (int x = left.right; x < right.left; ++x) {
                    for (QRgb ink : inks) QVERIFY(reference.pixel(x, y) != ink);
                }
            }
        }
    }
}

void ColorBarRenderTest::steadyPaintTouchesOneHead() {
    ChannelState state;
    plausibleGrid(state, 8, 8);
    GridRenderer fast;
    paintBoth(state, true, 1920, 1040, fast);
    state.update(2, 5, [](BoardRecord& h) { h.rawData[6] += 17; });
    std::vector<PixelRect> changed;
    paintBoth(state, true, 1920, 1040, fast, &changed);
    QVERIFY(!changed.empty());
    const GridMetrics grid = ComputeGridMetrics(1920, 1040, 8, 8);
    const HeadMetrics h = ComputeHeadMetrics(grid, 2, 5, true);
    for (const PixelRect& r : changed) {
        QVERIFY(r.left >= h.x0 && r.right <= h.x0 + h.cellW);
        QVERIFY(r.top >= h.y0 && r.bottom <= h.y0 + h.cellH);
    }
    // Nothing changed: nothing to send.
    paintBoth(state, true, 1920, 1040, fast, &changed);
    QVERIFY(changed.empty());
}

// At device pixel ratio 2 the picture has twice the pixels each way: every
// filled shape is where it was, as 2 x 2 blocks, but text is drawn at the full
// resolution, not enlarged.
void ColorBarRenderTest::ratioTwoKeepsTheGeometryWithCrispText() {
    HeadOneTwo fixture(1000);
    const QImage one = fixture.paint();
    GridScene scene;
    CaptureGridScene(fixture.state, true, 1920, 1040, scene);
    GridRenderer fast;
    fast.render(scene, 2.0);
    const QImage& two = fast.frame();
    QCOMPARE(two.size(), QSize(3840, 2080));

    // Zones, the reference line and the frame line left of the slot.
    for (auto [x, y] : std::initializer_list<std::pair<int, int>>{
             {965, 600}, {965, 700}, {965, 731}, {965, 732}, {965, 860}, {961, 600}}) {
        for (int dy = 0; dy < 2; ++dy) {
            for (int dx = 0; dx < 2; ++dx)
                QCOMPARE(two.pixel(2 * x + dx, 2 * y + dy), one.pixel(x, y));
        }
    }

    // The verdict text of head (1, 2) (FAIL: channel 0 is low): 2 x 2 blocks that are not of one
    // colour show a glyph edge finer than a logical pixel.
    const PixelRect fill = VerdictFill(fixture.h);
    const QRgb ink = rgb(LookOfVerdict(scene.head(1, 2).verdict).textColor);
    int inkPixels = 0;
    int mixedBlocks = 0;
    for (int y = fill.top; y < fill.bottom; ++y) {
        for (int x = fill.left; x < fill.right; ++x) {
            const QRgb a = two.pixel(2 * x, 2 * y);
            const bool mixed = two.pixel(2 * x + 1, 2 * y) != a ||
                               two.pixel(2 * x, 2 * y + 1) != a ||
                               two.pixel(2 * x + 1, 2 * y + 1) != a;
            mixedBlocks += mixed;
            for (int d = 0; d < 4; ++d) inkPixels += two.pixel(2 * x + d % 2, 2 * y + d / 2) == ink;
        }
    }
    QVERIFY(inkPixels > 1000);
    QVERIFY2(mixedBlocks > 100, qPrintable(QString::number(mixedBlocks)));
}

// A head whose reading went unanswered: a plain grey box with the text of the
// window's language, the same from both renderers, and no PASS overlay over a
// grid that has one.
void ColorBarRenderTest::noDataBoxIsGreyInEitherLanguage() {
    ChannelState state;
    plausibleGrid(state, 2, 4);
    state.setNoData(1, 2);
    const HeadMetrics h = ComputeHeadMetrics(ComputeGridMetrics(1200, 700, 2, 4), 1, 2, true);
    const PixelRect box = VerdictFill(h);
    GridRenderer fast;  // one renderer through both languages
    QImage pictures[2];
    for (const Language language : {Language::English, Language::Chinese}) {
        GridScene scene;
        CaptureGridScene(state, true, 1200, 700, scene);
        scene.language = language;
        QCOMPARE(scene.head(1, 2).verdict, HeadVerdict::NoData);
        QVERIFY(!scene.passOverlay);
        QImage reference;
        RenderGridReference(scene, reference);
        fast.render(scene);
        QVERIFY2(fast.frame() == reference, qPrintable(firstDifference(fast.frame(), reference)));
        QCOMPARE(reference.pixel(box.left, box.top), qRgb(128, 128, 128));
        QCOMPARE(reference.pixel(box.right - 1, box.bottom - 1), qRgb(128, 128, 128));
        int green = 0;
        for (int y = 0; y < 700; ++y) {
            for (int x = 0; x < 1200; ++x) green += reference.pixel(x, y) == qRgb(0, 255, 0);
        }
        QCOMPARE(green, 0);
        pictures[language == Language::English ? 0 : 1] = reference;
    }
    // Only the words differ, in the verdict row (the text is placed as every
    // verdict's is and may run past a narrow box).
    QVERIFY(pictures[0] != pictures[1]);
    for (int y = 0; y < 700; ++y) {
        for (int x = 0; x < 1200; ++x) {
            if (pictures[0].pixel(x, y) == pictures[1].pixel(x, y)) continue;
            QVERIFY2(x >= box.left && y >= box.top && y < box.bottom,
                     qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
        }
    }
}

QTEST_MAIN(ColorBarRenderTest)
#include "color_bar_render_test.moc"
