#pragma once
// The viewer's document types: which document and view open a file, in the order the Open
// dialog lists them and file names are matched against them.
#include <array>
#include <string>
#include <vector>

namespace shell {

enum class DocKind { SatData, TblFileDoc };
enum class ViewKind {
    BrenmoorView,
    SpectrumView,
    CableTestView,
    PlanView,
    SweepView,
    ConstelView,
    TblFileView,
    CaSpectrumView,
};

struct DocType {
    int number;              // resource number: type string and, where one exists, menu
    const char* filterName;  // as the Open dialog lists it
    const char* extension;   // with its dot; a "*" makes the type a combined filter only
    DocKind doc;
    ViewKind view;
    bool ownMenu;           // a per-type menu exists (otherwise the main menu shows)
    int propertiesCommand;  // 0 or the command of the "Properties..." entry of its menu
};

constexpr int kDocTypeCount = 27;
const std::array<DocType, kDocTypeCount>& DocTypes();

// The type string in the framework's layout ("\nLumatrace\nLumatrace\n<filter>\n<ext>\n...").
std::string DocTypeString(const DocType& t);

// True when the extension holds "*": such a type matches no file name by itself.
bool IsCombinedFilter(const DocType& t);

// Index of the type that opens a file: the first whose extension equals the file's, without
// regard to case; 0 (the first type) when none does.
int FindDocType(const std::string& fileName);

// The extension of a file name with its dot ("" when it has none); a dot in a folder name
// does not count.
std::string ExtensionOf(const std::string& fileName);

// Open dialog filters in table order, each "<filter name> (<patterns>)", followed by all files.
std::vector<std::string> OpenDialogFilters();
// "All supported files (*.spop *.slmp ...)": every extension a document type opens, for the Open
// dialog's first (and chosen) filter.
std::string AllSupportedFilter();

// A short name of a view kind for messages ("SpectrumView").
const char* ViewKindName(ViewKind v);

}  // namespace shell
