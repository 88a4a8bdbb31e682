#include "viewer/views/register_views.h"

#include "viewer/shell/doc_view.h"
#include "viewer/shell/tbl_file_view.h"
#include "viewer/views/cable_test_view.h"
#include "viewer/views/constel_view.h"
#include "viewer/views/plan_view.h"

namespace views {

void RegisterViewerViews() {
    static const bool once = [] {
        shell::RegisterTableView();
        RegisterCableTestView();
        RegisterConstelView();
        RegisterPlanView();
        return true;
    }();
    (void)once;
}

}  // namespace views
