/*
 * Draws the buttons' pictures with vector shapes instead of loading image files. Each public
 * function hands a drawing function to Make, which has Render run it once for each icon size and
 * Greyed derive the disabled picture from the result. The drawing functions work in the units of a
 * 16 x 16 grid and know nothing of the final size. Render gives them a new painter each time, so a
 * pen, brush or scale left behind by one does not reach the next.
 */
#include "gui/Icons.h"

#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>
#include <functional>

namespace zib::gui::icons {

namespace {

using Drawer = std::function<void(QPainter&)>;

// Every picture is drawn on a 16 x 16 grid and scaled to the size asked for.
QImage Render(const Drawer& draw, int size) {
    // The shapes are drawn again at each size rather than enlarged from one picture, so edges stay
    // sharp. At 32 pixels the scale is 2, and a point at 8 lands in the middle, at 16.
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 16.0, size / 16.0);
    draw(p);
    p.end();
    return image;
}

// The greyed picture: the colours turned to light grey, the transparency kept.
QImage Greyed(const QImage& source) {
    // In this format the colours are stored apart from the transparency. In the premultiplied one
    // a colour may not exceed its alpha, so a light grey written to a faint edge pixel would be
    // invalid.
    QImage image = source.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = line[x];
            // The result runs from 128 for black to 255 for white, so dark shapes become pale but
            // keep their contrast. The red of the arrows (200, 24, 24) has a grey of 84 and
            // becomes 170.
            const int grey = 128 + qGray(c) / 2;
            line[x] = qRgba(grey, grey, grey, qAlpha(c));
        }
    }
    return image;
}

QIcon Make(const Drawer& draw) {
    QIcon icon;
    // Qt picks among these sizes the one that suits the button or the window.
    for (int size : {16, 24, 32, 48}) {
        const QImage image = Render(draw, size);
        icon.addPixmap(QPixmap::fromImage(image), QIcon::Normal);
        icon.addPixmap(QPixmap::fromImage(Greyed(image)), QIcon::Disabled);
    }
    return icon;
}

const QColor kRed(200, 24, 24);
const QColor kDarkRed(120, 0, 0);
const QColor kBlue(30, 70, 200);
const QColor kDarkBlue(10, 30, 110);

void DrawPencil(QPainter& p) {
    // A pencil lying from the bottom left to the top right.
    p.save();
    // The pencil is described lying flat around the origin, its point to the left. Moving the
    // origin to the centre and turning by -45 degrees sends the point from (-7.2, 0) to about
    // (2.9, 13.1), at the bottom left.
    p.translate(8, 8);
    p.rotate(-45);
    QPolygonF body({{-4.5, -1.8}, {4.0, -1.8}, {4.0, 1.8}, {-4.5, 1.8}});
    p.setPen(QPen(QColor(60, 60, 0), 0.6));
    p.setBrush(QColor(240, 200, 40));
    p.drawPolygon(body);
    p.setBrush(QColor(230, 120, 140));  // eraser
    p.drawRect(QRectF(4.0, -1.8, 2.2, 3.6));
    p.setBrush(QColor(235, 205, 160));  // sharpened wood
    QPolygonF tip({{-4.5, -1.8}, {-7.2, 0}, {-4.5, 1.8}});
    p.drawPolygon(tip);
    p.setBrush(Qt::black);  // lead
    // Drawn over the wood, with the same slope: at -6.3 the wood is 0.6 high on each side of the
    // axis, as the lead is.
    p.drawPolygon(QPolygonF({{-6.3, -0.6}, {-7.2, 0}, {-6.3, 0.6}}));
    p.restore();
}

void DrawArrow(QPainter& p, bool left) {
    p.save();
    // The arrow is described pointing right. For the left one each x becomes 16 - x, so the tip at
    // 14.5 moves to 1.5.
    if (left) {
        p.translate(16, 0);
        p.scale(-1, 1);
    }
    QPolygonF arrow({{2, 6}, {9, 6}, {9, 2.5}, {14.5, 8}, {9, 13.5}, {9, 10}, {2, 10}});
    p.setPen(QPen(kDarkRed, 0.8));
    p.setBrush(kRed);
    p.drawPolygon(arrow);
    p.restore();
}

void DrawSheetWithArrow(QPainter& p) {
    // The sheet comes first, because the arrow must cover its lower left part.
    QPolygonF sheet({{3, 1}, {10, 1}, {13, 4}, {13, 15}, {3, 15}});
    p.setPen(QPen(QColor(70, 70, 70), 0.8));
    p.setBrush(Qt::white);
    p.drawPolygon(sheet);
    p.drawPolyline(QPolygonF({{10, 1}, {10, 4}, {13, 4}}));
    p.setPen(QPen(QColor(160, 160, 160), 0.6));
    // The lines of writing stay above 9, where the arrow's head begins.
    for (double y : {6.0, 8.0}) p.drawLine(QPointF(5, y), QPointF(11, y));
    // The red arrow points into the sheet from the bottom left.
    QPolygonF arrow({{1, 11}, {6, 11}, {6, 9}, {9.5, 12.5}, {6, 16}, {6, 14}, {1, 14}});
    p.setPen(QPen(kDarkRed, 0.7));
    p.setBrush(kRed);
    p.drawPolygon(arrow);
}

void DrawCheck(QPainter& p) {
    QPainterPath check;
    check.moveTo(1.5, 8.5);
    check.lineTo(6, 13.5);
    check.lineTo(14.5, 2.5);
    p.setBrush(Qt::NoBrush);
    // The same path is drawn twice, dark and wide and then red and narrower, which leaves a border
    // of 0.6 on each side.
    p.setPen(QPen(kDarkRed, 3.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(check);
    p.setPen(QPen(kRed, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(check);
}

void DrawArrowhead(QPainter& p, bool left) {
    p.save();
    if (left) {
        p.translate(16, 0);
        p.scale(-1, 1);
    }
    QPolygonF head({{3, 1}, {14, 8}, {3, 15}});
    // The shade runs from top to bottom, so mirroring the arrowhead leaves its light side at the
    // top.
    QLinearGradient shade(QPointF(3, 1), QPointF(3, 15));
    shade.setColorAt(0, kBlue.lighter(150));
    shade.setColorAt(1, kBlue);
    p.setPen(QPen(kDarkBlue, 0.8));
    p.setBrush(shade);
    p.drawPolygon(head);
    p.restore();
}

void DrawApplication(QPainter& p) {
    // A blue tile with a loudspeaker and two sound waves (the same picture as the
    // installed SVG icon, zibulons.svg).
    p.scale(16.0 / 64.0, 16.0 / 64.0);
    p.setPen(QPen(kDarkBlue, 2));
    p.setBrush(kBlue);
    p.drawRoundedRect(QRectF(4, 4, 56, 56), 10, 10);
    QPolygonF speaker({{14, 22}, {24, 22}, {36, 12}, {36, 52}, {24, 42}, {14, 42}});
    p.setPen(QPen(kDarkBlue, 1.5));
    p.setBrush(Qt::white);
    p.drawPolygon(speaker);
    p.setBrush(Qt::NoBrush);
    QPainterPath small;
    small.moveTo(42, 22);
    // The middle point only pulls the curve: the wave reaches x = 45, halfway to the 48 given.
    small.quadTo(48, 32, 42, 42);
    p.setPen(QPen(QColor(255, 210, 60), 3.5, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(small);
    QPainterPath large;
    large.moveTo(48, 16);
    large.quadTo(59, 32, 48, 48);
    p.setPen(QPen(kRed, 3.5, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(large);
}

}  // namespace

QIcon Pencil() { return Make(DrawPencil); }
QIcon RedArrowLeft() {
    return Make([](QPainter& p) { DrawArrow(p, true); });
}
QIcon RedArrowRight() {
    return Make([](QPainter& p) { DrawArrow(p, false); });
}
QIcon SheetWithRedArrow() { return Make(DrawSheetWithArrow); }
QIcon RedCheck() { return Make(DrawCheck); }
QIcon BlueArrowheadLeft() {
    return Make([](QPainter& p) { DrawArrowhead(p, true); });
}
QIcon BlueArrowheadRight() {
    return Make([](QPainter& p) { DrawArrowhead(p, false); });
}

QIcon Application() { return Make(DrawApplication); }

// ---- The sounds dialog's own pictures ----

namespace {

void DrawCross(QPainter& p) {
    QPen pen(QColor(200, 24, 24), 3.0, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    // The round ends add half the pen's width, so the cross covers 2 to 14 and stays inside the
    // grid.
    p.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
    p.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
}

void DrawMagnifier(QPainter& p) {
    p.setPen(QPen(QColor(60, 60, 60), 1.4));
    p.setBrush(QColor(190, 220, 250));
    p.drawEllipse(QPointF(6.5, 6.5), 4.5, 4.5);
    p.setPen(QPen(QColor(110, 70, 20), 2.6, Qt::SolidLine, Qt::RoundCap));
    // The lens's edge is near 9.7 on this diagonal, so the handle starts just outside it.
    p.drawLine(QPointF(10.0, 10.0), QPointF(14.5, 14.5));
}

void DrawSpeakerWithCheck(QPainter& p) {
    p.setPen(QPen(QColor(20, 20, 20), 0.8));
    p.setBrush(QColor(70, 70, 70));
    // The loudspeaker keeps to the upper left, leaving the lower right corner for the check mark.
    p.drawPolygon(QPolygonF({{1, 5}, {4, 5}, {8, 1.5}, {8, 12.5}, {4, 9}, {1, 9}}));
    QPainterPath check;
    check.moveTo(8.0, 11.0);
    check.lineTo(10.5, 14.0);
    check.lineTo(15.0, 7.0);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(20, 150, 40), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(check);
}

}  // namespace

QIcon RedCross() { return Make(DrawCross); }
QIcon MagnifyingGlass() { return Make(DrawMagnifier); }
QIcon SpeakerWithCheck() { return Make(DrawSpeakerWithCheck); }

}  // namespace zib::gui::icons
