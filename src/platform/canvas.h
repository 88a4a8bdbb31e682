#pragma once
// The drawing surface every view draws on: screen, printer, print preview, clipboard picture and
// the command line's PNG/PDF rendering all go through this one interface, so a view has a single
// drawing routine and tests can record what it drew.
//
// The model is the classic device context: a mapping mode turns logical coordinates into device
// units, fonts are asked for by face and point size and measured on the device, and pens,
// brushes and text attributes stay selected until changed. Y grows downwards in the text mode;
// in the anisotropic mode the window/viewport extents decide the direction of each axis.
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct Point {
    int x = 0;
    int y = 0;
    bool operator==(const Point&) const = default;
};

struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool operator==(const Rect&) const = default;
};

// 0x00BBGGRR like the classic colour reference, so numbers kept in settings read the same.
using Color = std::uint32_t;
constexpr Color Rgb(int r, int g, int b) {
    return static_cast<Color>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int RedOf(Color c) {
    return c & 0xFF;
}
constexpr int GreenOf(Color c) {
    return (c >> 8) & 0xFF;
}
constexpr int BlueOf(Color c) {
    return (c >> 16) & 0xFF;
}

namespace colors {
constexpr Color kBlack = Rgb(0, 0, 0);
constexpr Color kWhite = Rgb(255, 255, 255);
}  // namespace colors

enum class MapMode {
    Text,         // one logical unit per device pixel, y down
    Anisotropic,  // window and viewport extents scale each axis independently
};

enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Baseline, Bottom };

enum class BkMode { Transparent, Opaque };
enum class PenStyle { Solid, Dot, Null };
enum class BrushStyle { Solid, Null };

// Font weights as the classic numbers.
constexpr int kFontNormal = 400;
constexpr int kFontBold = 700;

struct Font {
    std::string face = "Arial";
    int pointTenths = 100;  // 10 points
    int weight = kFontNormal;
    int escapement = 0;  // tenths of a degree, counter-clockwise
    bool operator==(const Font&) const = default;
};

// Measured in logical units of the current mapping.
struct TextMetrics {
    int height = 0;  // ascent + descent
    int ascent = 0;
    int aveCharWidth = 0;
};

class Canvas {
public:
    virtual ~Canvas() = default;

    // --- mapping
    virtual void SetMapMode(MapMode m) = 0;
    virtual void SetWindowOrg(int x, int y) = 0;
    virtual void SetWindowExt(int cx, int cy) = 0;
    virtual void SetViewportOrg(int x, int y) = 0;
    virtual void SetViewportExt(int cx, int cy) = 0;

    // --- the device
    // Pixels (dots) per inch, so point sizes become device units.
    virtual int DpiX() const = 0;
    virtual int DpiY() const = 0;
    // The drawable area in device units (the page on a printer, the picture on an image).
    virtual Rect DeviceRect() const = 0;
    virtual bool IsPrinting() const = 0;

    // --- text
    virtual void SetFont(const Font& f) = 0;
    virtual Font CurrentFont() const = 0;
    virtual TextMetrics GetTextMetrics() = 0;
    // Width of the text in logical units with the current font.
    virtual int TextWidth(const std::string& text) = 0;
    virtual void SetTextAlign(HAlign h, VAlign v = VAlign::Top) = 0;
    virtual void SetTextColor(Color c) = 0;
    virtual void SetBkColor(Color c) = 0;
    virtual void SetBkMode(BkMode m) = 0;
    virtual void TextOut(int x, int y, const std::string& text) = 0;

    // --- lines and shapes
    virtual void SetPen(PenStyle style, int width, Color c) = 0;
    virtual void SetBrush(BrushStyle style, Color c) = 0;
    virtual void MoveTo(int x, int y) = 0;
    virtual void LineTo(int x, int y) = 0;
    // Outlined with the pen, filled with the brush.
    virtual void Rectangle(int left, int top, int right, int bottom) = 0;
    virtual void Ellipse(int left, int top, int right, int bottom) = 0;
    virtual void Polygon(const std::vector<Point>& points) = 0;
    // Filled with the colour, no outline.
    virtual void FillRect(const Rect& r, Color c) = 0;
    virtual void SetPixel(int x, int y, Color c) = 0;

    // --- state
    // Clip to a logical rectangle (intersected with any earlier clip).
    virtual void ClipRect(const Rect& r) = 0;
    // Saves mapping, font, pen, brush, text attributes and clip; Restore brings back the last save.
    virtual void Save() = 0;
    virtual void Restore() = 0;

    // Convenience: a line from (x0, y0) to (x1, y1).
    void Line(int x0, int y0, int x1, int y1) {
        MoveTo(x0, y0);
        LineTo(x1, y1);
    }
};

// Device units of a font's height for a point size on a device of `dpi` (rounded).
inline int PointsToDevice(int pointTenths, int dpi) {
    return (pointTenths * dpi + 360) / 720;
}

}  // namespace platform
