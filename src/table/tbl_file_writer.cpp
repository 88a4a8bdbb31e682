// Writing typed table files: always the current layout (table number 3) with CR LF line ends.
#include <fstream>
#include <ostream>
#include <sstream>

#include "platform/atomic_file.h"
#include "table/tbl_file.h"
#include "table/tbl_text.h"

namespace table {

using namespace text;

int TblFile::SaveTable(const std::string& path) const {
    // Never written in place: a full disk or a failed write keeps the user's file as it was.
    std::ostringstream out;
    // WriteTable builds the whole text in memory first, so WriteFileAtomic receives it in one
    // piece; the result is 0 on success and -1 on any failure.
    WriteTable(out);
    return platform::WriteFileAtomic(path, out.str()) ? 0 : -1;
}

// Gives the same text SaveTable stores, as a string instead of a file.
std::string TblFile::WriteTableText() const {
    std::ostringstream out;
    WriteTable(out);
    return out.str();
}

void TblFile::WriteTable(std::ostream& out) const {
    std::string buf;
    buf.reserve(4096);
    // The first line always carries the current table number, whatever number the table was read
    // with.
    buf += "Table\t";
    buf += std::to_string(kCurrentTableNumber);
    buf += "\r\n";
    for (int i = 0; i < headerCount_; ++i) {
        const TblHeader& h = headers_[static_cast<size_t>(i)];
        // A stored "Table" header at index 0 is dropped so the table-number line is not written
        // twice and an older number never follows the current one.
        if (i == 0 && FieldText(h.name) == "Table") continue;
        buf += Printable(FieldText(h.name));
        buf += '\t';
        buf += Printable(FieldText(h.value));
        buf += "\r\n";
    }
    buf += "Column\tType\tLength\tPlaces\r\n";
    for (int c = 0; c < columnCount_; ++c) {
        const TblColumn& col = columns_[static_cast<size_t>(c)];
        buf += Printable(FieldText(col.name));
        buf += '\t';
        buf += TypeShortName(col.type);
        buf += '\t';
        buf += std::to_string(col.length);
        buf += '\t';
        buf += std::to_string(col.places);
        // Enumerated columns get a fifth field listing each enumeration whose column index equals
        // c as value=name with a trailing comma, e.g. "1=Low,2=High,"; commas in names become
        // spaces so they cannot split the list.
        if (col.type == kEnum) {
            buf += '\t';
            for (int e = 0; e < enumCount_; ++e) {
                const TblEnum& en = enums_[static_cast<size_t>(e)];
                if (en.column != c) continue;
                buf += std::to_string(en.value);
                buf += '=';
                buf += Printable(FieldText(en.name), true);
                buf += ',';
            }
        }
        buf += "\r\n";
    }
    // The blank line ends the description part; the column-name line follows it.
    buf += "\r\n";
    for (int c = 0; c < columnCount_; ++c) {
        if (c > 0) buf += '\t';
        buf += Printable(FieldText(columns_[static_cast<size_t>(c)].name));
    }
    buf += "\r\n";
    // The header part goes out in one write; after that, buf is cleared and reused for each row,
    // and each row is written on its own.
    out.write(buf.data(), static_cast<std::streamsize>(buf.size()));
    for (int r = 0; r < rowCount_; ++r) {
        buf.clear();
        for (int c = 0; c < columnCount_; ++c) {
            if (c > 0) buf += '\t';
            // Only string cells pass through Printable; cells of other types are written exactly
            // as CellText gives them.
            if (columns_[static_cast<size_t>(c)].type == kString)
                buf += Printable(CellText(r, c));
            else
                buf += CellText(r, c);
        }
        buf += "\r\n";
        out.write(buf.data(), static_cast<std::streamsize>(buf.size()));
    }
}

}  // namespace table
