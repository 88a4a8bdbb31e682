// Zooming, panning and markers with the mouse and the keyboard on a spectrum in the viewer's
// window: events go to the widget as a user's would.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTimer>
#include <QWheelEvent>
#include <filesystem>

#include "gui/viewer/graph_prop_dialogs.h"
#include "gui/viewer/main_frame.h"
#include "gui/viewer/view_widget.h"
#include "gui_test_util.h"
#include "test_util.h"
#include "viewer/shell/commands.h"
#include "viewer/views/marker_sidecar.h"
#include "viewer/views/spectrum_view.h"
#include "viewer_window_fixture.h"

namespace {

class GraphZoomGuiTest : public guitest::ViewerWindowTest {
protected:
    void SetUp() override {
        OpenWindow();
        const std::string file = home_.File("SPEC1.SPC");
        std::filesystem::copy_file(std::string(LUMA_TEST_DATA) + "/views/SPEC1.SPC", file);
        ASSERT_TRUE(frame_->OpenDocumentFile(QString::fromStdString(file)));
        v_ = frame_->ActiveView();
        ASSERT_NE(v_, nullptr);
        view_ = dynamic_cast<views::SpectrumView*>(&v_->View());
        ASSERT_NE(view_, nullptr);
        Paint();
        auto t = view_->GraphAt(nullptr);
        ASSERT_TRUE(t);
        // Widget points of the plot (the window is not scrolled).
        left_ = t->frame.box.left;
        width_ = t->frame.box.Width();
        midY_ = (t->frame.box.top + t->frame.box.bottom) / 2;
    }

    // Grabbing paints even before the window system has shown the window.
    void Paint() { v_->viewport()->grab(); }
    views::GraphZoom& Zoom() { return view_->Zoom(); }
    double XAt(int x) { return views::GraphXAt(*view_->GraphAt(nullptr), x); }
    QPoint At(int x) const { return {x, midY_}; }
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
    void Key(int key) {
        QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(v_, &e);
        Paint();
    }

    gui::ViewWidget* v_ = nullptr;
    views::SpectrumView* view_ = nullptr;
    int left_ = 0, width_ = 0, midY_ = 0;
};

TEST_F(GraphZoomGuiTest, WheelZoomsAboutThePointerAndDragPans) {
    // The file spans 950..2150 MHz (its last point lies at 2147.505, the axis goes on to the end).
    EXPECT_DOUBLE_EQ(Zoom().Low(), 950);
    EXPECT_DOUBLE_EQ(Zoom().High(), 2150);
    const double W = 1200;
    const int px = left_ + width_ / 4;
    const double under = XAt(px);
    QWheelEvent wheel(At(px), v_->viewport()->mapToGlobal(At(px)), {}, {0, 120}, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(v_->viewport(), &wheel);
    Paint();
    EXPECT_NEAR(Zoom().High() - Zoom().Low(), 0.8 * W, 1e-6);
    // The frequency under the pointer stays put, within a pixel.
    EXPECT_NEAR(XAt(px), under, 0.8 * W / width_);
    EXPECT_NEAR(Zoom().Low(), 950 + 0.2 * (under - 950), 0.8 * W / width_);

    // Dragging 100 pixels right moves the window 100 pixels' worth lower, down to the start.
    const double low = Zoom().Low(), perPixel = 0.8 * W / width_;
    Drag(At(left_ + 300), At(left_ + 400));
    EXPECT_NEAR(Zoom().Low(), std::max(950.0, low - 100 * perPixel), 1e-6);
    EXPECT_NEAR(Zoom().High() - Zoom().Low(), 0.8 * W, 1e-6);
    Drag(At(left_ + 100), At(left_ + width_));
    EXPECT_DOUBLE_EQ(Zoom().Low(), 950);
    EXPECT_TRUE(Zoom().Zoomed());
    EXPECT_TRUE(Zoom().Markers().empty());  // a drag is no click

    Key(Qt::Key_Home);
    EXPECT_FALSE(Zoom().Zoomed());
    Key(Qt::Key_Plus);
    EXPECT_NEAR(Zoom().Low(), 950 + 0.1 * W, 1e-6);
    EXPECT_NEAR(Zoom().High(), 950 + 0.9 * W, 1e-6);
    Key(Qt::Key_Right);  // no marker selected: a tenth of the window
    EXPECT_NEAR(Zoom().Low(), 950 + 0.18 * W, 1e-6);
    Key(Qt::Key_Minus);
    EXPECT_FALSE(Zoom().Zoomed());
}

TEST_F(GraphZoomGuiTest, ShiftDragZoomsToTheBandAndDoubleClickReturns) {
    const double a = XAt(left_ + 200), b = XAt(left_ + 500);
    Drag(At(left_ + 500), At(left_ + 200), Qt::ShiftModifier);
    EXPECT_NEAR(Zoom().Low(), a, 1e-6);
    EXPECT_NEAR(Zoom().High(), b, 1e-6);
    EXPECT_TRUE(Zoom().Markers().empty());
    // The double click's first click places no lasting marker.
    Click(At(left_ + 300));
    Mouse(QEvent::MouseButtonDblClick, At(left_ + 300), Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, At(left_ + 300), Qt::LeftButton);
    EXPECT_FALSE(Zoom().Zoomed());
    EXPECT_TRUE(Zoom().Markers().empty());
}

TEST_F(GraphZoomGuiTest, ClickPlacesMarkersThatKeysMoveAndDelete) {
    const views::CGraphSeries& s = *Zoom().Data();
    const double step = s.Point(1).x - s.Point(0).x;
    const double W = 1200;
    const int i = Zoom().Nearest(XAt(left_ + 300));
    Click(At(left_ + 300));
    Click(At(left_ + 600));
    auto rows = Zoom().Markers();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_DOUBLE_EQ(rows[0].x, s.Point(i).x);
    EXPECT_DOUBLE_EQ(rows[0].y, s.Point(i).y);
    EXPECT_EQ(Zoom().Selected(), 2);
    Key(Qt::Key_Left);
    EXPECT_NEAR(Zoom().Markers()[1].x, Zoom().Data()->Point(Zoom().Nearest(XAt(left_ + 600)) - 1).x, 1e-6);
    // Clicking marker 1's point selects it; the arrows then move it point by point.
    Click(At(left_ + 300));
    EXPECT_EQ(Zoom().Selected(), 1);
    Key(Qt::Key_Right);
    Key(Qt::Key_Right);
    EXPECT_NEAR(Zoom().Markers()[0].x, s.Point(i).x + 2 * step, 1e-3);
    Key(Qt::Key_Delete);
    rows = Zoom().Markers();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].number, 2);
    Key(Qt::Key_M);  // a marker at the centre takes the free number
    rows = Zoom().Markers();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].number, 1);
    EXPECT_DOUBLE_EQ(rows[0].x, s.Point(Zoom().Nearest(950 + W / 2)).x);
}

// The markers are the user's: saved under a new name, the file takes them along.
TEST_F(GraphZoomGuiTest, SaveAsWritesTheMarkersBesideTheNewName) {
    Click(At(left_ + 300));
    const std::string kept = testutil::ReadFile(views::MarkerSidecarPath(home_.File("SPEC1.SPC")));
    ASSERT_EQ(kept.rfind("marker1=", 0), 0u) << kept;
    // A sidecar an earlier file of the new name left there is not the user's now.
    testutil::WriteFile(home_.File("COPY.SPC.markers"), "marker1=1000.000000\nmarker2=1100.000000\n");
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dlg || !dlg->isVisible()) return;
        dlg->selectFile(QString::fromStdString(home_.File("COPY.SPC")));
        static_cast<QDialog*>(dlg)->accept();
    });
    poll.start();
    frame_->Action(shell::kIdFileSaveAs)->trigger();
    poll.stop();
    ASSERT_TRUE(std::filesystem::exists(home_.File("COPY.SPC")));
    EXPECT_EQ(testutil::ReadFile(home_.File("COPY.SPC.markers")), kept);
    // The first file keeps its own.
    EXPECT_EQ(testutil::ReadFile(views::MarkerSidecarPath(home_.File("SPEC1.SPC"))), kept);
    // The window is the new file now: a marker placed later goes beside it, and Save writes it.
    EXPECT_EQ(v_->Document().PathName(), home_.File("COPY.SPC"));
    Click(At(left_ + 500));
    const std::string copied = testutil::ReadFile(home_.File("COPY.SPC.markers"));
    EXPECT_EQ(copied.rfind(kept, 0), 0u) << copied;
    EXPECT_NE(copied.find("marker2="), std::string::npos) << copied;
    EXPECT_EQ(testutil::ReadFile(views::MarkerSidecarPath(home_.File("SPEC1.SPC"))), kept);
}

TEST_F(GraphZoomGuiTest, ReadoutNamesTheNearestPointInTheStatusBar) {
    const QPoint at = At(left_ + 10);
    Mouse(QEvent::MouseMove, at, Qt::NoButton);
    const views::GraphPoint p = Zoom().Data()->Point(Zoom().Nearest(XAt(left_ + 10)));
    const QString want = QString::number(p.x, 'f', 2) + " MHz, " + QString::number(p.y, 'f', 1) + " dBm";
    EXPECT_EQ(v_->Readout(), want);
    EXPECT_TRUE(
        QRegularExpression("^9[5-9][0-9]\\.[0-9]{2} MHz, -[0-9]+\\.[0-9] dBm$").match(want).hasMatch());
    EXPECT_EQ(frame_->statusBar()->currentMessage(), want);
    Mouse(QEvent::MouseMove, QPoint(2, 2), Qt::NoButton);  // off the plot
    EXPECT_EQ(v_->Readout(), QString());
}

}  // namespace
