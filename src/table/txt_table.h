#pragma once
// Tab-separated text tables: a block of name/value pairs, optional column descriptors, one line
// of column names and rows of text cells.
//
// Two programs use the format in two forms. The viewer's form keeps 64 pairs, knows column
// descriptors (and so can turn binary records into rows), pulls in subfiles named by "@...txt"
// lines and tells the user about short or broken files. The updater's form keeps 32 pairs, has
// none of that and writes every cell followed by a TAB; it stays silent.
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class Prompter;
}

namespace table {

enum class TxtForm { Viewer, Updater };

// Field types of column descriptors; the code is the position in the list of names.
enum TxtFieldType : int32_t {
    kTxtInt8 = 0,
    kTxtUint8 = 1,
    kTxtInt16 = 2,
    kTxtUint16 = 3,
    kTxtInt32 = 4,
    kTxtUint32 = 5,
    kTxtString = 6,
    kTxtDate = 7,
    kTxtTime = 8,
};

// "INT8" ... "TIME"; "" for a code out of range.
const char* TxtTypeName(int32_t type);

struct TxtColumnDesc {
    int32_t type = kTxtString;
    uint8_t size = 0;    // width of the field in a binary record
    uint8_t places = 0;  // implied decimal places of integer fields
    std::string name;    // cut to 12 characters
};

class TxtTable {
public:
    static constexpr int kRowMax = 1000;
    static constexpr int kColumnMax = 32;
    static constexpr size_t kDescNameMax = 12;
    // Subfiles include further subfiles at most this deep, and one read opens at most
    // kSubfileBudget of them in all, so a file that names itself cannot keep the reader busy.
    static constexpr int kSubfileDepthMax = 8;
    static constexpr int kSubfileBudget = 256;

    // `prompter` receives the viewer form's messages; without one they are not shown.
    explicit TxtTable(TxtForm form = TxtForm::Viewer, platform::Prompter* prompter = nullptr);

    TxtForm Form() const { return form_; }
    int PairMax() const { return form_ == TxtForm::Viewer ? 64 : 32; }

    // Reads the file at `path`. Returns -1 (and changes nothing) when it cannot be opened;
    // otherwise the status of the read (the updater's form returns 0).
    int OpenTable(const std::string& path);
    // Reads a whole table from a stream; subfiles are looked for beside Path().
    void ReadTable(std::istream& in);
    // 0, or -1 when the file cannot be created.
    int SaveTable(const std::string& path) const;
    void WriteTable(std::ostream& out) const;

    int AddPair(const std::string& name, const std::string& value);
    void SetPair(const std::string& name, const std::string& value);
    int FindPair(std::string_view name) const;

    // Adds a column with a descriptor (viewer form; the updater's form keeps only the name).
    // A size of 2 widens "INT8" and "UINT8" to their 16-bit types. Returns the new index, or -1
    // when 32 columns are held or the type code is unknown.
    int AddColumn(const std::string& name, int32_t type, uint8_t size, uint8_t places);
    // Adds a column name only.
    int AddColumn(const std::string& name);
    int FindColumn(std::string_view name) const;

    // Builds one row from a binary record through the descriptors. Bytes beyond `len` read as
    // zero. Returns the new row's index, or -1 when the table is full or has no descriptors.
    int AddRecord(const uint8_t* bytes, size_t len);
    // Appends a row of one text per column (missing texts are empty, extra ones ignored);
    // returns the row count.
    int AddRow(const std::vector<std::string>& texts);

    const std::string& CellText(int row, int column) const;
    // The line of the file a row was read from, counted from 1 (for a row from a subfile, the
    // line that names the subfile); 0 for a row added by the program.
    int RowLine(int row) const;
    int CellInt(int row, int column) const;

    int PairCount() const { return static_cast<int>(pairs_.size()); }
    int ColumnCount() const { return static_cast<int>(names_.size()); }
    int DescriptorCount() const { return static_cast<int>(descs_.size()); }
    int RowCount() const { return static_cast<int>(rows_.size()); }
    const std::string& PairName(int i) const;
    const std::string& PairValue(int i) const;
    const std::string& ColumnName(int c) const;
    const TxtColumnDesc* Descriptor(int c) const;
    int Status() const { return status_; }
    // Statuses the viewer's form adds to the three above: the file holds binary data, not text
    // (nothing is read), or it ends inside a row (the rows before it are kept).
    static constexpr int kStatusBinary = -3;
    static constexpr int kStatusCutShort = -4;
    // What is wrong with the file of the last read, in users' words; "" when nothing is.
    std::string Problem() const;
    const std::string& Path() const { return path_; }
    const std::string& FileDate() const { return fileDate_; }

private:
    struct Pair {
        std::string name, value;
    };
    // Bookkeeping shared by a table and the subfiles it pulls in.
    struct IncludeState {
        int depth = 0;
        int opened = 0;
        std::vector<std::string> chain;  // canonical paths of the files being read
    };

    int OpenAt(const std::string& path, IncludeState& inc);
    void ReadAt(std::istream& in, IncludeState& inc);
    void IncludeSubfile(std::string_view line, IncludeState& inc);
    void Message(const char* text) const;

    TxtForm form_;
    platform::Prompter* prompter_;
    std::string path_;
    std::string fileDate_;
    std::vector<Pair> pairs_;
    std::vector<std::string> names_;
    std::vector<TxtColumnDesc> descs_;
    std::vector<std::vector<std::string>> rows_;
    std::vector<int> rowLines_;  // parallel to the first rows_, as far as they were read
    int status_ = 0;
    bool emptyFile_ = false;
};

}  // namespace table
