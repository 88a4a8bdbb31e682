// The satellite report in its window: every satellite kind opens as a report, the right mouse
// button opens the dialog of the report's mode, print preview pages it, Copy makes a picture.
#include "viewer/satellite/report_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QRadioButton>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "gui/viewer/main_frame.h"
#include "gui/viewer/report_prop_dlg.h"
#include "gui/viewer/view_widget.h"
#include "gui_test_util.h"
#include "test_util.h"
#include "viewer/shell/commands.h"
#include "viewer/views/register_views.h"

namespace {

// Path of a sample under the test data folder; tests pass it to Copy, so they open a copy inside
// home_ rather than the sample itself.
std::string Data(const std::string& name) {
    return std::string(LUMA_TEST_DATA) + "/" + name;
}

// Two satellites of 32 transponders: the report prints on three pages.
std::string TwoSatellites() {
    // The export's head: format, meter and technician, a blank line, then a header row of 25 "H"
    // columns, one for each of the 25 tab-separated fields of every row below.
    std::string s = "Format\t2.4\nMeter\tVM-9\nTechnician\tJ. Avery\n\n";
    for (int c = 0; c < 25; ++c) s += "H\t";
    s += "\n";
    char buf[300];
    // Orbit 19 and orbit 28 become the first field ("19.2", "28.2"), so the 64 rows fall into two
    // satellites, each numbering its transponders 1 to 32.
    for (int orbit : {19, 28})
        for (int n = 1; n <= 32; ++n) {
            // Only the orbit and the transponder number (second and 22nd fields) vary; every other
            // value is the same in each row, so the page count depends on the row count alone.
            std::snprintf(
                buf, sizeof buf,
                "%d.2\t%d\t12000.000\t-40.0\t10.0\t70\t8.0\t9.0\tLOCK\tH\tID\t1474.000\t0.100\tDvbS2\t"
                "3/4\t27500\t18.0\t250\t50\tGood\t0\t%d\t60.0\t0\t3.2\n",
                orbit, n, n);
            s += buf;
        }
    return s;
}

// One satellite of `count` transponders.
std::string OneSatellite(int count) {
    // Same layout as TwoSatellites but without a technician line, and every row on orbit 19.2, so
    // all `count` rows belong to one satellite.
    std::string s = "Format\t2.4\nMeter\tVM-9\n\n";
    for (int c = 0; c < 25; ++c) s += "H\t";
    s += "\n";
    char buf[300];
    for (int n = 1; n <= count; ++n) {
        std::snprintf(buf, sizeof buf,
                      "19.2\t%d\t12000.000\t-40.0\t10.0\t70\t8.0\t9.0\tLOCK\tH\tID\t1474.000\t0.100\tDvbS2\t"
                      "3/4\t27500\t18.0\t250\t50\tGood\t0\t%d\t60.0\t0\t3.2\n",
                      n, n);
        s += buf;
    }
    return s;
}

// Each test gets a fresh MainFrame, reading its settings from Lumatrace.ini in its own temporary
// home, so INI values written by one test are not seen by another.
class ReportWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        views::RegisterViewerViews();
        gui::InstallReportDialogs();
        ctx_.folders = {home_.Path(), home_.File("Lumatrace.ini")};
        // The profile must exist before ViewerSettings::Load, which reads from it; the settings
        // file is only created when something writes to it.
        ctx_.profile = platform::Profile(ctx_.folders.settingsFile);
        ctx_.settings = shell::ViewerSettings::Load(ctx_.profile, home_.Path());
        // Resets the report settings to their defaults, so values another test put in place with
        // UseReportSettings do not carry into these.
        satellite::UseReportSettings(satellite::ReportSettings{});
        frame_ = std::make_unique<gui::MainFrame>(ctx_);
        frame_->show();
    }
    void TearDown() override {
        // The frame, and its views with it, go first; only then is the report dialog host cleared.
        frame_.reset();
        satellite::SetReportDialogHost(nullptr);
    }

    // copy_file without overwrite options throws if the target exists, which is why each case and
    // test copies to a name of its own.
    std::string Copy(const std::string& from, const std::string& as) {
        std::filesystem::copy_file(from, home_.File(as));
        return home_.File(as);
    }
    gui::ViewWidget* Open(const std::string& path) {
        // Returns null when the frame refuses the file; every caller asserts on that.
        if (!frame_->OpenDocumentFile(QString::fromStdString(path))) return nullptr;
        gui::ViewWidget* v = frame_->ActiveView();
        // The mode of the report is that of its last drawing: wait until the window drew it.
        if (auto* report = dynamic_cast<satellite::CBrenmoorView*>(&v->View()))
            guitest::WaitFor([report] { return report->State().contentHeight > 0; });
        return v;
    }
    // With LUMA_SCREENSHOTS set, dialogs are saved there as they show, for the documentation.
    static void Shoot(QWidget* w, const char* name) {
        if (const char* dir = std::getenv("LUMA_SCREENSHOTS"))
            w->grab().save(QString::fromLocal8Bit(dir) + "/" + name);
    }
    // Runs `act`, and meanwhile lets `onDialog` handle the first modal dialog that shows.
    QString WithDialog(const std::function<void()>& act, const std::function<void(QDialog*)>& onDialog) {
        // The title doubles as a handled flag: once it is set, later timer ticks leave the dialog
        // alone, so `onDialog` runs at most once per call.
        QString title;
        QTimer t;
        t.setInterval(10);
        // The timer still fires while `act` is blocked in a dialog's nested event loop; that is
        // how `onDialog` reaches a modal dialog opened by `act`.
        QObject::connect(&t, &QTimer::timeout, [&] {
            auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dlg || !dlg->isVisible() || !title.isEmpty()) return;
            title = dlg->windowTitle();
            onDialog(dlg);
        });
        t.start();
        // If no modal dialog showed during `act`, the returned title is empty.
        act();
        return title;
    }

    testutil::TempDir home_;
    gui::ViewerContext ctx_;
    std::unique_ptr<gui::MainFrame> frame_;
};

TEST_F(ReportWindowTest, EverySatelliteKindOpensAsAReport) {
    struct Case {
        std::string from, as;
        bool limitScan;
    } cases[] = {
        {Data("satellite/scan.pop"), "a.pop", false},
        {Data("satellite/scan.pop"), "b.lmp", false},
        {Data("satellite/scan.pop"), "c.lmf", false},
        {Data("transfer/content/satellite/A/LIM1.SLMP"), "d.spop", true},
        {Data("transfer/content/satellite/A/LIM1.SLMP"), "e.slmp", true},
        {Data("transfer/content/satellite/A/LIM2.SLMF"), "f.slmf", true},
        {Data("satellite/scan.json"), "g.json", false},
    };
    // Collects every message box shown while the cases open; none is expected for any kind.
    guitest::BoxAnswerer boxes;
    for (const Case& c : cases) {
        gui::ViewWidget* v = Open(Copy(c.from, c.as));
        ASSERT_NE(v, nullptr) << c.as;
        auto* report = dynamic_cast<satellite::CBrenmoorView*>(&v->View());
        ASSERT_NE(report, nullptr) << c.as;
        EXPECT_EQ(report->State().limitScan, c.limitScan) << c.as;
        EXPECT_GT(report->State().contentHeight, 300) << c.as;
    }
    EXPECT_TRUE(boxes.Texts().empty());
}

TEST_F(ReportWindowTest, RightClickOpensTheDialogOfTheReportsMode) {
    gui::ViewWidget* pop = Open(Copy(Data("satellite/scan.pop"), "scan.pop"));
    ASSERT_NE(pop, nullptr);
    // Choices made and then dropped with Escape or the close box leave the four settings as they
    // were (still written, unchanged); OK takes them.
    struct Case {
        const char* how;
        std::function<void(QDialog*)> close;
        int allFields, printSummary;
    } cases[] = {
        {"Escape", [](QDialog* d) { QTest::keyClick(d, Qt::Key_Escape); }, 0, 1},
        {"close box", [](QDialog* d) { d->close(); }, 0, 1},
        {"OK", [](QDialog* d) { d->findChild<QAbstractButton*>("ctl1")->click(); }, 1, 0},
    };
    // OK comes last on purpose: the Escape and close-box cases both expect the original values,
    // which a prior OK would have changed.
    for (const Case& c : cases) {
        // The two clicks flip AllFields from 0 to 1 and PrintSummary from 1 to 0, as the OK case's
        // expected values show; the case then decides whether that is kept.
        QString title = WithDialog([&] { QTest::mouseClick(pop->viewport(), Qt::RightButton); },
                                   [&](QDialog* d) {
                                       Shoot(d, "report-properties.png");
                                       d->findChild<QAbstractButton*>("ctl1012")->click();
                                       d->findChild<QAbstractButton*>("ctl1013")->click();
                                       c.close(d);
                                   });
        EXPECT_EQ(title, "Properties") << c.how;
        // A new Profile is read from disk each time, so the check sees what the dialog wrote to
        // the file.
        platform::Profile file(home_.File("Lumatrace.ini"));
        EXPECT_EQ(file.GetInt("Properties", "AllFields", -1), c.allFields) << c.how;
        EXPECT_EQ(file.GetInt("Properties", "PrintSummary", -1), c.printSummary) << c.how;
        // No case touches these two settings; they must keep their values whichever way the dialog
        // closed.
        EXPECT_EQ(file.GetInt("Properties", "AdjChannel", -1), 1) << c.how;
        EXPECT_EQ(file.GetInt("Properties", "SortByFreq", -1), 0) << c.how;
    }

    gui::ViewWidget* lim = Open(Copy(Data("transfer/content/satellite/A/LIM1.SLMP"), "lim.slmp"));
    ASSERT_NE(lim, nullptr);
    bool closedByRadio = false;
    QString title = WithDialog([&] { QTest::mouseClick(lim->viewport(), Qt::RightButton); },
                               [&](QDialog* d) {
                                   Shoot(d, "limit-scan-properties.png");
                                   // In the limit-scan dialog, choosing this option closes the
                                   // dialog itself, with no OK; visibility is read straight after
                                   // the click.
                                   d->findChild<QAbstractButton*>("ctl1020")->click();
                                   closedByRadio = !d->isVisible();
                               });
    EXPECT_EQ(title, "Limit Scan Properties");
    EXPECT_TRUE(closedByRadio);
    auto* report = dynamic_cast<satellite::CBrenmoorView*>(&lim->View());
    EXPECT_TRUE(report->Graph());
    // The window draws the graph above the table.
    EXPECT_TRUE(guitest::WaitFor([report] {
        return report->State().blocks.size() > 1 &&
               report->State().blocks[1].type == satellite::kBlockLimitGraph;
    }));
}

TEST_F(ReportWindowTest, PrintPreviewPagesAndCopyPutsThePictureOnTheClipboard) {
    testutil::WriteFile(home_.File("two.pop"), TwoSatellites());
    gui::ViewWidget* v = Open(home_.File("two.pop"));
    ASSERT_NE(v, nullptr);
    // Stays -1 if the preview dialog holds no QPrintPreviewWidget, which then fails the check
    // below.
    int previewPages = -1;
    WithDialog([&] { frame_->OnCommand(shell::kIdFilePrintPreview); },
               [&](QDialog* dlg) {
                   if (auto* w = dlg->findChild<QPrintPreviewWidget*>()) previewPages = w->pageCount();
                   dlg->close();
               });
    EXPECT_EQ(previewPages, 3);

    // Cleared first, so an image already on the clipboard cannot pass for the copied one.
    QApplication::clipboard()->clear();
    frame_->OnCommand(shell::kIdEditCopy);
    QImage img = QApplication::clipboard()->image();
    ASSERT_FALSE(img.isNull());
    auto* report = dynamic_cast<satellite::CBrenmoorView*>(&v->View());
    // The page, and the table that reaches beyond it.
    EXPECT_GE(img.width(), report->State().contentWidth);
    // The picture is at least as wide as the content, which is more than 120 characters, and at
    // most two characters wider than it.
    EXPECT_LE(img.width(), report->State().contentWidth + 2 * report->State().charWidth);
    EXPECT_GT(img.width(), 120 * report->State().charWidth);
    EXPECT_EQ(img.height(), report->State().reportHeight);  // the tables, without the summary
    v->viewport()->update();
    // After a repaint the window's content is taller than the copied picture, since the window
    // draws the summary that Copy leaves out.
    ASSERT_TRUE(guitest::WaitFor([&] { return report->State().contentHeight > img.height(); }));
}

// A report too tall for one picture: Copy says so and leaves the clipboard as it was, instead of
// putting the picture's first part there as if it were the report.
TEST_F(ReportWindowTest, CopyOfAReportTooTallForAPictureIsRefused) {
    // 5000 rows give a picture of 1004 x 81638 pixels; at four bytes a pixel that is about 313
    // MiB, over the 256 MiB limit.
    testutil::WriteFile(home_.File("r5000.pop"), OneSatellite(5000));
    ASSERT_NE(Open(home_.File("r5000.pop")), nullptr);
    // Known text on the clipboard, to show the refused Copy leaves it there.
    QApplication::clipboard()->setText("earlier");
    guitest::BoxAnswerer boxes;
    frame_->OnCommand(shell::kIdEditCopy);
    // Exactly one box: the error, with no further message after it.
    ASSERT_EQ(boxes.Texts().size(), 1u);
    EXPECT_EQ(boxes.Titles()[0], "Error");
    EXPECT_EQ(boxes.Texts()[0],
              "Cannot copy as a picture: the picture would be 1004 x 81638 pixels, more than the 256 MiB a "
              "picture may take. Print or export it as PDF instead.");
    EXPECT_EQ(QApplication::clipboard()->text(), "earlier");
    EXPECT_TRUE(QApplication::clipboard()->image().isNull());
}

}  // namespace
