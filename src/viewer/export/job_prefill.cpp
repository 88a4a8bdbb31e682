/*
 * Builds the job fields shown in a document's page header. If shell::LoadJobFields finds fields
 * for the document's path, those are used as they are. Otherwise, when prefill is asked for, the
 * site address and technician are taken from the document's own "Location" and "Technician"
 * entries: pairs for satellite documents, header texts for table documents. Any other document
 * gets empty fields.
 */
#include "viewer/export/job_prefill.h"

#include "table/tbl_file.h"
#include "viewer/satellite/report_view.h"
#include "viewer/satellite/sat_data.h"
#include "viewer/shell/tbl_file_view.h"

namespace csvexport {

namespace {

std::string Trimmed(std::string s) {
    const size_t first = s.find_first_not_of(" \t");
    // A value that is all blanks becomes an empty string, so a missing key never leaves spaces in
    // a job field.
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

}  // namespace

shell::JobFields PrefillJobFields(shell::ViewerDocument& doc) {
    shell::JobFields job;
    auto take = [&](auto get) {
        job.siteAddress = Trimmed(get("Location"));
        job.technician = Trimmed(get("Technician"));
    };
    if (auto* sat = dynamic_cast<satellite::SatDocument*>(&doc)) {
        take([&](const char* k) { return sat->Doc().PairValue(k); });
    } else if (auto* tab = dynamic_cast<shell::TableDocument*>(&doc); tab && tab->Doc().Table()) {
        const table::TblFile& t = *tab->Doc().Table();
        take([&](const char* k) { return t.FindHeader(k) >= 0 ? t.HeaderText(k) : std::string(); });
    }
    return job;
}

shell::JobFields JobFieldsFor(shell::ViewerDocument& doc, bool prefill) {
    shell::JobFields job;
    if (shell::LoadJobFields(doc.PathName(), &job)) return job;
    return prefill ? PrefillJobFields(doc) : shell::JobFields{};
}

}  // namespace csvexport
