#pragma once
// The constellation view: every received symbol of a ".ccon" file (I and Q in the first two
// columns) as a small black square in a box, over a grid that matches the modulation.
#include "viewer/shell/tbl_file_view.h"

namespace views {

// What the header value "Format" says about the modulation.
struct ConstelModulation {
    int type = 0;  // 1 8VSB, 2 QAM64, 3 QAM256; other numbers draw no grid
    int iMin = -16383;
    int iMax = 16383;
    int iSpan = 32768;
    int gridStep = 0;  // 0: no grid
};
ConstelModulation ModulationOf(const std::string& format);

// Box geometry of one drawing, in the logical units of the box mapping (w and h are the table
// view's character width and line height).
struct ConstelBox {
    int w = 0, h = 0;
    ConstelModulation mod;
    // Truncated toward zero, as the grid and the symbols are placed.
    int MapI(long i) const;
    int MapQ(long q) const;
};

class ConstelView : public shell::TblFileView {
public:
    using TblFileView::TblFileView;

    void DrawTable(platform::Canvas& dc) override;
    std::string ContentProblem() const override;
    // The picture is one page, whatever the number of symbols.
    int OnPreparePrinting() override;
    int ContentHeight() const override { return contentHeight_; }
    platform::Point ScrollSize() const override;

private:
    int contentHeight_ = 0;
    int contentWidth_ = 0;
};

void RegisterConstelView();

}  // namespace views
