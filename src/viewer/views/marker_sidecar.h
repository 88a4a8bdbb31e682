#pragma once
// The user's markers are kept beside the measurement file, never in it: the meter's file stays
// exactly as the meter wrote it. "<file name>.markers" holds one "key=value" line (UTF-8) per
// marker, its frequency in MHz: "marker1=1210.500000" for a view of one graph,
// "band2.marker1=..." for a cable test's second band. A marker comes back on the measured point
// nearest its frequency.
//
// The sidecar is only a convenience: a damaged or unreadable one never keeps the file from
// opening. Lines that cannot be read are left out and said in a note; keys of other kinds are
// passed over silently, so a later program's sidecar still gives its markers.
#include <string>
#include <string_view>
#include <vector>

#include "viewer/views/graph_host.h"

namespace views {

std::string MarkerSidecarPath(const std::string& file);

// The sidecar's text for the markers of `graphs` ("" when none is placed).
std::string FormatMarkers(const std::vector<MarkerGraph>& graphs);

// Puts the markers of `text` back on `graphs`; returns a description of each line that could not
// be read ("line 3: ..."), none when all were fine.
std::vector<std::string> ParseMarkers(std::string_view text, const std::vector<MarkerGraph>& graphs);

// Reads the sidecar of `file`, if there is one. Returns "" when it was read whole (or is absent),
// otherwise a note for the user saying what was left out.
std::string LoadMarkerSidecar(const std::string& file, const std::vector<MarkerGraph>& graphs);

// Writes the sidecar of `file` through a temporary file renamed into place; with no marker left
// it removes the sidecar instead. False with `error` set when the folder refuses.
bool SaveMarkerSidecar(const std::string& file, const std::vector<MarkerGraph>& graphs, std::string* error);

}  // namespace views
