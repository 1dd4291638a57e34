/*
 * Draws the about-box artwork in code with QPainter: distributor logos, a certificate picture and
 * the program's mark. distributorLogo looks up a LogoStyle by bitmap number and paints a tinted
 * page and a halo. It then draws the style's emblem through drawEmblem and centres the name and
 * two tag lines with drawSpaced. certificatePicture paints a framed page with a wave border,
 * corner rosettes, the mark from programMark, a table of particulars and a seal. drawMarkIn is
 * shared by the Mark emblem, programMark and, through it, the certificate, scaled to the box each
 * passes. Pen, brush, clip and transform carry over between helpers on one painter, so each step
 * sets what it needs.
 */
#include "tools/about/about_artwork.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QtMath>
#include <array>

#include "tools/about/distributor_logo.h"

namespace veltra::about {

namespace {

// Each value selects one case of drawEmblem. Mark reuses drawMarkIn; the others are drawn from the
// style's two colours around the emblem centre.
enum class Emblem { Mark, Hexagon, Touch, Peaks, Lattice, Waves, Bolt, Petals, Rings, Crystal };

// One logo's look. bitmap is the key styleFor matches, name and chinese are text lines, and
// primary and secondary colour the page tint, halo, rules and emblem.
struct LogoStyle {
    int bitmap;
    const char* name;
    const char* chinese;  // the distributor's line under the name
    QColor primary;
    QColor secondary;
    Emblem emblem;
};

// The first entry is also the fallback for any unmatched bitmap number, so it must stay first.
// Keys should be distinct, because styleFor returns the first match.
const std::array<LogoStyle, 10> kStyles{{
    {kMakerLogo, "VELTRACONDUCT", "电容触摸屏通道测试系统", QColor(21, 74, 140),
     QColor(46, 160, 90), Emblem::Mark},
    {135, "SELKRAN", "触控测试方案", QColor(0, 128, 128), QColor(0, 80, 110), Emblem::Hexagon},
    {131, "FENDRIX", "触控测试方案", QColor(230, 110, 20), QColor(190, 50, 30), Emblem::Touch},
    {134, "TORVALDINEX", "触控测试方案", QColor(88, 50, 140), QColor(40, 30, 90), Emblem::Peaks},
    {133, "BRASTEL", "触控测试方案", QColor(180, 28, 52), QColor(110, 20, 40), Emblem::Lattice},
    {148, "WEXFORDLIN", "触控测试方案", QColor(24, 50, 110), QColor(30, 130, 200), Emblem::Waves},
    {149, "MARVOLT", "触控测试方案", QColor(60, 64, 72), QColor(240, 170, 20), Emblem::Bolt},
    {150, "PALMIR", "触控测试方案", QColor(40, 140, 70), QColor(140, 190, 50), Emblem::Petals},
    {153, "DENTRAVOS", "触控测试方案", QColor(52, 100, 150), QColor(120, 160, 200), Emblem::Rings},
    {155, "QUARSTEVIND", "触控测试方案", QColor(120, 40, 130), QColor(200, 60, 140),
     Emblem::Crystal},
}};

// Linear search of the table. It returns a reference into the static array, so the reference stays
// valid for the program's life.
const LogoStyle& styleFor(int bitmap) {
    for (const LogoStyle& s : kStyles) {
        if (s.bitmap == bitmap) return s;
    }
    return kStyles.front();
}

// Every text of the artwork goes through this one family. The int weight is cast to QFont::Weight,
// so callers pass QFont's enum values straight through.
QFont sansFont(qreal pixelSize, int weight) {
    QFont font(QStringLiteral("Liberation Sans"));
    // Rounded to whole pixels with a floor of 1, so 12.5 becomes 13 and 0.3 becomes 1.
    font.setPixelSize(qMax(1, qRound(pixelSize)));
    font.setWeight(static_cast<QFont::Weight>(weight));
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

// Text centred on x at baseline y, with extra spacing between letters, shrunk
// to fit maxWidth.
void drawSpaced(QPainter& p, const QString& text, qreal x, qreal y, QFont font, qreal spacing,
                qreal maxWidth) {
    // Absolute spacing adds the gap after every letter, the last one included. That is why one
    // spacing is subtracted from each measured advance to get the visible width.
    font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    // Shrinks one pixel at a time until the text fits or the size reaches 8. At 8 px it draws even
    // if still wider than maxWidth.
    while (QFontMetricsF(font).horizontalAdvance(text) - spacing > maxWidth &&
           font.pixelSize() > 8) {
        font.setPixelSize(font.pixelSize() - 1);
    }
    // Measured again after shrinking, so the centring uses the final font: the text starts half
    // this width left of x.
    const qreal width = QFontMetricsF(font).horizontalAdvance(text) - spacing;
    p.setFont(font);
    p.drawText(QPointF(x - width / 2, y), text);
}

// Corners lie evenly on a circle of radius r. Qt's y grows downward, so startDegrees -90 puts the
// first corner straight above c: four corners give a diamond and six a point-up hexagon.
QPolygonF regularPolygon(QPointF c, qreal r, int corners, qreal startDegrees) {
    QPolygonF polygon;
    for (int i = 0; i < corners; ++i) {
        const qreal a = qDegreesToRadians(startDegrees + 360.0 * i / corners);
        polygon << QPointF(c.x() + r * qCos(a), c.y() + r * qSin(a));
    }
    return polygon;
}

QBrush emblemBrush(const LogoStyle& s, QPointF c, qreal r) {
    // Runs diagonally across the emblem's bounding square, from lightened primary at top-left to
    // secondary at bottom-right.
    QLinearGradient g(c.x() - r, c.y() - r, c.x() + r, c.y() + r);
    g.setColorAt(0, s.primary.lighter(115));
    g.setColorAt(1, s.secondary);
    return g;
}

void drawMonogram(QPainter& p, QChar letter, QPointF c, qreal size) {
    p.setPen(Qt::white);
    QFont font = sansFont(size, QFont::Black);
    p.setFont(font);
    const QFontMetricsF m(font);
    const QString text(letter);
    // Centred horizontally by the glyph's advance. The baseline sits half a cap height below c, so
    // a capital letter is vertically centred on c.
    p.drawText(QPointF(c.x() - m.horizontalAdvance(text) / 2, c.y() + m.capHeight() / 2), text);
}

void drawMarkIn(QPainter& p, const QRectF& box) {
    // A screen of channel bars between two limit lines, on a stand.
    const qreal u = box.width() / 100.0;
    QRectF body(box.left() + 6 * u, box.top() + 10 * u, 88 * u, 62 * u);
    QLinearGradient frame(body.topLeft(), body.bottomLeft());
    frame.setColorAt(0, QColor(52, 112, 186));
    frame.setColorAt(1, QColor(21, 62, 122));
    p.setPen(Qt::NoPen);
    p.setBrush(frame);
    p.drawRoundedRect(body, 7 * u, 7 * u);
    const QRectF screen = body.adjusted(5 * u, 5 * u, -5 * u, -5 * u);
    p.setBrush(QColor(236, 242, 248));
    p.drawRoundedRect(screen, 2 * u, 2 * u);
    const std::array<qreal, 8> heights{0.55, 0.72, 0.62, 0.80, 0.58, 0.68, 0.76, 0.60};
    // Eight equal slots across the screen. Each bar takes the middle 60% of its slot, leaving 20%
    // on each side, and rises from the screen's bottom by its fraction of the screen height.
    const qreal slot = screen.width() / heights.size();
    for (std::size_t i = 0; i < heights.size(); ++i) {
        const qreal h = screen.height() * heights[i];
        QRectF bar(screen.left() + slot * i + slot * 0.2, screen.bottom() - h, slot * 0.6, h);
        QLinearGradient g(bar.topLeft(), bar.bottomLeft());
        g.setColorAt(0, QColor(90, 200, 110));
        g.setColorAt(1, QColor(30, 140, 70));
        p.setBrush(g);
        p.drawRect(bar);
    }
    QPen limit(QColor(220, 40, 40), 2.2 * u, Qt::DashLine, Qt::FlatCap);
    p.setPen(limit);
    // The red dashed line sits at 88% of the screen height, above the tallest bar (80%), so every
    // bar stays below it.
    const qreal top = screen.bottom() - screen.height() * 0.88;
    p.drawLine(QPointF(screen.left(), top), QPointF(screen.right(), top));
    // The pen is cleared before the stand so the trapezoid and foot are filled without the dashed
    // red outline.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(21, 62, 122));
    QPolygonF stand;
    // Trapezoid widening from 16u at the body's bottom to 24u. The 44u rounded foot below overlaps
    // it by 1u so no gap shows between them.
    stand << QPointF(box.left() + 42 * u, body.bottom())
          << QPointF(box.left() + 58 * u, body.bottom())
          << QPointF(box.left() + 62 * u, body.bottom() + 12 * u)
          << QPointF(box.left() + 38 * u, body.bottom() + 12 * u);
    p.drawPolygon(stand);
    p.drawRoundedRect(QRectF(box.left() + 28 * u, body.bottom() + 11 * u, 44 * u, 5 * u), 2 * u,
                      2 * u);
}

void drawEmblem(QPainter& p, const LogoStyle& s, QPointF c, qreal r) {
    p.setPen(Qt::NoPen);
    // Round-capped white pen at 7% of r, used for the hexagon's inner outline and the wave lines.
    const QPen white(Qt::white, r * 0.07, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    switch (s.emblem) {
        case Emblem::Mark:
            // The box is 2.1r square, centred horizontally on c and starting 0.9r above it. The
            // mark's drawn part therefore spans from 0.69r above c to about 0.95r below.
            drawMarkIn(p, QRectF(c.x() - r * 1.05, c.y() - r * 0.9, r * 2.1, r * 2.1));
            break;
        case Emblem::Hexagon: {
            p.setBrush(emblemBrush(s, c, r));
            p.drawPolygon(regularPolygon(c, r, 6, -90));
            p.setPen(white);
            p.setBrush(Qt::NoBrush);
            p.drawPolygon(regularPolygon(c, r * 0.78, 6, -90));
            drawMonogram(p, QLatin1Char('S'), c, r * 0.9);
            break;
        }
        case Emblem::Touch: {
            // A fingertip's touch with its ripples.
            p.setBrush(emblemBrush(s, c, r));
            p.drawEllipse(c, r, r);
            p.setBrush(Qt::white);
            p.drawEllipse(c, r * 0.16, r * 0.16);
            p.setBrush(Qt::NoBrush);
            for (int i = 1; i <= 2; ++i) {
                QColor ring = Qt::white;
                ring.setAlpha(i == 1 ? 230 : 150);
                p.setPen(QPen(ring, r * 0.07));
                // Ripple radii 0.16r + 0.24r·i give 0.40r and 0.64r; the outer ring is fainter, at
                // alpha 150 against 230.
                p.drawEllipse(c, r * (0.16 + 0.24 * i), r * (0.16 + 0.24 * i));
            }
            break;
        }
        case Emblem::Peaks: {
            p.setBrush(emblemBrush(s, c, r));
            p.drawRoundedRect(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), r * 0.25, r * 0.25);
            p.setPen(QPen(Qt::white, r * 0.12, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
            for (int i = 0; i < 2; ++i) {
                // Two chevrons 0.35r apart, each apex 0.4r above its own y. The upper apex lands
                // 0.35r above c, so the dot at 0.62r above c clears it.
                const qreal y = c.y() + r * (0.05 + 0.35 * i);
                QPolygonF v;
                v << QPointF(c.x() - r * 0.6, y + r * 0.25) << QPointF(c.x(), y - r * 0.4)
                  << QPointF(c.x() + r * 0.6, y + r * 0.25);
                p.drawPolyline(v);
            }
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::white);
            p.drawEllipse(QPointF(c.x(), c.y() - r * 0.62), r * 0.09, r * 0.09);
            break;
        }
        case Emblem::Lattice: {
            p.setBrush(emblemBrush(s, c, r));
            // A large diamond, then four white diamonds of radius 0.26r centred 0.3r off c
            // diagonally. Their tips reach 0.52r of the 0.6r between centres, so coloured gaps
            // remain between them.
            p.drawPolygon(regularPolygon(c, r * 1.08, 4, -90));
            p.setBrush(Qt::white);
            for (int dx = -1; dx <= 1; dx += 2) {
                for (int dy = -1; dy <= 1; dy += 2) {
                    const QPointF q(c.x() + dx * r * 0.3, c.y() + dy * r * 0.3);
                    p.drawPolygon(regularPolygon(q, r * 0.26, 4, -90));
                }
            }
            break;
        }
        case Emblem::Waves: {
            p.setBrush(emblemBrush(s, c, r));
            p.drawEllipse(c, r, r);
            p.setPen(white);
            p.setBrush(Qt::NoBrush);
            // Clipped to the disc because each wave runs across the whole bounding square.
            // Clipping is switched off at the end of this case so the text drawn later is not cut.
            p.setClipRegion(
                QRegion(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r).toRect(), QRegion::Ellipse));
            for (int i = -1; i <= 1; ++i) {
                QPainterPath wave;
                const qreal y0 = c.y() + i * r * 0.38;
                wave.moveTo(c.x() - r, y0);
                // 61 points across 2r with the phase running to 4π, so each line shows two full
                // sine periods of amplitude 0.12r. The three lines sit 0.38r apart.
                for (int k = 0; k <= 60; ++k) {
                    const qreal x = c.x() - r + 2 * r * k / 60.0;
                    wave.lineTo(x, y0 + r * 0.12 * qSin(k / 60.0 * 4 * M_PI));
                }
                p.drawPath(wave);
            }
            p.setClipping(false);
            break;
        }
        case Emblem::Bolt: {
            p.setBrush(s.primary);
            p.drawEllipse(c, r, r);
            // A secondary-coloured ring at 0.86r inside the primary disc. The pen is cleared
            // afterwards so the bolt is filled only.
            p.setPen(QPen(s.secondary, r * 0.08));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(c, r * 0.86, r * 0.86);
            p.setPen(Qt::NoPen);
            p.setBrush(s.secondary);
            QPolygonF bolt;
            bolt << QPointF(c.x() + r * 0.12, c.y() - r * 0.68)
                 << QPointF(c.x() - r * 0.36, c.y() + r * 0.08)
                 << QPointF(c.x() - r * 0.02, c.y() + r * 0.08)
                 << QPointF(c.x() - r * 0.14, c.y() + r * 0.68)
                 << QPointF(c.x() + r * 0.36, c.y() - r * 0.12)
                 << QPointF(c.x() + r * 0.02, c.y() - r * 0.12);
            p.drawPolygon(bolt);
            break;
        }
        case Emblem::Petals: {
            for (int i = 0; i < 6; ++i) {
                // save and restore undo each petal's translate and rotate, so the rotations do not
                // add up. Each petal lies from r to 0.05r above the centre and is turned by 60°·i,
                // and the colours alternate.
                p.save();
                p.translate(c);
                p.rotate(60.0 * i);
                QColor petal = i % 2 ? s.primary : s.secondary;
                petal.setAlpha(210);
                p.setBrush(petal);
                p.drawEllipse(QRectF(-r * 0.22, -r, r * 0.44, r * 0.95));
                p.restore();
            }
            // A white 0.2r disc, then a 0.11r primary dot, cover the petals' inner ends.
            p.setBrush(Qt::white);
            p.drawEllipse(c, r * 0.2, r * 0.2);
            p.setBrush(s.primary);
            p.drawEllipse(c, r * 0.11, r * 0.11);
            break;
        }
        case Emblem::Rings: {
            p.setBrush(Qt::NoBrush);
            // The centres form a triangle: two 0.42r either side below c and one 0.42r above it.
            // With radius 0.52r, every pair of rings overlaps (the lower pair are 0.84r apart
            // against 1.04r).
            const std::array<QPointF, 3> centres{QPointF(c.x() - r * 0.42, c.y() + r * 0.22),
                                                 QPointF(c.x() + r * 0.42, c.y() + r * 0.22),
                                                 QPointF(c.x(), c.y() - r * 0.42)};
            for (std::size_t i = 0; i < centres.size(); ++i) {
                p.setPen(QPen(i == 2 ? s.secondary : s.primary, r * 0.16));
                p.drawEllipse(centres[i], r * 0.52, r * 0.52);
            }
            break;
        }
        case Emblem::Crystal: {
            const QPointF top(c.x(), c.y() - r);
            const QPointF bottom(c.x(), c.y() + r);
            const QPointF left(c.x() - r * 0.62, c.y() - r * 0.25);
            const QPointF right(c.x() + r * 0.62, c.y() - r * 0.25);
            const QPointF midL(c.x() - r * 0.62, c.y() + r * 0.35);
            const QPointF midR(c.x() + r * 0.62, c.y() + r * 0.35);
            // The lambda captures the painter by reference and fills with the NoPen set at the top
            // of drawEmblem. The white outlines are then drawn once over all four facets, the two
            // upper ones lightened.
            auto facet = [&](QPolygonF poly, QColor colour) {
                p.setBrush(colour);
                p.drawPolygon(poly);
            };
            facet(QPolygonF{top, left, c}, s.primary.lighter(130));
            facet(QPolygonF{top, right, c}, s.secondary.lighter(110));
            facet(QPolygonF{left, midL, bottom, c}, s.primary);
            facet(QPolygonF{right, midR, bottom, c}, s.secondary);
            p.setPen(QPen(QColor(255, 255, 255, 170), r * 0.03));
            p.setBrush(Qt::NoBrush);
            p.drawPolygon(QPolygonF{top, right, midR, bottom, midL, left});
            p.drawLine(top, c);
            p.drawLine(c, bottom);
            p.drawLine(left, c);
            p.drawLine(right, c);
            break;
        }
    }
}

}  // namespace

QImage distributorLogo(int bitmap) {
    // Unknown bitmap numbers fall back to the first table entry.
    const LogoStyle& s = styleFor(bitmap);
    // RGB32 has no alpha and the image starts uninitialised, so the full-rect fill below must come
    // before anything else.
    QImage image(kLogoWidth, kLogoHeight, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    QLinearGradient paper(0, 0, 0, kLogoHeight);
    paper.setColorAt(0, Qt::white);
    QColor tint = s.primary;
    // Same hue at HSL lightness 242 of 255, giving a pale wash of the primary colour at the page's
    // bottom.
    tint.setHsl(tint.hslHue(), qMin(255, tint.hslSaturation()), 242);
    paper.setColorAt(1, tint);
    p.fillRect(image.rect(), paper);

    QColor rim = s.primary;
    rim.setAlpha(70);
    p.setPen(QPen(rim, 1.5));
    p.setBrush(Qt::NoBrush);
    // Inset 10.5 px, with width and height cut by 21, so the rim keeps equal 10.5 px margins on
    // all four sides.
    p.drawRoundedRect(QRectF(10.5, 10.5, kLogoWidth - 21, kLogoHeight - 21), 18, 18);

    // A soft halo behind the emblem.
    const QPointF centre(kLogoWidth / 2.0, 158);
    // Radius 130 around (190, 158). It fades from the secondary colour at alpha 45 to transparent
    // white, and the emblem of radius 88 sits inside it.
    QRadialGradient halo(centre, 130);
    QColor glow = s.secondary;
    glow.setAlpha(45);
    halo.setColorAt(0, glow);
    halo.setColorAt(1, QColor(255, 255, 255, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(halo);
    p.drawEllipse(centre, 130, 130);
    drawEmblem(p, s, centre, 88);

    p.setPen(s.primary.darker(115));
    drawSpaced(p, QString::fromLatin1(s.name), kLogoWidth / 2.0, 312, sansFont(36, QFont::Bold), 3,
               kLogoWidth - 60);
    p.setPen(QPen(s.secondary, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(kLogoWidth / 2.0 - 30, 332), QPointF(kLogoWidth / 2.0 + 30, 332));
    p.setPen(QColor(90, 96, 108));
    drawSpaced(p, QStringLiteral("TOUCH PANEL TEST SOLUTIONS"), kLogoWidth / 2.0, 362,
               sansFont(13, QFont::DemiBold), 2.5, kLogoWidth - 60);
    drawSpaced(p, QString::fromUtf8(s.chinese), kLogoWidth / 2.0, 388, sansFont(15, QFont::Normal),
               4, kLogoWidth - 60);
    return image;
}

// Draws a fixed 450 x 616 page. Nothing depends on arguments, so every call paints the same
// picture.
QImage certificatePicture() {
    constexpr int W = kCertificateWidth;
    constexpr int H = kCertificateHeight;
    QImage image(W, H, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    QLinearGradient paper(0, 0, W, H);
    paper.setColorAt(0, QColor(253, 250, 240));
    paper.setColorAt(1, QColor(245, 238, 218));
    p.fillRect(image.rect(), paper);

    // Border: a band of interlaced waves between two gold rules.
    const QColor gold(176, 138, 62);
    const QColor green(64, 110, 90);
    // The outer frame is inset 14 px and the inner one 16 px inside it, each with a thin rule 3 px
    // toward the other. The waves follow a rectangle 8 px inside the outer frame.
    const QRectF outer(14, 14, W - 28, H - 28);
    const QRectF inner = outer.adjusted(16, 16, -16, -16);
    p.setPen(QPen(gold, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(outer);
    p.drawRect(inner);
    p.setPen(QPen(gold, 0.8));
    p.drawRect(outer.adjusted(3, 3, -3, -3));
    p.drawRect(inner.adjusted(-3, -3, 3, 3));
    const QRectF band = outer.adjusted(8, 8, -8, -8);
    // Two passes trace the same path with opposite phase (phase·π), green then gold, so the two
    // lines keep crossing and look interlaced.
    for (int phase = 0; phase < 2; ++phase) {
        p.setPen(QPen(phase ? gold : green, 0.9));
        QPainterPath wave;
        // The band here is 406 x 572, so the perimeter is 1956 px and 1400 steps give about 1.4 px
        // per step.
        const qreal perimeter = 2 * (band.width() + band.height());
        const int steps = 1400;
        for (int k = 0; k <= steps; ++k) {
            const qreal d = perimeter * k / steps;
            QPointF at;
            QPointF normal;
            // d walks the band clockwise: along the top left to right, down the right side, right
            // to left along the bottom, then up the left. The normal always points inward.
            if (d < band.width()) {
                at = QPointF(band.left() + d, band.top());
                normal = QPointF(0, 1);
            } else if (d < band.width() + band.height()) {
                at = QPointF(band.right(), band.top() + d - band.width());
                normal = QPointF(-1, 0);
            } else if (d < 2 * band.width() + band.height()) {
                at = QPointF(band.right() - (d - band.width() - band.height()), band.bottom());
                normal = QPointF(0, -1);
            } else {
                at = QPointF(band.left(), band.bottom() - (d - 2 * band.width() - band.height()));
                normal = QPointF(1, 0);
            }
            // The inward offset varies from 0.8 to 7.2 px, staying within the 8 px between the
            // band and the inner frame. One sine period covers 10π, about 31 px of perimeter.
            const qreal offset = 4 + 3.2 * qSin(d / 5.0 + phase * M_PI);
            const QPointF point = at + normal * offset;
            if (k == 0) {
                wave.moveTo(point);
            } else {
                wave.lineTo(point);
            }
        }
        p.drawPath(wave);
    }
    // Corner rosettes.
    for (const QPointF corner :
         {outer.topLeft(), outer.topRight(), outer.bottomLeft(), outer.bottomRight()}) {
        // Each rosette centre moves 8 px inward from its outer corner, with the sign chosen by
        // which half of the page the corner lies in. Top-left (14, 14) becomes (22, 22), the
        // band's corner.
        const QPointF c =
            corner + QPointF(corner.x() < W / 2 ? 8 : -8, corner.y() < H / 2 ? 8 : -8);
        p.setPen(QPen(gold, 1));
        // Filled with the paper colour first, so the rules and waves under the rosette are hidden.
        p.setBrush(QColor(253, 250, 240));
        p.drawEllipse(c, 9, 9);
        p.setBrush(Qt::NoBrush);
        // Six ellipses 30° apart; each is symmetric about its centre, so together they show twelve
        // petal tips around the circle.
        for (int i = 0; i < 6; ++i) {
            p.save();
            p.translate(c);
            p.rotate(30.0 * i);
            p.drawEllipse(QRectF(-2.5, -7, 5, 14));
            p.restore();
        }
    }

    // The program's mark and the title.
    const qreal cx = W / 2.0;
    QPixmap mark = programMark(64);
    // Drawn with its left edge 32 px left of cx, so the 64 px mark is centred.
    p.drawPixmap(QPointF(cx - 32, 52), mark);
    p.setPen(QColor(150, 30, 30));
    drawSpaced(p, QStringLiteral("软件著作权证书"), cx, 162, sansFont(30, QFont::Bold), 6, W - 120);
    p.setPen(QColor(110, 90, 50));
    drawSpaced(p, QStringLiteral("CERTIFICATE OF SOFTWARE COPYRIGHT"), cx, 188,
               sansFont(11, QFont::DemiBold), 2, W - 120);
    p.setPen(QPen(gold, 1));
    p.drawLine(QPointF(cx - 120, 204), QPointF(cx + 120, 204));

    // The particulars.
    struct Line {
        const char* label;
        const char* value;
    };
    const std::array<Line, 6> lines{{
        {"软件名称：", "电容触摸屏通道测试系统"},
        {"", "CTP Sabletrace Solution V1.0"},
        {"著作权人：", "Veltra 触控测试技术"},
        {"开发完成日期：", "2013年02月12日"},
        {"首次发表日期：", "2013年02月16日"},
        {"权利取得方式：", "原始取得"},
    }};
    const QFont label = sansFont(14, QFont::Bold);
    const QFont value = sansFont(14, QFont::Normal);
    // Rows start at baseline 240 and step 31 px, with labels at x 70 and values at x 180. The
    // second row's empty label continues the name. After the loop y is 426.
    qreal y = 240;
    for (const Line& line : lines) {
        p.setPen(QColor(60, 50, 40));
        p.setFont(label);
        p.drawText(QPointF(70, y), QString::fromUtf8(line.label));
        p.setFont(value);
        p.setPen(QColor(30, 30, 30));
        p.drawText(QPointF(180, y), QString::fromUtf8(line.value));
        y += 31;
    }
    p.setPen(QPen(QColor(200, 185, 150), 0.8, Qt::DotLine));
    // One dotted rule 6 px under each row's baseline (246, 277, … 401). Stopping below y keeps
    // their count equal to the rows.
    for (qreal ly = 246; ly < y; ly += 31) p.drawLine(QPointF(176, ly), QPointF(W - 70, ly));

    p.setPen(QColor(70, 60, 45));
    p.setFont(sansFont(12.5, QFont::Normal));
    // The notice wraps inside a 60 px tall box starting 4 px under the last row.
    p.drawText(QRectF(64, y + 4, W - 128, 60), Qt::AlignLeft | Qt::TextWordWrap,
               QStringLiteral("本软件的著作权归著作权人所有，受著作权法保护。"
                              "未经许可，不得复制、修改或发行本软件。"));

    // The seal: a red ring with a star and its text around.
    const QPointF seal(W - 126, H - 110);
    const QColor red(200, 36, 36, 215);
    p.setPen(QPen(red, 3.2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(seal, 52, 52);
    p.setPen(Qt::NoPen);
    p.setBrush(red);
    // Ten vertices alternate between radius 18 and 7.5, 36° apart and starting straight up, making
    // a five-pointed star at the seal's centre.
    p.drawPolygon([&] {
        QPolygonF star;
        for (int i = 0; i < 10; ++i) {
            const qreal r = i % 2 ? 7.5 : 18;
            const qreal a = qDegreesToRadians(-90.0 + 36.0 * i);
            star << seal + QPointF(r * qCos(a), r * qSin(a));
        }
        return star;
    }());
    const QString ring = QStringLiteral("维尔特拉触控测试技术");
    p.setFont(sansFont(12, QFont::Bold));
    p.setPen(red);
    // The n characters spread evenly from -110° to +110°; ten give steps of 220/9 ≈ 24.4°. Each is
    // drawn after rotating about the seal centre, centred on its advance with its baseline 34 px
    // above, so the text follows the ring's upper arc.
    const int n = ring.size();
    for (int i = 0; i < n; ++i) {
        p.save();
        p.translate(seal);
        p.rotate(-110.0 + 220.0 * i / (n - 1));
        const QString ch(ring.at(i));
        p.drawText(QPointF(-QFontMetricsF(p.font()).horizontalAdvance(ch) / 2, -34), ch);
        p.restore();
    }
    p.setFont(sansFont(9, QFont::Bold));
    // Small text centred 34 px below the seal centre, limited to 80 px.
    drawSpaced(p, QStringLiteral("软件著作权"), seal.x(), seal.y() + 34, sansFont(9, QFont::Bold),
               1, 80);

    p.setPen(QColor(60, 50, 40));
    p.setFont(sansFont(13, QFont::Normal));
    p.drawText(QPointF(64, H - 86), QStringLiteral("证书编号：VC-2013-0001"));
    p.drawText(QPointF(64, H - 60), QStringLiteral("2013年03月15日"));
    return image;
}

QPixmap programMark(int size) {
    // A pixmap's content is undefined until filled. The transparent fill keeps the parts
    // drawMarkIn leaves bare see-through, such as beside the stand and the empty bottom strip.
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    drawMarkIn(p, QRectF(0, 0, size, size));
    return pixmap;
}

}  // namespace veltra::about
