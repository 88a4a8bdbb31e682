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

struct ReportPage {
    int first = 0;  // block indexes
    int last = 0;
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

// Orbit in tenths of a degree, halves away from zero.
int OrbitTenths(double orbit);
// Limit-scan mode: the document names a level limit.
bool IsLimitScan(const CSatData& doc);

// The blocks of the report. `irregular` receives the numbering flag the block walk ends with
// (set from the start in limit-scan mode).
std::vector<ReportBlock> BuildReportBlocks(const CSatData& doc, const ReportSettings& settings, bool graph,
                                           bool* irregular = nullptr);
// Pages of 60 lines, the title taking 5 of each; a block never straddles two pages.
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
