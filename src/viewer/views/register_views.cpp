/*
 * Registers the table view's factory; the static local makes later calls do nothing.
 */
#include "viewer/views/register_views.h"

#include "viewer/shell/doc_view.h"
#include "viewer/shell/tbl_file_view.h"

namespace views {

void RegisterViewerViews() {
    static const bool once = [] {
        shell::RegisterTableView();
        return true;
    }();
    (void)once;
}

}  // namespace views
