#pragma once
// The archive's entries, sites and values as the lines the command line prints: tab-separated in
// fixed columns, "-" for an empty field. Texts from files and meters (sites, meter names,
// transponder names, paths) are made terminal-safe, so that neither an escape sequence nor a TAB
// inside one reaches the terminal or splits a column.
#include <string>
#include <vector>

#include "archive/measurement_archive.h"

namespace archive {

// ID, measured, site, kind, model, serial, values, path.
std::string EntryLine(const Entry& e);
// Site, count, first, last.
std::string SiteLine(const SiteSummary& s);
// One entry's fields, one "Name<TAB>value" a line, then its values as a table.
std::string EntryText(const Entry& e, const std::vector<Measurement>& rows);

}  // namespace archive
