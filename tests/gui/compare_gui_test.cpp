// File > Compare with... in the viewer's window: the file dialog, the second trace over the
// spectrum, the difference and the end of the comparison, as a user reaches them.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "gui/viewer/graph_prop_dialogs.h"
#include "gui/viewer/main_frame.h"
#include "gui/viewer/view_widget.h"
#include "gui_test_util.h"
#include "table/file_helpers.h"
#include "test_util.h"
#include "viewer/shell/commands.h"
#include "viewer/views/spectrum_view.h"
#include "viewer_window_fixture.h"

namespace {

// The sample spectrum measured on `date` at `time`, its levels lowered by `drop` dB with a slow
// ripple of `ripple` dB: a second visit of the same dish.
std::string Visit(const char* date, const char* time, double drop, double ripple) {
    const std::string in = testutil::ReadFile(std::string(LUMA_TEST_DATA) + "/views/SPEC1.SPC");
    std::istringstream lines(in);
    std::string line, out;
    bool rows = false;
    int r = 0;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("Polar\t", 0) == 0)
            line += std::string("\r\nDate\t") + date + "\r\nTime\t" + time;
        else if (rows && !line.empty()) {
            const size_t tab = line.find('\t');
            const double level = std::stod(line.substr(0, tab)) - drop + ripple * std::sin(r++ / 9.0);
            char b[32];
            std::snprintf(b, sizeof b, "%.1f", level);
            line = b + (tab == std::string::npos ? std::string() : line.substr(tab));
        } else if (line == "LEVEL\tREF") {
            rows = true;
        }
        out += line + "\r\n";
    }
    return out;
}

class CompareGuiTest : public guitest::ViewerWindowTest {
protected:
    void SetUp() override {
        OpenWindow();
        testutil::WriteFile(home_.File("MONDAY.SPC"), Visit("2026-11-30", "09:15", 0, 0));
        testutil::WriteFile(home_.File("FRIDAY.SPC"), Visit("2026-12-04", "16:40", 4, 2));
        ASSERT_TRUE(frame_->OpenDocumentFile(QString::fromStdString(home_.File("MONDAY.SPC"))));
        v_ = frame_->ActiveView();
        ASSERT_NE(v_, nullptr);
        view_ = dynamic_cast<views::SpectrumView*>(&v_->View());
        ASSERT_NE(view_, nullptr);
        Paint();
    }

    void Paint() { v_->viewport()->grab(); }
    // File > Compare with..., choosing `file` in its dialog.
    void CompareWith(const std::string& file) {
        QString title;
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dlg || !dlg->isVisible()) return;
            // Asked again on the next tick should the dialog stay open (its folder is read in
            // the background). A file of another kind is chosen under "All Files", as a user would.
            title = dlg->windowTitle();
            dlg->selectNameFilter(dlg->nameFilters().constLast());
            dlg->selectFile(QString::fromStdString(file));
            static_cast<QDialog*>(dlg)->accept();  // as the Open button does
        });
        poll.start();
        frame_->Action(shell::kIdFileCompare)->trigger();
        poll.stop();
        EXPECT_EQ(title, "Compare with");
        Paint();
    }

    gui::ViewWidget* v_ = nullptr;
    views::SpectrumView* view_ = nullptr;
};

TEST_F(CompareGuiTest, CompareWithDifferenceAndRemove) {
    QAction* compare = frame_->Action(shell::kIdFileCompare);
    QAction* difference = frame_->Action(shell::kIdCompareDifference);
    QAction* remove = frame_->Action(shell::kIdCompareRemove);
    EXPECT_EQ(compare->text(), "Co&mpare with...");
    EXPECT_TRUE(compare->isVisible());
    EXPECT_TRUE(compare->isEnabled());
    EXPECT_FALSE(difference->isEnabled());
    EXPECT_FALSE(remove->isEnabled());

    CompareWith(home_.File("FRIDAY.SPC"));
    ASSERT_TRUE(view_->Overlay().Active());
    EXPECT_EQ(view_->Graph()->SeriesCount(), 2);
    const auto& legend = view_->Overlay().Legend();
    ASSERT_EQ(legend.size(), 2u);
    EXPECT_EQ(legend[0].text, "MONDAY.SPC  " + table::LocaleDate("2026-11-30") + " 09:15");
    EXPECT_EQ(legend[1].text, "FRIDAY.SPC  " + table::LocaleDate("2026-12-04") + " 16:40");
    EXPECT_TRUE(difference->isEnabled());
    EXPECT_TRUE(remove->isEnabled());
    if (const char* shots = std::getenv("LUMA_SHOTS"))
        frame_->grab().save(QString(shots) + "/compare-overlay.png");

    difference->trigger();
    Paint();
    EXPECT_TRUE(difference->isChecked());
    EXPECT_TRUE(view_->Overlay().Difference());
    EXPECT_EQ(view_->Graph()->SeriesCount(), 1);
    EXPECT_EQ(view_->Graph()->YAxis()->Title(), "Difference (dB)");
    if (const char* shots = std::getenv("LUMA_SHOTS"))
        frame_->grab().save(QString(shots) + "/compare-difference.png");

    remove->trigger();
    Paint();
    EXPECT_FALSE(view_->Overlay().Active());
    EXPECT_EQ(view_->Graph()->SeriesCount(), 1);
    EXPECT_EQ(view_->Graph()->YAxis()->Title(), "Power (dBm)");
    EXPECT_FALSE(difference->isEnabled());
    EXPECT_FALSE(difference->isChecked());
    EXPECT_FALSE(remove->isEnabled());
}

TEST_F(CompareGuiTest, AFileOfAnotherKindIsRefusedWithTheReason) {
    std::filesystem::copy_file(std::string(LUMA_TEST_DATA) + "/views/DROP1.CBL", home_.File("DROP1.CBL"));
    guitest::BoxAnswerer boxes;
    CompareWith(home_.File("DROP1.CBL"));
    EXPECT_FALSE(view_->Overlay().Active());
    ASSERT_EQ(boxes.Texts().size(), 1u);
    EXPECT_EQ(boxes.Texts()[0],
              "Cannot compare MONDAY.SPC with DROP1.CBL: DROP1.CBL is not a satellite spectrum.");
    EXPECT_EQ(boxes.Titles()[0], "Error");
}

}  // namespace
