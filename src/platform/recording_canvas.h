#pragma once
// A canvas that draws nothing and keeps every call with its logical coordinates, so tests can
// check what a view placed where. Its fonts are measured by a fixed rule (a scale of the point
// size), which makes layouts reproducible on any machine.
#include <string>
#include <vector>

#include "platform/canvas.h"

namespace platform {

struct DrawCall {
    std::string op;         // "TextOut", "MoveTo", "LineTo", "Rectangle", ...
    std::vector<int> args;  // logical coordinates / values in call order
    std::string text;       // TextOut only
    // State in force at the call.
    Font font;
    HAlign hAlign = HAlign::Left;
    VAlign vAlign = VAlign::Top;
    Color textColor = colors::kBlack;
    Color color = colors::kBlack;  // pen colour for lines and shapes, the fill for FillRect/SetPixel
};

class RecordingCanvas : public Canvas {
public:
    explicit RecordingCanvas(int dpi = 96, Rect device = {0, 0, 1200, 1600}, bool printing = false);

    void SetMapMode(MapMode m) override;
    void SetWindowOrg(int x, int y) override;
    void SetWindowExt(int cx, int cy) override;
    void SetViewportOrg(int x, int y) override;
    void SetViewportExt(int cx, int cy) override;

    int DpiX() const override { return dpi_; }
    int DpiY() const override { return dpi_; }
    Rect DeviceRect() const override { return device_; }
    bool IsPrinting() const override { return printing_; }

    void SetFont(const Font& f) override;
    Font CurrentFont() const override { return st_.font; }
    TextMetrics GetTextMetrics() override;
    int TextWidth(const std::string& text) override;
    void SetTextAlign(HAlign h, VAlign v) override;
    void SetTextColor(Color c) override;
    void SetBkColor(Color c) override;
    void SetBkMode(BkMode m) override;
    void TextOut(int x, int y, const std::string& text) override;

    void SetPen(PenStyle style, int width, Color c) override;
    void SetBrush(BrushStyle style, Color c) override;
    void MoveTo(int x, int y) override;
    void LineTo(int x, int y) override;
    void Rectangle(int left, int top, int right, int bottom) override;
    void Ellipse(int left, int top, int right, int bottom) override;
    void Polygon(const std::vector<Point>& points) override;
    void FillRect(const Rect& r, Color c) override;
    void SetPixel(int x, int y, Color c) override;

    void ClipRect(const Rect& r) override;
    void Save() override;
    void Restore() override;

    const std::vector<DrawCall>& Calls() const { return calls_; }
    std::vector<DrawCall> Calls(const std::string& op) const;
    // Every TextOut, in order.
    std::vector<DrawCall> Texts() const { return Calls("TextOut"); }
    // The first TextOut of exactly this text; nullptr when none.
    const DrawCall* FindText(const std::string& text) const;
    // Horizontal lines drawn as MoveTo/LineTo pairs: {x0, y, x1}.
    struct HLine {
        int x0, y, x1;
    };
    std::vector<HLine> HorizontalLines() const;
    void Clear() { calls_.clear(); }

private:
    struct State {
        MapMode mode = MapMode::Text;
        Point winOrg, winExt{1, 1}, vpOrg, vpExt{1, 1};
        Font font;
        HAlign h = HAlign::Left;
        VAlign v = VAlign::Top;
        Color text = colors::kBlack, bk = colors::kWhite, pen = colors::kBlack;
        BkMode bkMode = BkMode::Opaque;
    };
    void Record(const std::string& op, std::vector<int> args, const std::string& text = {},
                Color color = colors::kBlack);
    // Device units per logical unit on the y axis (absolute value).
    double ScaleY() const;

    int dpi_;
    Rect device_;
    bool printing_;
    State st_;
    std::vector<State> saved_;
    std::vector<DrawCall> calls_;
};

}  // namespace platform
