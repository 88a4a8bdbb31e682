// Wide tables on paper and in pictures: scaled to the page, title on every page, nothing cut off.
#include <gtest/gtest.h>

#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "gui/render/view_render.h"
#include "platform/profile.h"
#include "platform/prompter.h"
#include "table/tbl_file_doc.h"
#include "test_util.h"
#include "viewer/satellite/report_view.h"
#include "viewer/shell/tbl_file_view.h"
#include "viewer/views/register_views.h"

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

// PNG pictures: one without colour is written as grey levels, one with colour as it is; both come
// back pixel for pixel.
TEST(PngPicture, EveryPixelComesBackGreyOrInColour) {
    QImage grey(40, 30, QImage::Format_RGB32);
    grey.fill(Qt::white);
    for (int x = 0; x < 40; ++x) grey.setPixel(x, x % 30, qRgb(x * 6, x * 6, x * 6));
    QImage colour = grey;
    colour.setPixel(39, 29, qRgb(255, 0, 0));
    for (const QImage* img : {&grey, &colour}) {
        QByteArray png;
        ASSERT_TRUE(gui::EncodePng(*img, &png));
        const QImage back = QImage::fromData(png, "PNG");
        ASSERT_FALSE(back.isNull());
        EXPECT_EQ(back.format() == QImage::Format_Grayscale8, img == &grey);
        EXPECT_EQ(back.convertToFormat(QImage::Format_RGB32), *img);
    }
}

// ---- Satellite reports on paper and in pictures, through the path of `render` and printing ----

// `transponders` transponders spread over `satellites` satellites, as a satellite text export.
std::string ReportText(int transponders, int satellites) {
    std::string s = "Format\t2.4\nMeter\tVM-9\nTechnician\tJ. Avery\nLocation\tRoof, block C\n\n";
    for (int c = 0; c < 25; ++c) s += "H\t";
    s += "\n";
    const int per = transponders / satellites;
    char buf[400];
    for (int i = 0; i < transponders; ++i) {
        const int n = i % per + 1;
        std::snprintf(
            buf, sizeof buf,
            "%d.0\t%d\t%d.000\t-4%d.5\t1%d.1\t%d\t8.0\t9.0\tLOCK\t%s\tID\t1474.000\t0.100\tDvbS2\t3/4\t"
            "27500\t18.0\t250\t50\tGood\t0\t%d\t40.5\t%d\t3.2\n",
            1 + i / per, n, 11000 + 37 * (n % 25), i % 10, i % 9, 60 + i % 30, i % 2 ? "V" : "H", n, i % 16);
        s += buf;
    }
    return s;
}

class ReportOutput : public ::testing::Test {
protected:
    void SetUp() override {
        views::RegisterViewerViews();
        satellite::UseReportSettings(satellite::ReportSettings{0, 1, 1, 0});
    }
    int Render(const std::string& file, const std::string& out, std::string* error, int* pages = nullptr) {
        return gui::RenderFile(file, out, 1200, -1, ctx_, error, pages);
    }
    // The text of a PDF as pdftotext lays it out; only pages `first` to `last` when given.
    static std::string PdfText(const std::string& pdf, int first = 0, int last = 0) {
        QStringList args{"-layout"};
        if (first > 0) args << "-f" << QString::number(first) << "-l" << QString::number(last);
        args << QString::fromStdString(pdf) << "-";
        QProcess p;
        p.start("pdftotext", args);
        EXPECT_TRUE(p.waitForFinished(120000));
        EXPECT_EQ(p.exitCode(), 0);
        return p.readAllStandardOutput().toStdString();
    }
    // The transponder rows of a report's text, by their name: "  12    ID  ...".
    static std::vector<int> RowNumbers(const std::string& text) {
        std::vector<int> out;
        QRegularExpression row("^\\s*(\\d+)\\s+ID\\s", QRegularExpression::MultilineOption);
        for (auto it = row.globalMatch(QString::fromStdString(text)); it.hasNext();)
            out.push_back(it.next().captured(1).toInt());
        return out;
    }
    // The words of the line of `text` that starts with `first` (blanks between them collapsed).
    static QStringList LineWords(const std::string& text, const QString& first) {
        for (const QString& line : QString::fromStdString(text).split('\n')) {
            QStringList words = line.split(' ', Qt::SkipEmptyParts);
            if (!words.isEmpty() && words.front() == first) return words;
        }
        return {};
    }

    testutil::TempDir dir_;
    platform::ScriptedPrompter prompter_;
    platform::Profile profile_{dir_.File("Lumatrace.ini")};
    shell::ViewContext ctx_{&prompter_, &profile_, dir_.Path() + "/"};
};

// Page 1 of a proof-of-performance report of three satellites: the right column of the file header
// and every column heading are on the paper (the table of 117 characters lost its last four before),
// and the title stands in the middle of the page.
TEST_F(ReportOutput, FirstPageHoldsEveryHeadingAndTheWholeHeader) {
    const std::string pdf = dir_.File("threesat.pdf");
    std::string error;
    int pages = 0;
    ASSERT_EQ(Render(std::string(LUMA_TEST_DATA) + "/satellite/threesat.spop", pdf, &error, &pages), 0)
        << error;
    // The 51 found transponders take 7 lines: the adjacent channels go on a fourth page.
    EXPECT_EQ(pages, 4);
    const std::string text = PdfText(pdf, 1, 1);
    if (const char* shots = std::getenv("LUMA_SHOTS"))
        QProcess::execute("pdftoppm", {"-png", "-r", "100", "-f", "1", "-l", "1", QString::fromStdString(pdf),
                                       QString(shots) + "/report-printed-page"});
    EXPECT_NE(text.find("Location: Roof, block C"), std::string::npos) << text;
    EXPECT_NE(text.find("Technician: J. Avery"), std::string::npos);
    EXPECT_EQ(LineWords(text, "Dnlink"),
              (QStringList{"Dnlink", "Freq", "Error", "Mod", "Code", "Symb", "Level", "IRD", "C/N", "Eb/No",
                           "Es/No", "Margin", "Lock", "LNB", "LNB"}));
    EXPECT_EQ(LineWords(text, "Tran"),
              (QStringList{"Tran", "MHz", "MHz", "MHz", "Pol", "Type", "Rate", "Rate", "dbm", "SiqQ", "db",
                           "dB", "dB", "dB", "Status", "Volts", "mA"}));
    // Centred: as many blanks before the title as the widest line of the page leaves after it.
    const QStringList lines = QString::fromStdString(text).split('\n');
    int widest = 0, before = -1, length = 0;
    for (const QString& line : lines) {
        widest = std::max(widest, static_cast<int>(line.size()));
        if (line.trimmed() == "Proof of Performance") {
            before = static_cast<int>(line.indexOf('P'));
            length = static_cast<int>(line.trimmed().size());
        }
    }
    ASSERT_GE(before, 0);
    EXPECT_NEAR(before + length / 2, widest / 2, 3) << text;
}

// 500 transponders of 5 satellites, 100 each (a whole band scan of each): every row on paper, each
// table going on over the next pages (a page kept about 58 rows of each and lost the rest), the
// summary blocks after them.
TEST_F(ReportOutput, FiveHundredTransponderReportPrintsEveryRow) {
    testutil::WriteFile(dir_.File("r500.pop"), ReportText(500, 5));
    std::string error;
    int pages = 0;
    ASSERT_EQ(Render(dir_.File("r500.pop"), dir_.File("r500.pdf"), &error, &pages), 0) << error;
    const std::string text = PdfText(dir_.File("r500.pdf"));
    std::vector<int> rows = RowNumbers(text), expected;
    for (int i = 0; i < 500; ++i) expected.push_back(i % 100 + 1);
    EXPECT_EQ(rows, expected);
    // The header; each table on 48 + 48 + 4 rows, the next table on a page of its own; the 63 lines
    // of found transponders 52 + 11 with the box and the adjacent channels.
    EXPECT_EQ(pages, 18);
    EXPECT_NE(text.find("Satellite: 5.0 East (continued)"), std::string::npos);
    EXPECT_NE(text.find("STATISTICAL SUMMARY"), std::string::npos);
    EXPECT_NE(text.find("Cross Polar"), std::string::npos);
}

// 2000 transponders of one satellite as PNG: taller than 32767 pixels, where pictures used to stop,
// and still whole: ink down to the adjacent-channel box at the foot, no blank stretch on the way
// longer than the space above the first table.
TEST_F(ReportOutput, PngTallerThan32767PixelsHoldsTheWholeReport) {
    testutil::WriteFile(dir_.File("r2000.pop"), ReportText(2000, 1));
    std::string error;
    ASSERT_EQ(Render(dir_.File("r2000.pop"), dir_.File("r2000.png"), &error), 0) << error;
    // Qt's reader refuses pictures above 128 MB (as 32-bit pixels) unless told otherwise.
    const int limit = QImageReader::allocationLimit();
    QImageReader::setAllocationLimit(0);
    const QImage img = QImageReader(QString::fromStdString(dir_.File("r2000.png"))).read();
    QImageReader::setAllocationLimit(limit);
    ASSERT_EQ(img.format(), QImage::Format_Grayscale8);
    EXPECT_EQ(img.width(), 1200);
    EXPECT_EQ(img.height(), 37102);
    int last = -1, widestGap = 0;
    for (int y = 0; y < img.height(); ++y) {
        const uchar* line = img.constScanLine(y);
        if (std::none_of(line, line + img.width(), [](uchar g) { return g < 160; })) continue;
        if (last >= 0) widestGap = std::max(widestGap, y - last);
        last = y;
    }
    EXPECT_GT(last, img.height() - 40);
    EXPECT_LT(widestGap, 250);
}

// 5000 transponders of one satellite: the PDF and the SVG hold every row; a PNG that large is
// refused, naming the printed pages to draw instead, and nothing is written.
TEST_F(ReportOutput, FiveThousandTransponderReportWholeOrRefused) {
    testutil::WriteFile(dir_.File("r5000.pop"), ReportText(5000, 1));
    std::vector<int> all;
    for (int n = 1; n <= 5000; ++n) all.push_back(n);
    std::string error;
    int pages = 0;
    ASSERT_EQ(Render(dir_.File("r5000.pop"), dir_.File("r5000.pdf"), &error, &pages), 0) << error;
    // The header; 104 pages of 48 rows and one of 8; 625 lines of found transponders, 52 a page,
    // the last one with the summary box and the adjacent channels.
    EXPECT_EQ(pages, 119);
    const std::string text = PdfText(dir_.File("r5000.pdf"));
    EXPECT_EQ(RowNumbers(text), all);
    EXPECT_NE(PdfText(dir_.File("r5000.pdf"), 119, 119).find("Cross Polar"), std::string::npos);
    EXPECT_NE(PdfText(dir_.File("r5000.pdf"), 3, 3).find("Satellite: 1.0 East (continued)"),
              std::string::npos);

    ASSERT_EQ(Render(dir_.File("r5000.pop"), dir_.File("r5000.svg"), &error), 0) << error;
    const std::string svg = testutil::ReadFile(dir_.File("r5000.svg"));
    // Each row's symbol rate, and the last row's name.
    size_t rates = 0;
    for (size_t at = svg.find(">27500<"); at != std::string::npos; at = svg.find(">27500<", at + 1)) ++rates;
    EXPECT_EQ(rates, 5000u);
    EXPECT_NE(svg.find(">5000<"), std::string::npos);

    EXPECT_EQ(Render(dir_.File("r5000.pop"), dir_.File("r5000.png"), &error), 2);
    EXPECT_EQ(
        error,
        "the picture would be 1200 x 91477 pixels, more than the 256 MiB a picture may take; draw it as SVG "
        "or PDF, or one printed page at a time with --page N (N from 1 to 119)");
    EXPECT_FALSE(std::filesystem::exists(dir_.File("r5000.png")));
}

}  // namespace
