// The company's header and the job details on printed pages: every page of every document kind
// carries them, the view beneath stays whole, a logo keeps its proportions and a missing one costs
// only the logo.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "gui/render/page_header.h"
#include "gui/render/view_render.h"
#include "gui/viewer/main_frame.h"
#include "gui/viewer/report_settings_dlg.h"
#include "gui/viewer/view_widget.h"
#include "gui_test_util.h"
#include "platform/profile.h"
#include "platform/prompter.h"
#include "test_util.h"
#include "viewer/satellite/report_view.h"
#include "viewer/shell/commands.h"
#include "viewer/shell/viewer_settings.h"
#include "viewer/views/register_views.h"

namespace {

// The text of a PDF as pdftotext lays it out, page by page.
std::vector<std::string> PdfPages(const std::string& pdf) {
    QProcess p;
    p.start("pdftotext", {"-layout", QString::fromStdString(pdf), "-"});
    EXPECT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(p.exitCode(), 0);
    std::vector<std::string> pages;
    for (const QString& page : QString::fromUtf8(p.readAllStandardOutput()).split('\f'))
        pages.push_back(page.toStdString());
    if (!pages.empty() && QString::fromStdString(pages.back()).trimmed().isEmpty()) pages.pop_back();
    return pages;
}

// The page numbers of the pictures in a PDF (pdfimages -list), one entry per picture.
std::vector<int> PdfImagePages(const std::string& pdf) {
    QProcess p;
    p.start("pdfimages", {"-list", QString::fromStdString(pdf)});
    EXPECT_TRUE(p.waitForFinished(120000));
    std::vector<int> pages;
    const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split('\n');
    for (int i = 2; i < lines.size(); ++i) {
        const QStringList words = lines[i].split(' ', Qt::SkipEmptyParts);
        if (words.size() > 3 && words[2] == "image") pages.push_back(words[0].toInt());
    }
    return pages;
}

// A PNG `w` x `h` of one colour.
void WritePng(const std::string& path, int w, int h, QRgb colour) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(colour);
    ASSERT_TRUE(img.save(QString::fromStdString(path), "PNG"));
}

// `transponders` transponders of one satellite, as a satellite text export.
std::string ReportText(int transponders) {
    std::string s = "Format\t2.4\nMeter\tVM-9\nTechnician\tJ. Avery\nLocation\tRoof, block C\n\n";
    for (int c = 0; c < 25; ++c) s += "H\t";
    s += "\n";
    char buf[400];
    for (int i = 0; i < transponders; ++i) {
        std::snprintf(
            buf, sizeof buf,
            "1.0\t%d\t%d.000\t-4%d.5\t1%d.1\t%d\t8.0\t9.0\tLOCK\t%s\tID\t1474.000\t0.100\tDvbS2\t3/4\t"
            "27500\t18.0\t250\t50\tGood\t0\t%d\t40.5\t%d\t3.2\n",
            i + 1, 11000 + 37 * (i % 25), i % 10, i % 9, 60 + i % 30, i % 2 ? "V" : "H", i + 1, i % 16);
        s += buf;
    }
    return s;
}

// The transponder rows of a report's text, by their name: "  12    ID  ...".
std::vector<int> RowNumbers(const std::string& text) {
    std::vector<int> out;
    QRegularExpression row("^\\s*(\\d+)\\s+ID\\s", QRegularExpression::MultilineOption);
    for (auto it = row.globalMatch(QString::fromStdString(text)); it.hasNext();)
        out.push_back(it.next().captured(1).toInt());
    return out;
}

class CompanyReports : public ::testing::Test {
protected:
    void SetUp() override {
        views::RegisterViewerViews();
        satellite::UseReportSettings(satellite::ReportSettings{0, 1, 1, 0});
        WritePng(dir_.File("logo.png"), 300, 120, qRgb(20, 60, 200));
        company_.print = true;
        company_.name = "Vireo Signal Services Ltd";
        company_.address = {"14 Harbour Road", "Kingsport KP4 2AB"};
        company_.logo = dir_.File("logo.png");
    }
    // Copies a sample file into the test folder, so its sidecar goes there.
    std::string Sample(const std::string& relative) {
        const std::string to = dir_.File(std::filesystem::path(relative).filename().string());
        std::filesystem::copy_file(std::string(LUMA_TEST_DATA) + "/" + relative, to,
                                   std::filesystem::copy_options::overwrite_existing);
        return to;
    }
    int Render(const std::string& file, const std::string& out, std::string* error, int* pages,
               std::string* warning = nullptr, int page = 0) {
        return gui::RenderFile(file, out, 1200, -1, ctx_, error, pages, {}, page, &company_, warning);
    }

    testutil::TempDir dir_;
    platform::ScriptedPrompter prompter_;
    platform::Profile profile_{dir_.File("Lumatrace.ini")};
    shell::ViewContext ctx_{&prompter_, &profile_, dir_.Path() + "/"};
    shell::CompanyHeader company_;
};

// One file of each kind the viewer prints: each page names the company, its address and the job,
// and carries the logo.
TEST_F(CompanyReports, EveryPageOfEveryKindCarriesTheHeader) {
    for (const char* sample : {"satellite/threesat.spop", "table/sample.csv", "views/SPEC1.SPC",
                               "views/DROP1.CBL", "views/QAM256.CCON", "views/STD.PLN", "views/SCAN1.CCSF"}) {
        SCOPED_TRACE(sample);
        const std::string file = Sample(sample);
        testutil::WriteFile(file + ".job", "customer=Hotel Miramar\njob=J-2291\n");
        const std::string pdf = file + ".pdf";
        std::string error, warning;
        int pages = 0;
        ASSERT_EQ(Render(file, pdf, &error, &pages, &warning), 0) << error;
        EXPECT_EQ(warning, "");
        const std::vector<std::string> text = PdfPages(pdf);
        ASSERT_EQ(static_cast<int>(text.size()), pages);
        std::vector<int> expectedImages;
        for (int p = 1; p <= pages; ++p) {
            const std::string& t = text[static_cast<size_t>(p - 1)];
            EXPECT_NE(t.find("Vireo Signal Services Ltd"), std::string::npos) << "page " << p << "\n" << t;
            EXPECT_NE(t.find("14 Harbour Road"), std::string::npos) << "page " << p;
            EXPECT_NE(t.find("Kingsport KP4 2AB"), std::string::npos) << "page " << p;
            EXPECT_NE(t.find("Customer:"), std::string::npos) << "page " << p;
            EXPECT_NE(t.find("Hotel Miramar"), std::string::npos) << "page " << p;
            EXPECT_NE(t.find("Job number: J-2291"), std::string::npos) << "page " << p;
            // Above whatever the view prints.
            EXPECT_EQ(t.find("Vireo Signal Services Ltd"), t.find_first_not_of(" \n")) << "page " << p;
            expectedImages.push_back(p);
        }
        // Views that draw no pictures of their own: the logo is the one picture of each page.
        if (std::string(sample).find("views/") == std::string::npos) {
            EXPECT_EQ(PdfImagePages(pdf), expectedImages);
        }
        std::vector<int> images = PdfImagePages(pdf);
        for (int p = 1; p <= pages; ++p)
            EXPECT_NE(std::find(images.begin(), images.end(), p), images.end()) << "no logo on page " << p;
        // The meter's file is the same file it was.
        EXPECT_EQ(testutil::ReadFile(file), testutil::ReadFile(std::string(LUMA_TEST_DATA) + "/" + sample));
    }
}

// 500 transponders with the header on: every row is still on paper, none under the header.
TEST_F(CompanyReports, FiveHundredTransponderReportStaysWhole) {
    testutil::WriteFile(dir_.File("r500.pop"), ReportText(500));
    std::string error;
    int pages = 0;
    ASSERT_EQ(Render(dir_.File("r500.pop"), dir_.File("r500.pdf"), &error, &pages), 0) << error;
    const std::vector<std::string> text = PdfPages(dir_.File("r500.pdf"));
    ASSERT_EQ(static_cast<int>(text.size()), pages);
    std::string all;
    for (const std::string& t : text) {
        EXPECT_NE(t.find("Vireo Signal Services Ltd"), std::string::npos);
        // Nothing of the report is drawn over the header: its lines read whole.
        EXPECT_NE(t.find("14 Harbour Road\n"), std::string::npos) << t;
        all += t;
    }
    std::vector<int> expected;
    for (int i = 1; i <= 500; ++i) expected.push_back(i);
    EXPECT_EQ(RowNumbers(all), expected);
    // Without a sidecar, the job details come from the file itself.
    EXPECT_NE(text[0].find("Site address: Roof, block C"), std::string::npos) << text[0];
    EXPECT_NE(text[0].find("Technician: J. Avery"), std::string::npos);
    EXPECT_NE(all.find("STATISTICAL SUMMARY"), std::string::npos);
}

// A logo that cannot be read: the pages print with the rest of the header, and the caller hears why.
TEST_F(CompanyReports, MissingLogoPrintsTheHeaderWithoutIt) {
    company_.logo = dir_.File("gone.png");
    const std::string file = Sample("table/sample.csv");
    std::string error, warning;
    int pages = 0;
    ASSERT_EQ(Render(file, dir_.File("out.pdf"), &error, &pages, &warning), 0) << error;
    EXPECT_EQ(warning, "The logo " + dir_.File("gone.png") +
                           " cannot be read: File not found; the reports are printed without it.");
    EXPECT_NE(PdfPages(dir_.File("out.pdf"))[0].find("Vireo Signal Services Ltd"), std::string::npos);
    EXPECT_TRUE(PdfImagePages(dir_.File("out.pdf")).empty());

    // Not a picture at all.
    testutil::WriteFile(dir_.File("notes.svg"), "these are not the drawings you look for");
    company_.logo = dir_.File("notes.svg");
    ASSERT_EQ(Render(file, dir_.File("out2.pdf"), &error, &pages, &warning), 0) << error;
    EXPECT_EQ(warning, "The logo " + dir_.File("notes.svg") +
                           " cannot be read as an SVG picture; the reports are printed without it.");
}

// The box the logo's colour covers in a rendered page.
QRect ColourBox(const QImage& img, QRgb colour) {
    QRect box;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = img.pixel(x, y);
            if (std::abs(qRed(c) - qRed(colour)) < 40 && std::abs(qGreen(c) - qGreen(colour)) < 40 &&
                std::abs(qBlue(c) - qBlue(colour)) < 40)
                box |= QRect(x, y, 1, 1);
        }
    return box;
}

// PNG and SVG logos stand at the top right, 15 mm high, in their own proportions; a very wide one
// shrinks as a whole to 40% of the width.
TEST_F(CompanyReports, LogoKeepsItsProportions) {
    testutil::WriteFile(dir_.File("logo.svg"),
                        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\">"
                        "<rect width=\"100\" height=\"100\" fill=\"#c81e1e\"/></svg>");
    WritePng(dir_.File("wide.png"), 1000, 50, qRgb(20, 60, 200));
    struct Case {
        std::string logo;
        QRgb colour;
        double ratio;       // width : height on paper
        double widthShare;  // of the printed width; 0: the height is 15 mm
    } cases[] = {{dir_.File("logo.png"), qRgb(20, 60, 200), 2.5, 0},
                 {dir_.File("logo.svg"), qRgb(200, 30, 30), 1.0, 0},
                 {dir_.File("wide.png"), qRgb(20, 60, 200), 20.0, 0.4}};
    const std::string file = Sample("table/sample.csv");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logo);
        company_.logo = c.logo;
        const std::string png = dir_.File("page.png");
        std::string error;
        int pages = 0;
        ASSERT_EQ(Render(file, png, &error, &pages, nullptr, 1), 0) << error;
        const QImage img(QString::fromStdString(png));
        const QRect box = ColourBox(img, c.colour);
        ASSERT_FALSE(box.isEmpty());
        // 1200 pixels for 190 mm.
        const double pxPerMm = 1200.0 / 190.0;
        EXPECT_NEAR(box.right(), img.width() - 1, 2);
        EXPECT_LE(box.top(), 1);
        EXPECT_NEAR(static_cast<double>(box.width()) / box.height(), c.ratio, c.ratio * 0.06);
        if (c.widthShare > 0)
            EXPECT_NEAR(box.width(), img.width() * c.widthShare, 3);
        else
            EXPECT_NEAR(box.height(), 15 * pxPerMm, 2);
    }
}

// The settings dialog's Report page shows the settings and hands back what was typed; the job
// details dialog likewise; both are filled from the keyboard.
TEST(ReportDialogs, ShowAndHandBackWhatWasTyped) {
    shell::CompanyHeader company;
    company.print = false;
    company.name = "Vireo";
    company.address = {"14 Harbour Road"};
    gui::SettingsDialog dlg(company);
    auto* name = dlg.findChild<QLineEdit*>("companyName");
    auto* address2 = dlg.findChild<QLineEdit*>("address2");
    auto* logo = dlg.findChild<QLineEdit*>("logo");
    ASSERT_TRUE(name && address2 && logo);
    EXPECT_EQ(name->text(), "Vireo");
    EXPECT_EQ(dlg.findChild<QLineEdit*>("address1")->text(), "14 Harbour Road");
    name->setText("Vireo Signal Services Ltd");
    address2->setText(" Kingsport KP4 2AB ");
    logo->setText("/srv/logo.png");
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    QTest::keyClick(&dlg, Qt::Key_P, Qt::AltModifier);  // "&Print the company's ..."
    // A button's mnemonic clicks it a moment later, as a mouse click would look.
    EXPECT_TRUE(guitest::WaitFor([&] { return dlg.Company().print; }));
    if (const char* shots = std::getenv("LUMA_SHOTS"))
        dlg.grab().save(QString(shots) + "/settings-report-page.png");
    const shell::CompanyHeader back = dlg.Company();
    EXPECT_TRUE(back.print);
    EXPECT_EQ(back.name, "Vireo Signal Services Ltd");
    EXPECT_EQ(back.address, (std::vector<std::string>{"14 Harbour Road", "Kingsport KP4 2AB"}));
    EXPECT_EQ(back.logo, "/srv/logo.png");
    // Every field has a label that leads to it.
    int buddies = 0;
    for (QLabel* l : dlg.findChildren<QLabel*>()) buddies += l->buddy() != nullptr;
    EXPECT_GE(buddies, 3);

    gui::JobDetailsDialog job({"", "Roof, block C", "", "J. Avery"}, "ROOF1.SPOP");
    EXPECT_EQ(job.windowTitle(), "Job Details - ROOF1.SPOP");
    EXPECT_EQ(job.findChild<QLineEdit*>("siteAddress")->text(), "Roof, block C");
    job.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&job));
    QTest::keyClick(&job, Qt::Key_C, Qt::AltModifier);
    ASSERT_TRUE(guitest::WaitFor([&] { return job.findChild<QLineEdit*>("customer")->hasFocus(); }));
    QTest::keyClicks(QApplication::focusWidget(), "Hotel Miramar");
    QTest::keyClick(&job, Qt::Key_J, Qt::AltModifier);
    QTest::keyClicks(QApplication::focusWidget(), "J-2291");
    EXPECT_EQ(job.Job(), (shell::JobFields{"Hotel Miramar", "Roof, block C", "J-2291", "J. Avery"}));
    if (const char* shots = std::getenv("LUMA_SHOTS"))
        job.grab().save(QString(shots) + "/job-details-dialog.png");
}

// In the viewer: File > Job Details keeps the fields beside the document and Export as PDF prints
// them under the company's header from the settings file.
TEST(ReportInViewer, JobDetailsKeptBesideTheDocumentAndPrinted) {
    views::RegisterViewerViews();
    testutil::TempDir home;
    gui::ViewerContext ctx;
    ctx.folders = {home.Path(), home.File("Lumatrace.ini")};
    testutil::WriteFile(
        home.File("Lumatrace.ini"),
        "[Report]\nPrintCompany=1\nCompanyName=Vireo Signal Services Ltd\nAddress1=14 Harbour Road\n");
    ctx.profile = platform::Profile(ctx.folders.settingsFile);
    ctx.settings = shell::ViewerSettings::Load(ctx.profile, home.Path());
    gui::MainFrame frame(ctx);
    frame.show();
    const std::string doc = home.File("threesat.spop");
    std::filesystem::copy_file(std::string(LUMA_TEST_DATA) + "/satellite/threesat.spop", doc);
    ASSERT_TRUE(frame.OpenDocumentFile(QString::fromStdString(doc)));
    ASSERT_TRUE(frame.Action(shell::kIdFileJobDetails)->isVisible());

    // The dialog comes up prefilled from the file; the user types the customer and presses Enter.
    bool seen = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dlg = qobject_cast<gui::JobDetailsDialog*>(QApplication::activeModalWidget());
        if (!dlg || !dlg->isVisible() || seen) return;
        seen = true;
        EXPECT_EQ(dlg->findChild<QLineEdit*>("siteAddress")->text(), "Roof, block C");
        dlg->findChild<QLineEdit*>("customer")->setText("Hotel Miramar");
        QTest::keyClick(dlg, Qt::Key_Return);
    });
    poll.start();
    frame.OnCommand(shell::kIdFileJobDetails);
    poll.stop();
    ASSERT_TRUE(seen);
    EXPECT_EQ(testutil::ReadFile(doc + ".job"),
              "customer=Hotel Miramar\nsite=Roof, block C\ntechnician=J. Avery\n");

    gui::ViewWidget* v = frame.ActiveView();
    ASSERT_NE(v, nullptr);
    const gui::PageHeader header = frame.MakePageHeader(*v);
    const int pages = v->ExportPdf(QString::fromStdString(home.File("out.pdf")), &header);
    ASSERT_GT(pages, 0);
    const std::vector<std::string> text = PdfPages(home.File("out.pdf"));
    ASSERT_EQ(static_cast<int>(text.size()), pages);
    for (const std::string& t : text) {
        EXPECT_NE(t.find("Vireo Signal Services Ltd"), std::string::npos);
        EXPECT_NE(t.find("Hotel Miramar"), std::string::npos);
        EXPECT_NE(t.find("Site address: Roof, block C"), std::string::npos);
    }
}

}  // namespace
