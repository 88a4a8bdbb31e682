// Wide tables on paper and in pictures: scaled to the page, title on every page, nothing cut off.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cstdlib>

#include "gui/render/view_render.h"
#include "platform/prompter.h"
#include "table/tbl_file_doc.h"
#include "test_util.h"
#include "viewer/shell/tbl_file_view.h"

namespace {

// A 19-column table of 150 rows, as a wide ".slf" is: far wider than 120 characters.
std::string WriteWideTable(const testutil::TempDir& dir) {
    std::string text = "Table\t3\r\nModel\tVM-9\r\nColumn\tType\tLength\tPlaces\r\n";
    std::string names;
    for (int c = 0; c < 19; ++c) {
        text += "Column" + std::to_string(c + 10) + "\tInt\t2\t0\r\n";
        names += (c ? "\t" : "") + std::string("Column") + std::to_string(c + 10);
    }
    text += "\r\n" + names + "\r\n";
    for (int r = 0; r < 150; ++r) {
        for (int c = 0; c < 19; ++c) text += (c ? "\t" : "") + std::to_string(r * 100 + c);
        text += "\r\n";
    }
    testutil::WriteFile(dir.File("wide.slf"), text);
    return dir.File("wide.slf");
}

struct Ink {
    int right = -1;   // the right-most column with ink
    int topBand = 0;  // ink pixels in the top 6% of the page (the title)
};

Ink InkOf(const QImage& img) {
    Ink ink;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qGray(img.pixel(x, y)) < 160) {
                ink.right = std::max(ink.right, x);
                if (y < img.height() * 6 / 100) ++ink.topBand;
            }
    return ink;
}

class WideTable : public ::testing::Test {
protected:
    void SetUp() override {
        doc_ = std::make_unique<table::TblFileDoc>(&prompter_);
        ASSERT_TRUE(doc_->OnOpenDocument(WriteWideTable(dir_)));
        view_ =
            std::make_unique<shell::TblFileView>(*doc_, shell::ViewContext{&prompter_, nullptr, dir_.Path()});
        view_->OnInitialUpdate();
    }
    testutil::TempDir dir_;
    platform::ScriptedPrompter prompter_;
    std::unique_ptr<table::TblFileDoc> doc_;
    std::unique_ptr<shell::TblFileView> view_;
};

// Each page is an A4 sheet at 72 dots per inch.
TEST_F(WideTable, PagesAreScaledToTheTableWidthAndEachCarriesTheTitle) {
    const int pages = view_->OnPreparePrinting();
    ASSERT_EQ(pages, 3);
    const char* shots = std::getenv("LUMA_SHOTS");
    for (int page = 1; page <= pages; ++page) {
        QImage sheet(595, 842, QImage::Format_RGB32);
        sheet.setDotsPerMeterX(2835);
        sheet.setDotsPerMeterY(2835);
        sheet.fill(Qt::white);
        {
            QPainter p(&sheet);
            gui::DrawPrintedPage(*view_, p, sheet.rect(), page);
        }
        if (shots) sheet.save(QString("%1/wide-table-page%2.png").arg(shots).arg(page));
        Ink ink = InkOf(sheet);
        // The rule under the headings ends one margin short of the right edge: scaled to fit,
        // it neither runs off the sheet nor leaves half the sheet empty.
        EXPECT_LT(ink.right, sheet.width() - 8) << page;
        EXPECT_GT(ink.right, sheet.width() * 85 / 100) << page;
        EXPECT_GT(ink.topBand, 40) << page;
    }
    EXPECT_TRUE(prompter_.Shown().empty());
}

TEST_F(WideTable, PictureIsAsWideAsTheTable) {
    QImage img = gui::RenderViewImage(*view_, 600);
    if (const char* shots = std::getenv("LUMA_SHOTS")) img.save(QString(shots) + "/wide-table.png");
    EXPECT_GE(img.width(), view_->ScrollSize().x);
    EXPECT_GT(img.width(), 600);
    Ink ink = InkOf(img);
    EXPECT_LT(ink.right, img.width() - 8);
    EXPECT_GT(ink.right, img.width() * 85 / 100);
}

}  // namespace
