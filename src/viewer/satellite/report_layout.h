#pragma once
// The layout of a satellite report: which blocks it is made of and how they fall onto printed
// pages. Pure functions over the document, so paging is decided (and tested) without drawing.
#include <string>
#include <vector>

#include "viewer/satellite/sat_data.h"

namespace platform {
class Profile;
}

namespace satellite {

enum ReportBlockType : int {
    kBlockFileHeader = 0,
    kBlockTransponders = 1,
    kBlockStatistics = 2,
    kBlockAdjacent = 3,
    kBlockLimitGraph = 4,
};

struct ReportBlock {
    int type = 0;
    int orbit = 0;  // tenths of a degree
    int band = 0;
    int first = 0;
    int last = 0;
    int lines = 0;  // body lines, for paging
    int count = 0;
    int lowest = 0;
    int highest = 0;
    int pageBreak = 0;
    bool operator==(const ReportBlock&) const = default;
};

// A printed page: blocks `first` to `last`. A table longer than a page goes on over several pages,
// so a page may begin inside its first block (at row slot `fromRow`) and end inside its last one
// (before row slot `toRow`; -1: at the table's end). Row slots count the table's rows from 0, the
// empty rows of absent numbers included.
struct ReportPage {
    int first = 0;  // block indexes
    int last = 0;
    int fromRow = 0;
    int toRow = -1;
    bool operator==(const ReportPage&) const = default;
};

// The four report settings of the "Properties" section.
struct ReportSettings {
    int allFields = 0;  // 0 every supported column, 1 results only
    int printSummary = 1;
    int adjChannel = 1;
    int sortByFreq = 0;

    static ReportSettings Load(const platform::Profile& profile);
    bool Save(platform::Profile& profile) const;
    bool operator==(const ReportSettings&) const = default;
};

// The settings every report window shares; loaded once at start, changed by the dialogs.
ReportSettings& ProgramReportSettings();

inline constexpr int kPageLines = 60;
inline constexpr int kTitleLines = 5;
// Lines of a table besides its rows: the satellite heading and the column headings.
inline constexpr int kTableHeadLines = 5;
// The statistics block: the heading of the found transponders, and the summary box under them.
inline constexpr int kStatsHeadLines = 3;
inline constexpr int kStatsTailLines = 13;
// Rows of each full page of a table that does not fit on one page: what fits under the title and
// the repeated headings, in whole groups of four.
inline constexpr int kRowsPerPiece = (kPageLines - kTitleLines - kTableHeadLines) / 4 * 4;

// Orbit in tenths of a degree, halves away from zero.
int OrbitTenths(double orbit);
// Limit-scan mode: the document names a level limit.
bool IsLimitScan(const CSatData& doc);

// The blocks of the report. `irregular` receives the numbering flag the block walk ends with
// (set from the start in limit-scan mode).
std::vector<ReportBlock> BuildReportBlocks(const CSatData& doc, const ReportSettings& settings, bool graph,
                                           bool* irregular = nullptr);
// Lines of eight found (locked) transponders in the statistics block.
int FoundLines(const CSatData& doc);
// Pages of 60 lines, the title taking 5 of each. A block that does not fit on the page begun
// starts a new one; only a block longer than a whole page is split: a table in pieces of
// kRowsPerPiece rows, each under its headings again, the statistics block within its list of found
// transponders (rows are then its lines), the summary box with the last of them.
std::vector<ReportPage> PaginateReport(const std::vector<ReportBlock>& blocks);

// Transponder groups (one satellite in one band) as the tables see them.
int GroupCount(const CSatData& doc, int orbitTenths, int band);
int NextInGroup(const CSatData& doc, int orbitTenths, int band, int after);
// Rows of the table of a group; *irregular tells whether its numbers cannot be laid out as
// rows 1, 2, 3, ...
int ExpectedRows(const CSatData& doc, int orbitTenths, int band, bool limitScan, bool* irregular);

// "%3d.%d %c": whole degrees, tenths and E or W.
std::string OrbitText(double orbit);

}  // namespace satellite
