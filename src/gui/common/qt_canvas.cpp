/*
 * Implements a device-context-style drawing interface (map modes, window and viewport origins and
 * extents, a current position, pens, brushes, fonts, text alignment) on top of a QPainter. Logical
 * coordinates pass through ToDevice, which subtracts the window origin, multiplies by viewport
 * extent over window extent and adds the viewport origin. The canvas keeps its own state in st_
 * while pen, brush, font and clip live in the painter; Save and Restore push and pop both
 * together. Fonts are cached by face, pixel size and weight, each entry carrying its metrics and a
 * table of measured text widths.
 */
#include "gui/common/qt_canvas.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPolygonF>
#include <cmath>

namespace gui {

using namespace platform;

// The painter is saved before anything changes so the destructor can hand it back as it came;
// lines are drawn without antialiasing, text with it.
QtCanvas::QtCanvas(QPainter& painter, Rect device, bool printing)
    : p_(painter), device_(device), printing_(printing) {
    p_.save();
    p_.setRenderHint(QPainter::Antialiasing, false);
    p_.setRenderHint(QPainter::TextAntialiasing, true);
    ApplyPen();
    ApplyBrush();
    UseFont();
}

// painterSaves_ counts Save calls not yet matched by Restore; each gets a restore before the one
// taken by the constructor.
QtCanvas::~QtCanvas() {
    while (painterSaves_-- > 0) p_.restore();
    p_.restore();
}

// Without a paint device, 96 dots per inch is assumed.
int QtCanvas::DpiX() const {
    return p_.device() ? p_.device()->logicalDpiX() : 96;
}
int QtCanvas::DpiY() const {
    return p_.device() ? p_.device()->logicalDpiY() : 96;
}

void QtCanvas::SetMapMode(MapMode m) {
    st_.mode = m;
    // In text mode one logical unit is one device pixel, so both extents become 1.
    if (m == MapMode::Text) {
        st_.winExt = st_.vpExt = {1, 1};
    }
    UseFont();
}
void QtCanvas::SetWindowOrg(int x, int y) {
    st_.winOrg = {x, y};
}
void QtCanvas::SetWindowExt(int cx, int cy) {
    // Extents change only in anisotropic mode, and zero is ignored here so ScaleX and ScaleY are
    // not made to divide by zero.
    if (st_.mode == MapMode::Anisotropic && cx != 0 && cy != 0) st_.winExt = {cx, cy};
}
void QtCanvas::SetViewportOrg(int x, int y) {
    st_.vpOrg = {x, y};
}
void QtCanvas::SetViewportExt(int cx, int cy) {
    if (st_.mode == MapMode::Anisotropic && cx != 0 && cy != 0) st_.vpExt = {cx, cy};
}

// Window extent 1000 and viewport extent 250 give 0.25; a negative extent flips the axis, which is
// why sizes elsewhere use fabs of the scale.
double QtCanvas::ScaleX() const {
    return static_cast<double>(st_.vpExt.x) / st_.winExt.x;
}
double QtCanvas::ScaleY() const {
    return static_cast<double>(st_.vpExt.y) / st_.winExt.y;
}

QPointF QtCanvas::ToDevice(int x, int y) const {
    // With window origin 100, viewport origin 10 and scale 0.25, logical x 500 maps to (500 - 100)
    // * 0.25 + 10 = 110.
    return QPointF((x - st_.winOrg.x) * ScaleX() + st_.vpOrg.x, (y - st_.winOrg.y) * ScaleY() + st_.vpOrg.y);
}

QRectF QtCanvas::ToDevice(int left, int top, int right, int bottom) const {
    // Normalizing keeps width and height positive when an axis is flipped.
    return QRectF(ToDevice(left, top), ToDevice(right, bottom)).normalized();
}

QFont QtCanvas::MakeFont() const {
    QFont f(QString::fromStdString(st_.font.face));
    // Point sizes become device pixels of this device, as on the classic device context.
    f.setPixelSize(std::max(1, PointsToDevice(st_.font.pointTenths, DpiY())));
    f.setWeight(st_.font.weight >= 600 ? QFont::Bold : QFont::Normal);
    f.setStyleHint(QFont::SansSerif);
    return f;
}

void QtCanvas::UseFont() {
    // The NUL between face and size keeps keys apart: face "A1" at 3 pixels and face "A" at 13
    // pixels would both read "A13" without it.
    const int pixels = std::max(1, PointsToDevice(st_.font.pointTenths, DpiY()));
    std::string key = st_.font.face;
    key += '\0';
    key += std::to_string(pixels);
    key += st_.font.weight >= 600 ? 'b' : 'n';
    auto it = fonts_.find(key);
    // Entries live behind unique_ptr, so font_ stays valid when the map grows.
    if (it == fonts_.end())
        it = fonts_.emplace(key, std::make_unique<FontEntry>(MakeFont(), p_.device())).first;
    // The painter's font is compared too, because a painter restore can change it while font_
    // stays the same.
    if (font_ == it->second.get() && p_.font() == font_->font) return;
    font_ = it->second.get();
    p_.setFont(font_->font);
}

// Widths are in device pixels and cached per font entry; `already` lets TextOut reuse the QString
// it converted.
double QtCanvas::Advance(const std::string& text, const QString* already) {
    auto it = font_->widths.find(text);
    if (it != font_->widths.end()) return it->second;
    double w = font_->metrics.horizontalAdvance(already ? *already : QString::fromStdString(text));
    font_->widths.emplace(text, w);
    return w;
}

void QtCanvas::SetFont(const Font& f) {
    st_.font = f;
    UseFont();
}

TextMetrics QtCanvas::GetTextMetrics() {
    const QFontMetricsF& fm = font_->metrics;
    TextMetrics m;
    // Metrics come in device pixels; dividing by the scale turns them into logical units, so an
    // ascent of 12 pixels at scale 0.25 reads as 48.
    double sy = std::fabs(ScaleY()), sx = std::fabs(ScaleX());
    m.height = static_cast<int>(std::lround((fm.ascent() + fm.descent()) / sy));
    m.ascent = static_cast<int>(std::lround(fm.ascent() / sy));
    m.aveCharWidth = std::max(1, static_cast<int>(std::lround(fm.averageCharWidth() / sx)));
    return m;
}

int QtCanvas::TextWidth(const std::string& text) {
    return static_cast<int>(std::lround(Advance(text, nullptr) / std::fabs(ScaleX())));
}

void QtCanvas::SetTextAlign(HAlign h, VAlign v) {
    st_.h = h;
    st_.v = v;
}

void QtCanvas::TextOut(int x, int y, const std::string& text) {
    if (text.empty()) return;
    QString s = QString::fromStdString(text);
    const QFontMetricsF& fm = font_->metrics;
    double w = Advance(text, &s);
    // Center moves the start back by half the advance, Right by all of it; Top lowers the baseline
    // by the ascent, Bottom raises it by the descent, Baseline leaves it.
    double dx = st_.h == HAlign::Left ? 0 : st_.h == HAlign::Center ? -w / 2 : -w;
    double dy = st_.v == VAlign::Top ? fm.ascent() : st_.v == VAlign::Bottom ? -fm.descent() : 0;
    QPointF at = ToDevice(x, y);
    // Escapement is in tenths of a degree, negated for Qt's rotation on a y-down device: 900
    // becomes rotate(-90), text running upward; the offsets apply in the rotated frame and the
    // text pen is dropped with the restore.
    if (st_.font.escapement != 0) {
        p_.save();
        p_.translate(at);
        p_.rotate(-st_.font.escapement / 10.0);
        if (st_.bkMode == BkMode::Opaque)
            p_.fillRect(QRectF(dx, dy - fm.ascent(), w, fm.ascent() + fm.descent()), ToQColor(st_.bk));
        p_.setPen(ToQColor(st_.text));
        p_.drawText(QPointF(dx, dy), s);
        p_.restore();
        return;
    }
    // Upright text needs no transform of its own: the painter state stays as it is, and the
    // pen becomes the text colour until the next line is drawn.
    if (st_.bkMode == BkMode::Opaque)
        p_.fillRect(QRectF(at.x() + dx, at.y() + dy - fm.ascent(), w, fm.ascent() + fm.descent()),
                    ToQColor(st_.bk));
    QColor textColor = ToQColor(st_.text);
    // linePenSet_ says the painter holds the line pen from ApplyPen; clearing it records that the
    // text colour is in the painter now, so runs of text need no setPen.
    if (linePenSet_ || p_.pen().color() != textColor || p_.pen().style() == Qt::NoPen) {
        p_.setPen(textColor);
        linePenSet_ = false;
    }
    p_.drawText(QPointF(at.x() + dx, at.y() + dy), s);
}

void QtCanvas::ApplyPen() {
    // The flag is set even for a null pen, since that too replaces whatever text pen was there.
    linePenSet_ = true;
    if (st_.penStyle == PenStyle::Null) {
        p_.setPen(Qt::NoPen);
        return;
    }
    QPen pen(ToQColor(st_.pen));
    // Logical width 3 at scale 0.25 gives 0.75, drawn as 1 pixel; flat caps end lines at their end
    // points instead of half a width beyond.
    double w = st_.penWidth * std::fabs(ScaleX());
    pen.setWidthF(w < 1 ? 1 : w);
    pen.setStyle(st_.penStyle == PenStyle::Dot ? Qt::DotLine : Qt::SolidLine);
    pen.setCapStyle(Qt::FlatCap);
    p_.setPen(pen);
}

void QtCanvas::ApplyBrush() {
    if (st_.brushStyle == BrushStyle::Null)
        p_.setBrush(Qt::NoBrush);
    else
        p_.setBrush(ToQColor(st_.brush));
}

void QtCanvas::SetPen(PenStyle style, int width, Color c) {
    st_.penStyle = style;
    st_.penWidth = width;
    st_.pen = c;
    ApplyPen();
}

void QtCanvas::SetBrush(BrushStyle style, Color c) {
    st_.brushStyle = style;
    st_.brush = c;
    ApplyBrush();
}

void QtCanvas::MoveTo(int x, int y) {
    st_.cur = {x, y};
}

void QtCanvas::LineTo(int x, int y) {
    EnsureLinePen();
    // The current position moves to the end point, so consecutive LineTo calls chain.
    p_.drawLine(ToDevice(st_.cur.x, st_.cur.y), ToDevice(x, y));
    st_.cur = {x, y};
}

void QtCanvas::Rectangle(int l, int t, int r, int b) {
    EnsureLinePen();
    // Shrinking by one device pixel at right and bottom leaves those edges outside the shape:
    // device 10 to 20 is drawn 10 to 19.
    p_.drawRect(ToDevice(l, t, r, b).adjusted(0, 0, -1, -1));
}
void QtCanvas::Ellipse(int l, int t, int r, int b) {
    EnsureLinePen();
    p_.drawEllipse(ToDevice(l, t, r, b).adjusted(0, 0, -1, -1));
}

void QtCanvas::Polygon(const std::vector<Point>& points) {
    EnsureLinePen();
    QPolygonF poly;
    for (const Point& pt : points) poly << ToDevice(pt.x, pt.y);
    p_.drawPolygon(poly);
}

void QtCanvas::FillRect(const Rect& r, Color c) {
    // FillRect uses the given colour, not the current brush, and is not shrunk like Rectangle.
    p_.fillRect(ToDevice(r.left, r.top, r.right, r.bottom), ToQColor(c));
}

void QtCanvas::SetPixel(int x, int y, Color c) {
    QPointF d = ToDevice(x, y);
    // Floor picks the device pixel containing the point; it is one pixel whatever the scale.
    p_.fillRect(QRectF(std::floor(d.x()), std::floor(d.y()), 1, 1), ToQColor(c));
}

void QtCanvas::ClipRect(const Rect& r) {
    // IntersectClip only narrows the clip; only Restore widens it again.
    p_.setClipRect(ToDevice(r.left, r.top, r.right, r.bottom), Qt::IntersectClip);
}

void QtCanvas::Save() {
    // Canvas state and painter state are pushed together so Restore can pop both in step.
    saved_.push_back(st_);
    p_.save();
    ++painterSaves_;
}

void QtCanvas::Restore() {
    // A Restore without a matching Save does nothing.
    if (saved_.empty()) return;
    st_ = saved_.back();
    saved_.pop_back();
    p_.restore();
    --painterSaves_;
    ApplyPen();
    ApplyBrush();
    // linePenSet_ is not part of the saved state, so pen and brush are applied again to set it;
    // clearing font_ stops UseFont's early return from skipping setFont.
    font_ = nullptr;
    UseFont();
}

}  // namespace gui
