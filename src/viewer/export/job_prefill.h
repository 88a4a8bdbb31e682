#pragma once
// The job details a document suggests by itself: the meter stores where and by whom it measured
// ("Location", "Technician"), which the user then only has to complete.
#include "viewer/shell/report_header.h"

namespace shell {
class ViewerDocument;
}

namespace csvexport {

// Site address from "Location", technician from "Technician"; the other fields empty.
shell::JobFields PrefillJobFields(shell::ViewerDocument& doc);

// What the page header of `doc` shows: the fields of its sidecar when there is one; otherwise,
// with `prefill`, the fields the document suggests; otherwise none.
shell::JobFields JobFieldsFor(shell::ViewerDocument& doc, bool prefill);

}  // namespace csvexport
