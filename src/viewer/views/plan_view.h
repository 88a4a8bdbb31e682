#pragma once
// The channel plan view: a ".pln" table laid out like the table view, with the cells of the plan
// columns ("Type", "Subtype", "SyRate", "Bwidth", "Audio1", "Audio2", "Options") shown as words.
#include <string>

#include "viewer/shell/tbl_file_view.h"

namespace table {
class TblFile;
}

namespace views {

// The text a plan cell shows: a word for the plan columns, the cell's display form otherwise.
std::string PlanCellText(const table::TblFile& t, int row, int column);

class PlanView : public shell::TblFileView {
public:
    using TblFileView::TblFileView;

    void DrawTable(platform::Canvas& dc) override;
    std::string ContentProblem() const override;
    int ContentHeight() const override { return contentHeight_; }
    platform::Point ScrollSize() const override;
    // One page to begin with: how many rows a page holds depends on the paper, and the rows
    // that do not fit go on further pages (PrintPending), so no page is left with only a title.
    int OnPreparePrinting() override;

private:
    void DrawColumns(platform::Canvas& dc, int row, int y);
    int contentHeight_ = 0;
    int contentWidth_ = 0;
};

void RegisterPlanView();

}  // namespace views
