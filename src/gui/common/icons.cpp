/*
 * Draws the program's icons with QPainter into pixmaps instead of loading image files. Every shape
 * is laid out on a 32-by-32 grid that Draw scales to the requested size, and MakeIcon gathers the
 * same drawing at four sizes so Qt can pick the nearest one for a toolbar or title bar.
 */
#include "gui/common/icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace gui {

namespace {

// A sheet with its top-right corner cut off by 4 units; the outline takes whatever pen the caller
// has set, only the fill is chosen here.
void Page(QPainter& p, QRectF r, QColor fill = Qt::white) {
    QPainterPath path;
    path.moveTo(r.left(), r.top());
    path.lineTo(r.right() - 4, r.top());
    path.lineTo(r.right(), r.top() + 4);
    path.lineTo(r.right(), r.bottom());
    path.lineTo(r.left(), r.bottom());
    path.closeSubpath();
    p.setBrush(fill);
    p.drawPath(path);
}

// For size 16 the scale is 0.5, so the New page at (7, 3, 18, 26) covers 9 by 13 pixels starting
// at (3.5, 1.5).
QPixmap Draw(IconKind kind, int size) {
    QPixmap pm(size, size);
    // The transparent fill leaves everything outside the shapes see-through.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 32.0, size / 32.0);
    // The outline width scales with the grid too: 0.8 pixels at 16, 2.4 at 48.
    QPen outline(QColor(60, 60, 70), 1.6);
    p.setPen(outline);
    switch (kind) {
        case IconKind::New: Page(p, QRectF(7, 3, 18, 26)); break;
        // The folder back is drawn first, then the front flap as a slanted quadrilateral
        // overlapping it.
        case IconKind::Open:
            p.setBrush(QColor(240, 200, 90));
            p.drawRect(QRectF(3, 8, 24, 19));
            p.setBrush(QColor(250, 220, 120));
            p.drawPolygon(QPolygonF({QPointF(6, 14), QPointF(30, 14), QPointF(26, 27), QPointF(3, 27)}));
            break;
        case IconKind::Save:
            p.setBrush(QColor(70, 110, 190));
            p.drawRoundedRect(QRectF(4, 4, 24, 24), 2, 2);
            p.setBrush(Qt::white);
            p.drawRect(QRectF(9, 4, 14, 9));
            p.setBrush(QColor(200, 200, 210));
            p.drawRect(QRectF(8, 18, 16, 10));
            break;
        // Two crossing strokes, then two rings at their lower ends; NoBrush keeps the rings
        // hollow.
        case IconKind::Cut:
            p.drawLine(QPointF(9, 4), QPointF(21, 22));
            p.drawLine(QPointF(23, 4), QPointF(11, 22));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QRectF(5, 20, 8, 8));
            p.drawEllipse(QRectF(19, 20, 8, 8));
            break;
        // The second page is drawn later, so it overlaps the first.
        case IconKind::Copy:
            Page(p, QRectF(4, 3, 15, 20));
            Page(p, QRectF(13, 9, 15, 20));
            break;
        case IconKind::Paste:
            p.setBrush(QColor(190, 140, 80));
            p.drawRoundedRect(QRectF(5, 5, 20, 24), 2, 2);
            p.setBrush(QColor(210, 210, 215));
            p.drawRect(QRectF(10, 3, 10, 5));
            Page(p, QRectF(14, 12, 15, 18));
            break;
        // The brush persists between calls, so white is set again for the lower sheet after the
        // grey body.
        case IconKind::Print:
            p.setBrush(Qt::white);
            p.drawRect(QRectF(9, 3, 14, 10));
            p.setBrush(QColor(170, 170, 180));
            p.drawRoundedRect(QRectF(3, 12, 26, 12), 2, 2);
            p.setBrush(Qt::white);
            p.drawRect(QRectF(9, 20, 14, 9));
            break;
        case IconKind::About:
            p.setBrush(QColor(70, 120, 200));
            p.drawEllipse(QRectF(3, 3, 26, 26));
            // A 3-unit white pen makes both the stroke and, through drawPoint, the dot above it.
            p.setPen(QPen(Qt::white, 3));
            p.drawLine(QPointF(16, 14), QPointF(16, 24));
            p.drawPoint(QPointF(16, 9));
            break;
        case IconKind::Transfer: {
            // The meter on the left, an arrow over to a page on the right.
            p.setBrush(QColor(30, 60, 110));
            p.drawRoundedRect(QRectF(2, 6, 12, 20), 2, 2);
            p.setBrush(QColor(120, 230, 140));
            p.drawRect(QRectF(4, 9, 8, 6));
            Page(p, QRectF(19, 6, 11, 20));
            // The arrow pen replaces the outline; shaft and both head strokes meet at (24, 21).
            p.setPen(QPen(QColor(200, 60, 40), 2.4));
            p.drawLine(QPointF(10, 21), QPointF(24, 21));
            p.drawLine(QPointF(20, 17), QPointF(24, 21));
            p.drawLine(QPointF(20, 25), QPointF(24, 21));
            break;
        }
        case IconKind::App: {
            p.setBrush(QColor(30, 60, 110));
            p.drawRoundedRect(QRectF(2, 2, 28, 28), 5, 5);
            p.setPen(QPen(QColor(120, 230, 140), 2.2));
            QPainterPath trace;
            trace.moveTo(5, 24);
            trace.lineTo(10, 22);
            trace.lineTo(13, 9);
            trace.lineTo(16, 20);
            trace.lineTo(19, 14);
            trace.lineTo(22, 21);
            trace.lineTo(27, 23);
            // NoBrush before drawPath keeps the open trace from being filled, since filling a path
            // closes it.
            p.setBrush(Qt::NoBrush);
            p.drawPath(trace);
            break;
        }
    }
    return pm;
}

}  // namespace

// Each addPixmap registers one size; the four sizes are all drawn fresh rather than scaled from
// one bitmap.
QIcon MakeIcon(IconKind kind) {
    QIcon icon;
    for (int s : {16, 24, 32, 48}) icon.addPixmap(Draw(kind, s));
    return icon;
}

}  // namespace gui
