/*
 * Holds the fixed table of document types and answers questions about it: which type opens a file
 * name, what the Open dialog lists, and the framework's type string. A row's place in the table is
 * its type index everywhere else, so FindDocType's result and CreateEmptyDocument's argument name
 * the same rows. The order also decides which row wins when two rows share an extension. Types
 * whose extension holds "*" only serve as dialog filters, and they are skipped wherever a file
 * name is matched or the supported extensions are gathered.
 */
#include "viewer/shell/document_types.h"

#include <strings.h>

#include "viewer/shell/commands.h"

namespace shell {

namespace {
constexpr DocKind S = DocKind::SatData;
constexpr DocKind T = DocKind::TblFileDoc;
using V = ViewKind;

// Each row holds the resource number, the filter name with its pattern, the extension, the
// document kind, the view kind, the own-menu flag and the properties command. A row's index is its
// type index, so inserting a row shifts every later type. It can also change which type sits at
// index 0, the fallback of FindDocType.
constexpr std::array<DocType, kDocTypeCount> kTypes{{
    {159, "Satellite PoP scans(*.spop)", ".spop", S, V::BrenmoorView, true, kIdPropertiesReport},
    {160, "Limit scans, passing(*.slmp)", ".slmp", S, V::BrenmoorView, true, kIdPropertiesGraph},
    {161, "Limit scans, failing(*.slmf)", ".slmf", S, V::BrenmoorView, true, kIdPropertiesGraph},
    {162, "Limit scans, all(*.slm*)", ".slm*", S, V::BrenmoorView, false, 0},
    {142, "Satellite spectrums (*.spc)", ".spc", T, V::SpectrumView, true, 0},
    {140, "Old PoP scans(*.pop)", ".pop", S, V::BrenmoorView, true, kIdPropertiesReport},
    {143, "Old Limit scans, passing(*.lmp)", ".lmp", S, V::BrenmoorView, true, 0},
    {144, "Old Limit scans, failing(*.lmf)", ".lmf", S, V::BrenmoorView, true, 0},
    {145, "Old Limit scans, all(*.lm*)", ".lm*", S, V::BrenmoorView, true, kIdPropertiesGraph},
    {164, "Cable Tests(*.cbl)", ".cbl", T, V::CableTestView, false, 0},
    {165, "Remote Limit scans (*.json)", ".json", S, V::BrenmoorView, true, kIdPropertiesReport},
    {141, "Channel plans(*.pln)", ".pln", T, V::PlanView, true, 0},
    {163, "Channel Scans - All(*.ccs*)", ".ccs*", T, V::SweepView, true, 0},
    {147, "Channel Scans - Fail(*.ccsf)", ".ccsf", T, V::SweepView, true, kIdPropertiesGraph},
    {152, "Channel Scans - Pass(*.ccsp)", ".ccsp", T, V::SweepView, false, 0},
    {153, "Channel Scans - No Limits(*.ccsn)", ".ccsn", T, V::SweepView, true, kIdPropertiesGraph},
    {149, "Cable/air favorites(*.cfav)", ".cfav", T, V::SweepView, true, 0},
    {150, "Cable/air constellation(*.ccon)", ".ccon", T, V::ConstelView, true, 0},
    {151, "Cable/air limits(*.clim)", ".clim", T, V::TblFileView, false, 0},
    {146, "Cable/air spectrum(*.cspc)", ".cspc", T, V::CaSpectrumView, true, 0},
    {167, "Monitor data files(*.csv)", ".csv", T, V::TblFileView, false, 0},
    {154, "Log files(*.log)", ".log", T, V::TblFileView, false, 0},
    {155, "Satellite plans(*.spln)", ".spln", T, V::TblFileView, false, 0},
    {156, "Satellite limits(*.slim)", ".slim", T, V::TblFileView, false, 0},
    {157, "Monitor scripts(*.cfg)", ".cfg", T, V::TblFileView, false, 0},
    {158, "Custom transponders(*.tran)", ".tran", T, V::TblFileView, false, 0},
    {166, "Custom limit files(*.slf)", ".slf", T, V::TblFileView, false, 0},
}};
}  // namespace

const std::array<DocType, kDocTypeCount>& DocTypes() {
    return kTypes;
}

std::string DocTypeString(const DocType& t) {
    return std::string("\nLumatrace\nLumatrace\n") + t.filterName + "\n" + t.extension +
           "\nLumatrace.Document\nLumatrace Document";
}

bool IsCombinedFilter(const DocType& t) {
    return std::string(t.extension).find('*') != std::string::npos;
}

std::string ExtensionOf(const std::string& fileName) {
    size_t slash = fileName.find_last_of("/\\");
    size_t dot = fileName.rfind('.');
    // A dot before the last slash or backslash belongs to a folder, so "data.v2/scan" gives "". By
    // the same rule "a.b.spc" gives ".spc", and "scan." gives ".", which matches no type.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    return fileName.substr(dot);
}

int FindDocType(const std::string& fileName) {
    std::string ext = ExtensionOf(fileName);
    if (ext.empty()) return 0;
    for (int i = 0; i < kDocTypeCount; ++i) {
        // Only types with a real extension can open a file; a pattern such as ".slm*" is for the
        // dialog alone.
        if (IsCombinedFilter(kTypes[i])) continue;
        // strcasecmp ignores case, so "SCAN.SPOP" finds row 0. An unknown ".txt" also falls
        // through to 0, so a caller cannot tell a match of the first type from no match.
        if (strcasecmp(kTypes[i].extension, ext.c_str()) == 0) return i;
    }
    return 0;
}

std::vector<std::string> OpenDialogFilters() {
    std::vector<std::string> out;
    for (const DocType& t : kTypes) {
        // The name already carries its pattern in parentheses; a file dialog reads it from there.
        out.emplace_back(t.filterName);
    }
    // The catch-all filter comes after every type's own filter, in table order.
    out.emplace_back("All Files (*)");
    return out;
}

std::string AllSupportedFilter() {
    std::string out = "All supported files (";
    bool first = true;
    for (const DocType& t : kTypes) {
        // The combined filters only gather extensions that have types of their own.
        if (IsCombinedFilter(t)) continue;
        // The first extension gets no leading space, so rows ".spop" then ".slmp" give "*.spop
        // *.slmp".
        out += (first ? "*" : " *") + std::string(t.extension);
        first = false;
    }
    return out + ")";
}

const char* ViewKindName(ViewKind v) {
    switch (v) {
        case V::BrenmoorView: return "CBrenmoorView";
        case V::SpectrumView: return "SpectrumView";
        case V::CableTestView: return "CableTestView";
        case V::PlanView: return "PlanView";
        case V::SweepView: return "SweepView";
        case V::ConstelView: return "ConstelView";
        case V::TblFileView: return "TblFileView";
        case V::CaSpectrumView: return "CaSpectrumView";
    }
    // Reached only for a value outside the enumerators, since every case returns.
    return "";
}

}  // namespace shell
