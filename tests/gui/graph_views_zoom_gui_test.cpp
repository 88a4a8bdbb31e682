// Zoom, readout and markers on the channel scan graph and the cable test bands, markers kept
// beside the file across windows, and printing either the zoomed range or the whole span.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QProcess>
#include <QStatusBar>
#include <QWheelEvent>
#include <cstdlib>
#include <filesystem>

#include "gui/render/view_render.h"
#include "gui/viewer/graph_prop_dialogs.h"
#include "gui/viewer/main_frame.h"
#include "gui/viewer/view_widget.h"
#include "gui_test_util.h"
#include "platform/prompter.h"
#include "test_util.h"
#include "viewer/views/cable_test_view.h"
#include "viewer/views/spectrum_view.h"
#include "viewer/views/sweep_view.h"
#include "viewer_window_fixture.h"

namespace {

class GraphViewsZoomGuiTest : public guitest::ViewerWindowTest {
protected:
    void SetUp() override { OpenWindow({1200, 1000}); }
    void TearDown() override {
        frame_.reset();
        gui::ViewWidget::SetOutputWholeSpan(false);
    }

    // Copies a sample file into the home folder (once) and opens it.
    std::string Open(const std::string& name) {
        const std::string file = home_.File(name);
        if (!std::filesystem::exists(file))
            std::filesystem::copy_file(std::string(LUMA_TEST_DATA) + "/views/" + name, file);
        EXPECT_TRUE(frame_->OpenDocumentFile(QString::fromStdString(file)));
        v_ = frame_->ActiveView();
        return file;
    }
    void CloseAll() {
        frame_->findChild<QMdiArea*>()->closeAllSubWindows();
        QApplication::processEvents();
        v_ = nullptr;
    }
    // Grabbing paints even before the window system has shown the window.
    void Paint() { v_->viewport()->grab(); }
    views::GraphTarget Target(QPoint at) {
        const platform::Point p{at.x(), at.y()};
        auto t = dynamic_cast<views::GraphHost&>(v_->View()).GraphAt(&p);
        EXPECT_TRUE(t);
        return t ? *t : views::GraphTarget{};
    }
    void Mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::KeyboardModifiers mods = {}) {
        const Qt::MouseButtons held =
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent e(type, at, v_->viewport()->mapToGlobal(at), button, held, mods);
        QApplication::sendEvent(v_->viewport(), &e);
        Paint();
    }
    void Drag(QPoint from, QPoint to, Qt::KeyboardModifiers mods = {}) {
        Mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, mods);
        Mouse(QEvent::MouseMove, (from + to) / 2, Qt::LeftButton, mods);
        Mouse(QEvent::MouseMove, to, Qt::LeftButton, mods);
        Mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, mods);
    }
    void Click(QPoint at) {
        Mouse(QEvent::MouseButtonPress, at, Qt::LeftButton);
        Mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton);
    }
    void Wheel(QPoint at, int delta) {
        QWheelEvent e(at, v_->viewport()->mapToGlobal(at), {}, {0, delta}, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(v_->viewport(), &e);
        Paint();
    }
    void Key(int key) {
        QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(v_, &e);
        Paint();
    }
    // With LUMA_SCREENSHOTS set, the window is saved there as it is, for the documentation.
    void Shot(const char* name) {
        if (const char* dir = std::getenv("LUMA_SCREENSHOTS"))
            frame_->grab().save(QString::fromStdString(std::string(dir) + "/" + name));
    }
    static std::string PdfText(const std::string& pdf) {
        QProcess p;
        p.start("pdftotext", {"-layout", QString::fromStdString(pdf), "-"});
        EXPECT_TRUE(p.waitForFinished(120000));
        return p.readAllStandardOutput().toStdString();
    }

    gui::ViewWidget* v_ = nullptr;
};

TEST_F(GraphViewsZoomGuiTest, ChannelScanZoomsPansAndKeepsItsMarkersBesideTheFile) {
    const std::string file = Open("SCAN1.CCSF");
    auto* scan = dynamic_cast<views::SweepView*>(&v_->View());
    ASSERT_NE(scan, nullptr);
    ASSERT_TRUE(scan->ApplyOption("mode", "graph", nullptr));
    Paint();
    views::GraphTarget t = Target({0, 0});
    const platform::Rect box = t.frame.box;
    const int midY = (box.top + box.bottom) / 2;
    views::GraphZoom& z = scan->Zoom();
    const double spanLow = z.SpanLow(), spanHigh = z.SpanHigh(), W = spanHigh - spanLow;
    ASSERT_GT(z.Data()->Count(), 50);

    // A wheel notch zooms in by a fifth about the pointer; the axis then shows the visible range.
    const int px = box.left + box.Width() / 4;
    const double under = views::GraphXAt(t, px);
    Wheel({px, midY}, 120);
    EXPECT_NEAR(z.High() - z.Low(), 0.8 * W, 1e-3);
    EXPECT_NEAR(z.Low(), spanLow + 0.2 * (under - spanLow), 1e-3);
    EXPECT_FLOAT_EQ(scan->FreqMin(), static_cast<float>(z.Low()));
    // A drag to the left shows higher frequencies.
    const double low = z.Low();
    Drag({box.left + 400, midY}, {box.left + 300, midY});
    EXPECT_NEAR(z.Low(), low + 100 * 0.8 * W / box.Width(), 1e-3);
    // Shift+drag zooms to the band drawn.
    t = Target({0, 0});
    const double a = views::GraphXAt(t, box.left + 100), b = views::GraphXAt(t, box.left + 500);
    Drag({box.left + 100, midY}, {box.left + 500, midY}, Qt::ShiftModifier);
    EXPECT_NEAR(z.Low(), a, 1e-3);
    EXPECT_NEAR(z.High(), b, 1e-3);

    // The readout names the channel nearest the pointer, to the hundredth of a MHz.
    t = Target({0, 0});
    Mouse(QEvent::MouseMove, {box.left + 200, midY}, Qt::NoButton);
    const views::GraphPoint p = z.Data()->Point(z.Nearest(views::GraphXAt(t, box.left + 200)));
    const QString level =
        p.y <= views::kNoValue ? QString("no level") : QString::number(p.y, 'f', 1) + " dBmV";
    EXPECT_EQ(v_->Readout(), QString::number(p.x, 'f', 2) + " MHz, " + level);
    EXPECT_EQ(frame_->statusBar()->currentMessage(), v_->Readout());

    // A click places marker 1 on that channel; M a second one at the centre; the sidecar follows.
    Click({box.left + 200, midY});
    Key(Qt::Key_M);
    ASSERT_EQ(z.Markers().size(), 2u);
    EXPECT_DOUBLE_EQ(z.Markers()[0].x, p.x);
    const std::string sidecar = file + ".markers";
    char want[128];
    std::snprintf(want, sizeof want, "marker1=%.6f\nmarker2=%.6f\n", z.Markers()[0].x, z.Markers()[1].x);
    EXPECT_EQ(testutil::ReadFile(sidecar), want);
    Key(Qt::Key_Right);  // marker 2 is selected: one channel up
    EXPECT_DOUBLE_EQ(z.Markers()[1].x, z.Data()->Point(z.MarkerIndex(2)).x);
    const double second = z.Markers()[1].x;
    std::snprintf(want, sizeof want, "marker1=%.6f\nmarker2=%.6f\n", p.x, second);
    EXPECT_EQ(testutil::ReadFile(sidecar), want);
    Shot("views-channel-scan-zoomed.png");
    Key(Qt::Key_Home);
    EXPECT_FALSE(z.Zoomed());

    // Opened again in a new window, the markers are back on their channels.
    CloseAll();
    Open("SCAN1.CCSF");
    auto* again = dynamic_cast<views::SweepView*>(&v_->View());
    ASSERT_TRUE(again->ApplyOption("mode", "graph", nullptr));
    Paint();
    ASSERT_EQ(again->Zoom().Markers().size(), 2u);
    EXPECT_DOUBLE_EQ(again->Zoom().Markers()[0].x, p.x);
    EXPECT_DOUBLE_EQ(again->Zoom().Markers()[1].x, second);
    // A click on marker 1's channel selects it and Delete removes it, from the sidecar as well.
    views::GraphTarget t2 = Target({0, 0});
    const int at = t2.frame.box.left +
                   static_cast<int>(std::lround((p.x - t2.frame.xMin) / (t2.frame.xMax - t2.frame.xMin) *
                                                t2.frame.box.Width()));
    Click({at, midY});
    EXPECT_EQ(again->Zoom().Selected(), 1);
    Key(Qt::Key_Delete);
    ASSERT_EQ(again->Zoom().Markers().size(), 1u);
    std::snprintf(want, sizeof want, "marker2=%.6f\n", second);
    EXPECT_EQ(testutil::ReadFile(sidecar), want);
}

TEST_F(GraphViewsZoomGuiTest, CableTestBandsZoomOneByOne) {
    const std::string file = Open("DROP1.CBL");
    auto* cable = dynamic_cast<views::CableTestView*>(&v_->View());
    ASSERT_NE(cable, nullptr);
    Paint();
    for (int b = 0; b < 3; ++b) ASSERT_TRUE(cable->Zoom(b).HasData()) << b;
    // The bands lie one under the other; find each one's plot by asking the view down the window.
    std::vector<platform::Rect> boxes;
    for (int y = 0; y < v_->viewport()->height() && boxes.size() < 3; y += 4) {
        const platform::Point p{300, y};
        auto t = cable->GraphAt(&p);
        if (t && (boxes.empty() || !(boxes.back() == t->frame.box))) boxes.push_back(t->frame.box);
    }
    ASSERT_EQ(boxes.size(), 3u);
    auto middle = [&](int b) {
        return QPoint((boxes[b].left + boxes[b].right) / 2, (boxes[b].top + boxes[b].bottom) / 2);
    };

    Wheel(middle(1), 240);  // two notches over band 2
    EXPECT_TRUE(cable->Zoom(1).Zoomed());
    EXPECT_FALSE(cable->Zoom(0).Zoomed());
    EXPECT_FALSE(cable->Zoom(2).Zoomed());
    const double w = cable->Zoom(1).High() - cable->Zoom(1).Low();
    EXPECT_NEAR(w, 0.64 * (550 - 54), 1e-3);
    EXPECT_DOUBLE_EQ(cable->Graph(1)->DrawnXAxis()->Minimum(), cable->Zoom(1).Low());

    // A click in band 3 marks band 3; the keys then act on band 3.
    Click(middle(2));
    ASSERT_EQ(cable->Zoom(2).Markers().size(), 1u);
    EXPECT_TRUE(cable->Zoom(1).Markers().empty());
    Key(Qt::Key_Plus);
    EXPECT_TRUE(cable->Zoom(2).Zoomed());
    EXPECT_NEAR(cable->Zoom(1).High() - cable->Zoom(1).Low(), w, 1e-9);
    char want[64];
    std::snprintf(want, sizeof want, "band3.marker1=%.6f\n", cable->Zoom(2).Markers()[0].x);
    EXPECT_EQ(testutil::ReadFile(file + ".markers"), want);
    Shot("views-cable-test-zoomed.png");
    // The readout of band 2 reads its loss in dB.
    Mouse(QEvent::MouseMove, middle(1), Qt::NoButton);
    EXPECT_TRUE(v_->Readout().endsWith(" dB")) << v_->Readout().toStdString();
    // The double click resets the band under the pointer, and takes back its first click's marker.
    Click(middle(1));
    Mouse(QEvent::MouseButtonDblClick, middle(1), Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, middle(1), Qt::LeftButton);
    EXPECT_FALSE(cable->Zoom(1).Zoomed());
    EXPECT_TRUE(cable->Zoom(1).Markers().empty());
    EXPECT_TRUE(cable->Zoom(2).Zoomed());
}

TEST_F(GraphViewsZoomGuiTest, ADamagedSidecarIsNotedAndTheFileStillOpens) {
    testutil::WriteFile(home_.File("SPEC1.SPC.markers"), "marker1=1200\nmarker2=lots\n");
    Open("SPEC1.SPC");
    ASSERT_NE(v_, nullptr);
    auto* spectrum = dynamic_cast<views::SpectrumView*>(&v_->View());
    ASSERT_NE(spectrum, nullptr);
    Paint();
    const std::string note = "Some markers kept in " + home_.File("SPEC1.SPC.markers") +
                             " were left out (line 2: \"lots\" is no frequency).";
    EXPECT_EQ(v_->LastNote().toStdString(), note);
    EXPECT_EQ(frame_->statusBar()->currentMessage().toStdString(), note);
    ASSERT_EQ(spectrum->Zoom().Markers().size(), 1u);
    EXPECT_NEAR(spectrum->Zoom().Markers()[0].x, 1200, 1.2);
}

TEST_F(GraphViewsZoomGuiTest, PrintingShowsTheZoomedRangeOrTheWholeSpan) {
    Open("SPEC1.SPC");
    auto* spectrum = dynamic_cast<views::SpectrumView*>(&v_->View());
    Paint();
    spectrum->Zoom().ZoomTo(1400, 1500);
    spectrum->Zoom().AddMarker(1450);
    spectrum->Zoom().AddMarker(1420);
    Paint();
    Shot("views-spectrum-zoomed-markers.png");
    const std::string zoomed = home_.File("zoomed.pdf"), whole = home_.File("whole.pdf");
    ASSERT_EQ(v_->ExportPdf(QString::fromStdString(zoomed)), 1);
    gui::ViewWidget::SetOutputWholeSpan(true);
    ASSERT_EQ(v_->ExportPdf(QString::fromStdString(whole)), 1);
    // The window still shows the zoomed range.
    EXPECT_DOUBLE_EQ(spectrum->Zoom().Low(), 1400);
    EXPECT_DOUBLE_EQ(spectrum->Zoom().High(), 1500);
    const std::string z = PdfText(zoomed), w = PdfText(whole);
    // Both carry the marker table; the axis shows the zoomed range or the whole span.
    for (const std::string* text : {&z, &w}) {
        EXPECT_NE(text->find("MHz"), std::string::npos);
        EXPECT_NE(text->find("1448.96"), std::string::npos) << *text;  // the point nearest 1450
    }
    // (The page header names the file's start and stop whatever is drawn.)
    EXPECT_NE(z.find("1420"), std::string::npos) << z;
    EXPECT_EQ(z.find("1800"), std::string::npos) << z;
    EXPECT_NE(w.find("1800"), std::string::npos) << w;
    EXPECT_EQ(w.find("1420"), std::string::npos) << w;
}

TEST_F(GraphViewsZoomGuiTest, RenderDrawsTheMarkersKeptBesideTheFile) {
    const std::string file = home_.File("SPEC1.SPC");
    std::filesystem::copy_file(std::string(LUMA_TEST_DATA) + "/views/SPEC1.SPC", file);
    testutil::WriteFile(file + ".markers", "marker1=1450\nmarker2=2000\nmarker9=1\n");
    platform::ScriptedPrompter prompter;
    const shell::ViewContext vctx{&prompter, &ctx_.profile, home_.Path()};
    const std::string pdf = home_.File("spec.pdf");
    std::string error;
    int pages = 0;
    ASSERT_EQ(gui::RenderFile(file, pdf, 1200, -1, vctx, &error, &pages), 0) << error;
    const std::string text = PdfText(pdf);
    // The whole span, with both markers and their difference in the table.
    EXPECT_NE(text.find("2150"), std::string::npos) << text;
    EXPECT_NE(text.find("+55"), std::string::npos) << text;  // about 551 MHz between the points
    EXPECT_EQ(prompter.Texts(), (std::vector<std::string>{"Some markers kept in " + file +
                                                          ".markers were left out (line 3: there is no "
                                                          "marker \"9\")."}));
}

}  // namespace
