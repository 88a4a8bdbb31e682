#pragma once
// The two property dialogs of the satellite report, as logic without widgets: what they are
// filled with, what their buttons do and what the report reads back. The Qt dialogs only show
// these members and forward clicks.
#include "viewer/satellite/report_layout.h"

namespace satellite {

// "Properties" (the four report settings).
class RptProp {
public:
    static constexpr int kIdd = 138;
    static constexpr int kIdAllFields = 1011;
    static constexpr int kIdResultsOnly = 1012;
    static constexpr int kIdSummary = 1013;
    static constexpr int kIdAdjacent = 1014;
    static constexpr int kIdSortByFreq = 1015;

    // Filled from the settings in force.
    explicit RptProp(const ReportSettings& s)
        : choice(s.allFields == 0 ? 0 : 1),
          summary(s.printSummary != 0),
          adjacent(s.adjChannel != 0),
          sortByFreq(s.sortByFreq != 0) {}

    // What the settings become: the choices made when closed with OK, the settings it was filled
    // with when closed otherwise (the window shows them only).
    ReportSettings Result() const { return {choice, summary ? 1 : 0, adjacent ? 1 : 0, sortByFreq ? 1 : 0}; }

    int choice;  // 0 "All fields", 1 "Results only"
    bool summary;
    bool adjacent;
    bool sortByFreq;
};

// "Limit Scan Properties": a click on any of its radio buttons closes it.
class LimitPropDlg {
public:
    static constexpr int kIdd = 145;
    static constexpr int kIdTable = 1019;
    static constexpr int kIdGraph = 1020;
    static constexpr int kIdAllFields = 1011;
    static constexpr int kIdResultsOnly = 1012;

    // The radio handlers: they set the byte the view reads back. Returns true: the dialog
    // closes as if OK had been pressed.
    bool OnCommand(int id) {
        switch (id) {
            case kIdTable:
            case kIdGraph:
                viewChoice = id == kIdGraph ? 1 : 0;
                graph = viewChoice;
                return true;
            case kIdAllFields:
            case kIdResultsOnly:
                formatChoice = id == kIdAllFields ? 0 : 1;
                allFields = id == kIdAllFields ? 1 : 0;
                return true;
            default: return false;
        }
    }

    int viewChoice = 0;    // 0 "Table", 1 "Graph"
    int graph = 0;         // the choice the view reads back
    int formatChoice = 0;  // 0 "All fields", 1 "Results only"
    int allFields = 0;     // 1 for "All fields"
};

// Shows the dialogs modally; the window supplies it (there is none on the command line).
class ReportDialogHost {
public:
    virtual ~ReportDialogHost() = default;
    virtual void ShowRptProp(RptProp& dlg) = 0;
    virtual void ShowLimitProp(LimitPropDlg& dlg) = 0;
};

// The host every report window uses; null leaves the Properties commands without effect.
void SetReportDialogHost(ReportDialogHost* host);
ReportDialogHost* GetReportDialogHost();

}  // namespace satellite
