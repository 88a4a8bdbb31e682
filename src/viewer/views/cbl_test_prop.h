#pragma once
// The cable test options ("Cable Test Options"): the spectrum properties logic in the cable test
// layout. The view mode is "Analysis" (0) or "Raw data" (1); there is no reference choice to
// grey, and the unit buttons convert the level range as in the spectrum dialog.
#include "viewer/views/spc_prop_dlg.h"

namespace views {

class CblTestProp : public SpcPropDlg {
public:
    CblTestProp(int viewMode, int cursor, int grid, float minLevel, float maxLevel, int units)
        : SpcPropDlg(viewMode, 0, cursor, grid, minLevel, maxLevel, units, kIddCblTestProp) {}
};

}  // namespace views
