#pragma once
// The logic of the channel scan properties dialog ("Properties"): table or graph, units and
// sort order. Picking "Table" or "Graph" closes the dialog at once, taking the other choices.
namespace views {

inline constexpr int kIddSweepProp = 140;
inline constexpr int kIdcSweepTable = 1019;
inline constexpr int kIdcSweepGraph = 1020;
inline constexpr int kIdcSweepDbm = 1021;
inline constexpr int kIdcSweepDbmv = 1022;
inline constexpr int kIdcSweepDbuv = 1024;
inline constexpr int kIdcSortChannel = 1025;
inline constexpr int kIdcSortFrequency = 1026;

class SweepPropDlg {
public:
    // Members start at 0; the view sets them before showing the dialog.
    SweepPropDlg() = default;

    // The "Table" (0) or "Graph" (1) button: takes the choice; the caller then closes the
    // dialog as if OK had been pressed.
    void OnViewButton(int choice) {
        viewChoice = choice ? 1 : 0;
        graph = static_cast<unsigned char>(viewChoice);
    }

    int viewChoice = 0;       // 0 "Table", 1 "Graph"
    unsigned char graph = 0;  // what the view reads back
    int units = 0;            // 0 dBm, 1 dBmV, 2 dBuV
    int sort = 0;             // 0 "Channel", 1 "Frequency"
};

}  // namespace views
