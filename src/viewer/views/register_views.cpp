#include "viewer/views/register_views.h"

#include "viewer/satellite/report_view.h"
#include "viewer/shell/doc_view.h"
#include "viewer/shell/tbl_file_view.h"
#include "viewer/views/ca_spectrum_view.h"
#include "viewer/views/cable_test_view.h"
#include "viewer/views/constel_view.h"
#include "viewer/views/plan_view.h"
#include "viewer/views/spectrum_view.h"
#include "viewer/views/sweep_view.h"

namespace views {

void RegisterViewerViews() {
    static const bool once = [] {
        shell::RegisterTableView();
        satellite::RegisterReportView();
        RegisterSpectrumView();
        RegisterCaSpectrumView();
        RegisterSweepView();
        RegisterCableTestView();
        RegisterConstelView();
        RegisterPlanView();
        return true;
    }();
    (void)once;
}

}  // namespace views
