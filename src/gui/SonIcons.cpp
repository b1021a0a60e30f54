/*
 * Paints three button pictures in code and wraps each in a QIcon. Each public function hands its
 * drawing routine to Make, which runs it through Render once per size and has Greyed derive the
 * disabled picture from that result. The routines work only in units of the 16 x 16 grid, so they
 * need no knowledge of the final size. Nothing is cached: every call paints the whole set again.
 */
#include "gui/SonIcons.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>
#include <functional>

namespace zib::gui::icons {

namespace {

using Drawer = std::function<void(QPainter&)>;

// Drawn on a 16 x 16 grid and scaled to the size asked for.
QImage Render(const Drawer& draw, int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The floating-point division matters: size 24 gives a factor of 1.5, where integer division
    // would give 1.
    p.scale(size / 16.0, size / 16.0);
    draw(p);
    p.end();
    return image;
}

QImage Greyed(const QImage& source) {
    // Leaves the premultiplied format, so a pixel's colour can change without regard to its alpha.
    QImage image = source.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = line[x];
            // Halves the contrast and lifts it into 128 to 255: black gives 128, white 128 + 127 =
            // 255.
            const int grey = 128 + qGray(c) / 2;
            line[x] = qRgba(grey, grey, grey, qAlpha(c));
        }
    }
    return image;
}

QIcon Make(const Drawer& draw) {
    QIcon icon;
    for (int size : {16, 24, 32, 48}) {
        const QImage image = Render(draw, size);
        icon.addPixmap(QPixmap::fromImage(image), QIcon::Normal);
        icon.addPixmap(QPixmap::fromImage(Greyed(image)), QIcon::Disabled);
    }
    return icon;
}

void DrawCross(QPainter& p) {
    QPen pen(QColor(200, 24, 24), 3.0, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    p.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
    p.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
}

void DrawMagnifier(QPainter& p) {
    p.setPen(QPen(QColor(60, 60, 60), 1.4));
    p.setBrush(QColor(190, 220, 250));
    p.drawEllipse(QPointF(6.5, 6.5), 4.5, 4.5);
    p.setPen(QPen(QColor(110, 70, 20), 2.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(10.0, 10.0), QPointF(14.5, 14.5));
}

void DrawSpeakerWithCheck(QPainter& p) {
    p.setPen(QPen(QColor(20, 20, 20), 0.8));
    p.setBrush(QColor(70, 70, 70));
    p.drawPolygon(QPolygonF({{1, 5}, {4, 5}, {8, 1.5}, {8, 12.5}, {4, 9}, {1, 9}}));
    QPainterPath check;
    check.moveTo(8.0, 11.0);
    check.lineTo(10.5, 14.0);
    check.lineTo(15.0, 7.0);
    // Without this, drawPath would fill the open check mark with the speaker's grey.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(20, 150, 40), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(check);
}

}  // namespace

QIcon RedCross() { return Make(DrawCross); }
QIcon MagnifyingGlass() { return Make(DrawMagnifier); }
QIcon SpeakerWithCheck() { return Make(DrawSpeakerWithCheck); }

}  // namespace zib::gui::icons
