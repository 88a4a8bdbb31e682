#pragma once
// Documents written as CSV for spreadsheets: one header row of column names, then data rows, every
// row led by the meter's details (model, serial number, firmware version, file date, site). The
// values are the texts the views show; a value the file does not hold is an empty field.
// Lines end in CRLF; fields holding the separator, a quote or a line break are quoted.
#include <string>
#include <string_view>

#include "viewer/shell/document_types.h"

namespace table {
class TblFile;
}
namespace satellite {
class CSatData;
}

namespace csvexport {

struct CsvOptions {
    // Decimal comma: numbers written "-45,5" and fields separated by ";".
    bool decimalComma = false;
};

char Separator(const CsvOptions& opt);
// One field as written: a number's point turned into a comma when asked, then quoted if needed.
std::string Field(std::string_view text, const CsvOptions& opt);

// A typed table as the view of `view` shows it. Spectra gain their frequency column, cable tests
// give one row per band and point.
std::string TableCsv(const table::TblFile& t, shell::ViewKind view, const CsvOptions& opt);
// A satellite report or limit scan: one row per transponder with every measured value.
std::string SatelliteCsv(const satellite::CSatData& doc, const CsvOptions& opt);

}  // namespace csvexport

namespace shell {
class ViewerDocument;
}

namespace csvexport {

// The document of a viewer window as CSV, in the units its view shows; false when the document
// holds nothing to export.
bool DocumentCsv(shell::ViewerDocument& doc, shell::ViewKind view, const CsvOptions& opt, std::string* csv);

}  // namespace csvexport
