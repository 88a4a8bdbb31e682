#pragma once
// The satellite measurement document behind the proof-of-performance and limit-scan reports.
//
// It holds transponder measurements (25 values each) with their header pairs, sorts them by
// band, orbit and transponder, groups them by satellite and computes an even/odd (left/right)
// summary. Its storage class, fixed by the file kind, decides where the data live: its own
// transponder list written as the satellite text export (class 0), a text table (class 1), a
// typed table from which the transponders are derived (class 2), or a remote limit scan that is
// converted into a typed table on opening (class 4, class 2 afterwards).
#include <cmath>
#include <cstddef>
#include <functional>
#include <iosfwd>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "viewer/satellite/sat_kinds.h"

namespace platform {
class Prompter;
}
namespace table {
class TblFile;
class TxtTable;
}  // namespace table

namespace satellite {

class SetFile;

inline constexpr int kValueCount = 25;
inline constexpr size_t kNameMax = 16;
inline constexpr int kPairMax = 64;
inline constexpr int kCodeRateMax = 99;
inline constexpr int kGroupMax = 10;
inline constexpr double kFormatWritten = 2.4;

// Indexes of the transponder values.
enum SatValue : int {
    kOrbit = 0,
    kTran = 1,
    kFreq = 2,
    kLevel = 3,
    kCN = 4,
    kIRD = 5,
    kEbNo = 6,
    kEsNo = 7,
    kLock = 8,
    kPolar = 9,
    kID = 10,
    kDnLink = 11,
    kFreqErr = 12,
    kSigType = 13,
    kCodRate = 14,
    kBaud = 15,
    kLnbV = 16,
    kLnbI = 17,
    kMinLim = 18,
    kGrade = 19,
    kBand = 20,
    kManual = 21,
    kAvgLim = 22,
    kColumn = 23,
    kMargin = 24,
};

// Column names of the values in typed tables, and their headings in the text export.
const char* ValueColumnName(int index);
const char* ValueHeading(int index);

// Special level codes. For the LNB voltage and current the text export stores "Under" as
// kNoValue, so there that code reads "Under".
inline constexpr double kUnder = -32767;
inline constexpr double kOver = 32767;
inline constexpr double kNoValue = 32766;

// The value of a column a typed table does not have.
inline constexpr double kMissingColumn = -9999;

// A measurement the file does not hold: a key missing from a remote limit scan, a typed-table
// cell with its table's no-value code, a "." in the text export. NaN, so that no sum or
// comparison can turn it into a reading by accident; it is shown as "." and left out of
// every statistic, grade and graph.
inline constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
inline bool IsNone(double v) {
    return std::isnan(v);
}
// The measured values (frequencies, levels, qualities, rates, LNB supply, limits, margin): the
// ones that can be missing from a file, as opposed to states, names and positions.
bool IsMeasuredValue(int index);

struct Transponder {
    double value[kValueCount] = {};
    bool outOfRange[kValueCount] = {};
    std::string name;  // at most 16 characters
};

struct SatGroup {
    double orbit = 0;
    int band = 0;
};

// Minimum and maximum of one measure on one side, with the transponder numbers where they occur.
struct SatExtremes {
    double min = 9.9e30;
    double max = -9.9e30;
    int minTr = -1;
    int maxTr = -1;
};

inline constexpr int kMeasureCount = 5;  // Level, C/N, IRD, Eb/No, Es/No (values 3 to 7)

struct SatSummary {
    SatExtremes side[2][kMeasureCount];  // side 0 even ("Left(even)"), 1 odd ("Right(odd)")
    std::vector<int> locked;             // numbers of the locked transponders
    double coStep[2] = {0, 0};           // largest co-polar level step of each side
    int coFrom[2] = {-1, -1};
    int coTo[2] = {-1, -1};
    double crossStep = 0;  // largest cross-polar level step
    int crossFrom = -1;
    int crossTo = -1;
    bool computed = false;
};

// Why the last Open failed.
enum class SatOpenError { None, CannotOpen, NoReport, BadFormat, Damaged };

inline constexpr const char* kMsgNoReport = "No report defined for selected file type.";
inline constexpr const char* kMsgSaveSat = "Do you want to SAVE the changes made to the document?";
inline constexpr const char* kSaveTitle = "Caldrune";
inline constexpr const char* kConvertJsonName = "ConvertJson.txt";

// Signal-type name of a value for a model (low 5 bits; values at or above the model's limit
// give the name at the limit).
const char* SignalTypeName(int model, double value);
// The value the text export's reader gives a signal-type text.
int SignalTypeFromText(int model, std::string_view text);

class CSatData {
public:
    explicit CSatData(platform::Prompter* prompter = nullptr);
    ~CSatData();
    CSatData(const CSatData&) = delete;
    CSatData& operator=(const CSatData&) = delete;

    void SetModel(int model) { model_ = model; }
    int Model() const { return model_; }
    // Sets the kind, its storage class and a fresh container for that class.
    void SetKind(int kind);
    int Kind() const { return kind_; }
    int StorageClass() const { return class_; }
    // Changes the storage class alone (with a fresh container), as the upload does when a
    // typed-table file turns out to be an older record stream.
    void SetStorageClass(int cls);
    // Where a remote limit scan's converted table "ConvertJson.txt" is written; without a data
    // folder the converted table is not written anywhere.
    void SetDataFolder(std::string folder) { dataFolder_ = std::move(folder); }

    // ---- Files -------------------------------------------------------------------------------
    bool Open(const std::string& path);
    SatOpenError OpenError() const { return openError_; }
    // Why the last Open failed, in users' words ("the file is cut short: ..."); "" when it did
    // not fail or the file could not be read at all (the system's reason then applies).
    const std::string& OpenProblem() const { return openProblem_; }
    const std::string& PathName() const { return path_; }
    // Class 2 writes the typed table, class 1 the text table, the others the text export (the
    // path's extension in lower case). Clears the modified mark; false when nothing was written.
    bool Save(const std::string& path);
    // The text export (the class-0 file layout), whatever the storage class.
    void WriteExport(std::ostream& out) const;
    std::string ExportText() const;
    // Reads a text export held in memory; false when its first line names no format.
    bool ReadExport(std::string_view text);
    // Derives the transponders from the typed table; false without a positive "Version".
    bool LoadFromTable();
    // Reads a remote limit scan into a new typed table, writes it to the data folder and loads
    // the transponders from it. A scan that is not whole (cut short, damaged, empty, not a scan)
    // is refused: false, OpenProblem() says why, and nothing is written.
    bool ConvertRemoteLimitScan(const std::string& path);
    bool ConvertRemoteLimitScanText(std::string_view text);
    // Rows of the last converted remote limit scan that did not fit into the typed table (more
    // than its 2048 rows): the document holds the scan cut short. 0 when everything fitted.
    size_t ScanRowsLeftOut() const { return scanRowsLeftOut_; }
    size_t ScanRows() const { return scanRows_; }

    // Before closing: true when closing may go on (Yes saves through the save command, or to
    // the document's path when none is set; Cancel keeps the document open).
    bool SaveModified();
    void SetSaveCommand(std::function<void()> save) { saveCommand_ = std::move(save); }
    bool IsModified() const { return modified_; }
    void SetModifiedFlag(bool modified = true) { modified_ = modified; }

    // ---- Pairs -------------------------------------------------------------------------------
    void AddInfoPair(const std::string& name, const std::string& value);
    int PairIndex(std::string_view name) const;
    std::string PairValue(std::string_view name) const;
    std::string PairValueAt(int index) const;
    int PairCount() const;
    std::string PairNameAt(int index) const;
    long LnbCount() const;
    long BandCount() const;

    // ---- Containers --------------------------------------------------------------------------
    int AddTableColumn(const std::string& name, int type, int length, int places);
    int AddTableRow(const uint8_t* bytes, size_t len);
    int RecordCount() const;
    table::TblFile* Table() { return table_.get(); }
    const table::TblFile* Table() const { return table_.get(); }
    table::TxtTable* Text() { return text_.get(); }
    const table::TxtTable* Text() const { return text_.get(); }

    // ---- Transponders ------------------------------------------------------------------------
    void AddTransponder(std::string_view name, const double values[kValueCount]);
    int TransponderCount() const { return static_cast<int>(trans_.size()); }
    // nullptr out of range.
    const Transponder* TransponderAt(int t) const;
    double ValueAt(int t, int index) const;
    std::string ValueText(int t, int index) const;
    // True when ValueText shows a number the file holds: false for names and states, for none
    // (kNone), the range and no-value codes, out-of-range values and the 999 shown as ".".
    // Statistics, grades and graphs use a value only when this holds.
    bool HasNumber(int t, int index) const;
    const char* LockText(int t) const;
    const char* GradeText(int t) const;
    const char* PolarText(int t) const;
    int LockState(int t) const;
    int PolarSide(int t) const;

    int CodeRateIndex(std::string_view text);
    int CodeRateCount() const { return static_cast<int>(codeRates_.size()); }
    // "" out of range.
    const std::string& CodeRateName(int i) const;

    void SortTransponders();
    void BuildGroups();
    void ComputeSummary(double orbit);
    const std::vector<SatGroup>& Groups() const { return groups_; }
    const SatSummary& Summary() const { return summary_; }

    double FormatVersion() const { return formatVersion_; }
    int FileVersion() const { return fileVersion_; }
    double OrbitPosition() const { return orbit_; }
    bool Numbering() const { return numbering_; }

private:
    struct Pair {
        std::string name, value;
    };

    void AddTransponderRow(std::string_view name, const double values[kValueCount], int row);
    void BuildFromScan(const SetFile& scan);
    void Note(const char* title, const char* text) const;

    platform::Prompter* prompter_;
    std::string path_;
    std::string dataFolder_;
    int kind_ = kSatUnknownKind;
    int class_ = kSatClassTransponders;
    size_t scanRows_ = 0;
    size_t scanRowsLeftOut_ = 0;
    int model_ = 0;
    std::unique_ptr<table::TblFile> table_;
    std::unique_ptr<table::TxtTable> text_;
    std::vector<Pair> pairs_;
    double formatVersion_ = 2.3;
    int fileVersion_ = 3;
    double orbit_ = 0;
    std::vector<Transponder> trans_;
    std::vector<std::string> codeRates_;
    std::vector<SatGroup> groups_;
    SatSummary summary_;
    bool numbering_ = true;
    bool modified_ = false;
    SatOpenError openError_ = SatOpenError::None;
    std::string openProblem_;
    std::function<void()> saveCommand_;
};

}  // namespace satellite
