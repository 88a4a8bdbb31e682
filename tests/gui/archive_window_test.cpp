// The Archive window over a real archive file: filters, opening, and two measurements of one site
// compared in a view of the main window that prints and copies like the others.
#include "gui/viewer/archive_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>
#include <cstdio>
#include <cstdlib>

#include "archive/measurement_archive.h"
#include "gui/viewer/main_frame.h"
#include "gui/viewer/view_widget.h"
#include "test_util.h"
#include "viewer/shell/commands.h"
#include "viewer/views/register_views.h"

namespace {

// A proof of performance of 24 transponders as the satellite text export; the second visit
// lost transponder 5 and a few dB on the vertical ones.
std::string Visit(const char* date, bool later) {
    // The header block, a blank line, then a title line of 25 column names each followed by a tab;
    // each row written below fills the same 25 columns, each followed by a tab.
    std::string s =
        "Format\t2.4\nVersion\t9\nModel\tVM-9\nSerial\t804213\nLocation\tRoof, block C\nDate\t" +
        std::string(date) +
        "\nTime\t10:42:07\n\nOrbit\tTran\tFrequency\tLevel\tC/N \tIRD\tEb/No\tEs/No\t Lock \tPolar\tId\t"
        "DnLink\tFreqError\tMod\tCode\tBaud\tLnbV\tLnbI\tReqLim\tGrade\tBand\tManual\tAvgLim\tColumn\t"
        "Margin\t\n";
    for (int t = 1; t <= 24; ++t) {
        // Even transponders are vertical; only the later visit loses transponder 5.
        const bool vertical = t % 2 == 0, lost = later && t == 5;
        // Worked for t = 2: 2*7 % 9 = 5, so the first visit reads -40 - 3.0 = -43.0 dB and the
        // later one, being vertical, takes 2.5 + 2 more off: -47.5.
        double level = -40 - (t * 7 % 9) * 0.6 - (later && vertical ? 2.5 + t % 3 : 0);
        // For t = 2 the carrier to noise is 12.5 - 3*0.4 = 11.3, and 9.5 in the later visit; a
        // lost transponder reads 0, so the column printed from cn - 2 reads -2.0.
        double cn = lost ? 0 : 12.5 - (t * 5 % 7) * 0.4 - (later && vertical ? 1.8 : 0);
        char line[512];
        std::snprintf(
            line, sizeof line,
            "19.2\tTr %d\t%.3f\t%.1f\t%.1f\t70\t%.1f\t11.5\t%s\t%s\tID\t10714.000\t0.100\tDvb-S\t3/4\t27500\t"
            "18.2\t145\t8\t%s\t0\t%d\t10.0\t0\t0.0\t\n",
            t, 1100 + 38.36 * t, level, cn, cn - 2, lost ? "Unlock" : "LOCK", vertical ? "V" : "H",
            lost ? "Fail" : "Good", t);
        s += line;
    }
    return s + "\n";
}

// Each test starts with a shown main frame over a temporary home and an archive holding three
// measurements: the two visits, whose location is Roof, block C, and a channel scan added under
// the site Mast 4.
class ArchiveWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        views::RegisterViewerViews();
        ctx_.folders = {home_.Path(), home_.File("Lumatrace.ini")};
        ctx_.profile = platform::Profile(ctx_.folders.settingsFile);
        ctx_.settings = shell::ViewerSettings::Load(ctx_.profile, home_.Path());
        frame_ = std::make_unique<gui::MainFrame>(ctx_);
        frame_->show();
        archive::MeasurementArchive a;
        ASSERT_TRUE(a.Open(db_)) << a.Error();
        testutil::WriteFile(home_.File("POP_MARCH.pop"), Visit("03/14/2024", false));
        testutil::WriteFile(home_.File("POP_JUNE.pop"), Visit("06/02/2024", true));
        // Added in this order, the measurements carry the ids the test selects by: 1 and 2 for the
        // visits, 3 for the scan.
        for (const char* f : {"POP_MARCH.pop", "POP_JUNE.pop"}) ASSERT_EQ(a.Add(home_.File(f)).id > 0, true);
        archive::AddOptions mast;
        mast.site = "Mast 4";
        ASSERT_EQ(a.Add(std::string(LUMA_TEST_DATA) + "/views/SCAN1.CCSF", mast).status,
                  archive::AddStatus::Added);
    }
    // The archive window is built over the frame, so it is destroyed first.
    void TearDown() override {
        window_.reset();
        frame_.reset();
    }
    // Selects the rows whose column 0 shows one of the ids, after clearing the selection; ids with
    // no row are passed over, and the order they are given in does not matter.
    void Select(std::initializer_list<int> ids) {
        QTreeWidget* list = window_->List();
        list->clearSelection();
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            for (int id : ids)
                if (list->topLevelItem(i)->text(0).toInt() == id) list->topLevelItem(i)->setSelected(true);
    }

    testutil::TempDir home_;
    // home_ is declared above db_, so it is built first and its path is ready for this
    // initialiser.
    std::string db_ = home_.File("archive.sqlite");
    gui::ViewerContext ctx_;
    std::unique_ptr<gui::MainFrame> frame_;
    std::unique_ptr<gui::ArchiveWindow> window_;
};

TEST_F(ArchiveWindowTest, FiltersAndComparesTwoVisitsOfOneSite) {
    // File > Archive and its toolbar button.
    QAction* action = frame_->Action(gui::kIdFileArchive);
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text(), "A&rchive...");
    EXPECT_TRUE(frame_->findChild<QToolBar*>("toolbar128")->actions().contains(action));

    window_ = std::make_unique<gui::ArchiveWindow>(*frame_, db_);
    window_->show();
    QTreeWidget* list = window_->List();
    ASSERT_EQ(list->topLevelItemCount(), 3);
    // Newest first: the scan was measured (its file time) after 2024.
    EXPECT_EQ(list->topLevelItem(1)->text(1), "2024-06-02 10:42:07");
    // Columns read as: 1 time, 2 location, 3 kind, 4 meter model and serial, 5 the 24
    // transponders, 6 file name.
    EXPECT_EQ(list->topLevelItem(1)->text(2), "Roof, block C");
    EXPECT_EQ(list->topLevelItem(1)->text(3), "proof-of-performance");
    EXPECT_EQ(list->topLevelItem(1)->text(4), "VM-9 804213");
    EXPECT_EQ(list->topLevelItem(1)->text(5), "24");
    EXPECT_EQ(list->topLevelItem(1)->text(6), "POP_JUNE.pop");

    // The site filter matches part of the location without regard to case, leaving both visits.
    window_->SiteFilter()->setText("roof");
    EXPECT_EQ(list->topLevelItemCount(), 2);
    window_->SiteFilter()->clear();
    // The first combo box found is the kind filter; index 0 is taken as its setting that lets
    // every kind through.
    auto* kind = window_->findChildren<QComboBox*>().front();
    kind->setCurrentIndex(kind->findText("channel-scan"));
    EXPECT_EQ(list->topLevelItemCount(), 1);
    kind->setCurrentIndex(0);
    auto edits = window_->findChildren<QLineEdit*>();
    // The line edits are taken by position; a From and To in the same month keep only the March
    // visit.
    edits[2]->setText("2024-03");  // From
    edits[3]->setText("2024-03");  // To
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_EQ(list->topLevelItem(0)->text(6), "POP_MARCH.pop");
    edits[2]->clear();
    edits[3]->clear();
    // The meter by its model or serial, in part and in any case.
    edits[1]->setText("vm-9 8042");
    EXPECT_EQ(list->topLevelItemCount(), 2);
    edits[1]->setText("804214");
    // One digit off the serial matches nothing.
    EXPECT_EQ(list->topLevelItemCount(), 0);
    edits[1]->clear();
    ASSERT_EQ(list->topLevelItemCount(), 3);

    // A double click opens the measurement's file as the viewer opens it.
    QTreeWidgetItem* march = list->findItems("POP_MARCH.pop", Qt::MatchExactly, 6).value(0);
    ASSERT_NE(march, nullptr);
    const QPoint at = list->visualItemRect(march).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    // A single click selects the row before the double click at the same point.
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    ASSERT_NE(frame_->CurrentSubWindow(), nullptr);
    EXPECT_TRUE(frame_->CurrentSubWindow()->windowTitle().contains("POP_MARCH.pop"))
        << frame_->CurrentSubWindow()->windowTitle().toStdString();

    // Two of different sites cannot be compared; two of one site can.
    Select({1, 3});
    // Ids 1 and 3 are a visit and the scan, of different sites.
    EXPECT_FALSE(window_->CompareButton()->isEnabled());
    Select({2, 1});
    ASSERT_TRUE(window_->CompareButton()->isEnabled());
    if (const char* shots = std::getenv("LUMA_SHOTS"))
        window_->grab().save(QString(shots) + "/archive-window.png");
    window_->CompareButton()->click();

    gui::ViewWidget* view = frame_->ActiveView();
    ASSERT_NE(view, nullptr);
    // The compare view's title names both ids and their shared site.
    EXPECT_EQ(frame_->CurrentSubWindow()->windowTitle(), "Compare 1 and 2 (Roof, block C)");
    // It prints (one page for 24 rows), exports and copies like the other views.
    EXPECT_EQ(view->View().OnPreparePrinting(), 2);
    EXPECT_EQ(view->ExportPdf(QString::fromStdString(home_.File("compare.pdf"))), 2);
    frame_->OnCommand(shell::kIdEditCopy);
    EXPECT_TRUE(QApplication::clipboard()->mimeData()->hasImage());
    if (const char* shots = std::getenv("LUMA_SHOTS")) {
        frame_->resize(1100, 800);
        frame_->CurrentSubWindow()->showMaximized();
        // Events are processed after the resize and maximise so the grab shows the new layout.
        QApplication::processEvents();
        frame_->grab().save(QString(shots) + "/archive-compare-view.png");
    }
}

}  // namespace
