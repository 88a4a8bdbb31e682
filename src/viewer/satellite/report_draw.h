#pragma once
// Drawing of the satellite report on a Canvas: a virtual page 120 body characters wide with the
// title, the file header, one table per satellite and band (limit scans optionally with a bar
// graph), the transponders found with their statistics, and the adjacent-channel differences.
// Screen, printer, clipboard picture and the command line share this one routine.
#include <climits>
#include <vector>

#include "platform/canvas.h"
#include "viewer/satellite/report_layout.h"

namespace satellite {

// One column of the transponder tables.
struct ReportColumn {
    int value;  // index into the transponder values
    int width;  // characters
    const char* heading1;
    const char* heading2;
    bool result;
    int modelFrom;
    double versionFrom;
};
inline constexpr int kReportColumnCount = 21;
const ReportColumn& ReportColumnAt(int row);

// What a drawing is asked for, and what it leaves behind for the window.
struct ReportDrawState {
    // In.
    bool graph = false;  // limit scans: bar graphs before the tables
    bool copy = false;   // the clipboard picture leaves out the summary blocks
    int page = 0;        // 0 draws everything as one long page; p draws printed page p
    // The part of the long page a window shows; table rows outside it are not drawn.
    int visibleTop = INT_MIN;
    int visibleBottom = INT_MAX;
    // Out.
    bool limitScan = false;
    int reportHeight = 0;   // y after the last transponder table
    int contentHeight = 0;  // y at the end of the drawing
    int charWidth = 0;      // W of the drawing
    int contentWidth = 0;   // ReportReach of the drawing
    std::vector<ReportBlock> blocks;
    std::vector<ReportPage> pages;
};

// Rows of the column table that the tables of this document show with these settings.
std::vector<int> ShownColumns(const CSatData& doc, const ReportSettings& settings);
// How far right the report reaches with body characters `charWidth` wide: the 120 characters
// of the page, or one character past the widest table.
int ReportReach(const CSatData& doc, const ReportSettings& settings, int charWidth);

// Width of a printed page with body characters `charWidth` wide: from 0 to the right end of the
// page or of the widest table, plus a right margin as wide as the left one, so the page comes out
// centred on the paper once scaled to it.
int ReportPageWidth(const CSatData& doc, const ReportSettings& settings, int charWidth);

// The file kinds that have a report (the others show a note instead).
bool KindHasReport(int kind);

// Draws the report of `doc` with the settings in force. Nothing is drawn for a document
// without transponders.
void DrawReport(platform::Canvas& dc, const CSatData& doc, const ReportSettings& settings,
                ReportDrawState& state);

}  // namespace satellite
