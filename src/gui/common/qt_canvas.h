#pragma once
// The canvas on a QPainter: screen widgets, printers, PDF writers and images.
//
// Logical coordinates are mapped here (window/viewport origins and extents) and the painter
// draws in device units, so fonts keep their shape under an anisotropic mapping as they do on
// the classic device context.
#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPen>
#include <QPointF>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/canvas.h"

namespace gui {

class QtCanvas : public platform::Canvas {
public:
    // `device` is the drawable area in device units; the painter's own transform (a scroll
    // offset, say) stays under the mapping.
    QtCanvas(QPainter& painter, platform::Rect device, bool printing);
    ~QtCanvas() override;

    void SetMapMode(platform::MapMode m) override;
    void SetWindowOrg(int x, int y) override;
    void SetWindowExt(int cx, int cy) override;
    void SetViewportOrg(int x, int y) override;
    void SetViewportExt(int cx, int cy) override;

    int DpiX() const override;
    int DpiY() const override;
    platform::Rect DeviceRect() const override { return device_; }
    bool IsPrinting() const override { return printing_; }

    void SetFont(const platform::Font& f) override;
    platform::Font CurrentFont() const override { return st_.font; }
    platform::TextMetrics GetTextMetrics() override;
    int TextWidth(const std::string& text) override;
    void SetTextAlign(platform::HAlign h, platform::VAlign v) override;
    void SetTextColor(platform::Color c) override { st_.text = c; }
    void SetBkColor(platform::Color c) override { st_.bk = c; }
    void SetBkMode(platform::BkMode m) override { st_.bkMode = m; }
    void TextOut(int x, int y, const std::string& text) override;

    void SetPen(platform::PenStyle style, int width, platform::Color c) override;
    void SetBrush(platform::BrushStyle style, platform::Color c) override;
    void MoveTo(int x, int y) override;
    void LineTo(int x, int y) override;
    void Rectangle(int left, int top, int right, int bottom) override;
    void Ellipse(int left, int top, int right, int bottom) override;
    void Polygon(const std::vector<platform::Point>& points) override;
    void FillRect(const platform::Rect& r, platform::Color c) override;
    void SetPixel(int x, int y, platform::Color c) override;

    void ClipRect(const platform::Rect& r) override;
    void Save() override;
    void Restore() override;

    static QColor ToQColor(platform::Color c) {
        return QColor(platform::RedOf(c), platform::GreenOf(c), platform::BlueOf(c));
    }

private:
    struct State {
        platform::MapMode mode = platform::MapMode::Text;
        platform::Point winOrg, winExt{1, 1}, vpOrg, vpExt{1, 1};
        platform::Font font;
        platform::HAlign h = platform::HAlign::Left;
        platform::VAlign v = platform::VAlign::Top;
        platform::Color text = platform::colors::kBlack, bk = platform::colors::kWhite;
        platform::BkMode bkMode = platform::BkMode::Opaque;
        platform::PenStyle penStyle = platform::PenStyle::Solid;
        int penWidth = 1;
        platform::Color pen = platform::colors::kBlack;
        platform::BrushStyle brushStyle = platform::BrushStyle::Solid;
        platform::Color brush = platform::colors::kWhite;
        platform::Point cur;
    };
    double ScaleX() const;
    double ScaleY() const;
    QPointF ToDevice(int x, int y) const;
    QRectF ToDevice(int left, int top, int right, int bottom) const;
    // A font as this device draws it, with its metrics and the widths of the texts measured so
    // far: a report draws thousands of short texts in a handful of fonts, many of them repeated,
    // and measuring and shaping them anew each time was most of its drawing time.
    struct FontEntry {
        QFont font;
        QFontMetricsF metrics;
        std::unordered_map<std::string, double> widths;
        explicit FontEntry(const QFont& f, QPaintDevice* device) : font(f), metrics(f, device) {}
    };
    void ApplyPen();
    void ApplyBrush();
    void EnsureLinePen() {
        if (!linePenSet_) ApplyPen();
    }
    QFont MakeFont() const;
    void UseFont();
    double Advance(const std::string& text, const QString* already);

    std::unordered_map<std::string, std::unique_ptr<FontEntry>> fonts_;
    FontEntry* font_ = nullptr;
    // The painter's pen is the line pen, or the text colour after a text was drawn.
    bool linePenSet_ = false;

    QPainter& p_;
    platform::Rect device_;
    bool printing_;
    State st_;
    std::vector<State> saved_;
    int painterSaves_ = 0;
};

}  // namespace gui
