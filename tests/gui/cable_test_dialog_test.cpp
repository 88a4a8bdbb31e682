// The cable test options in the viewer's window: a right click opens "Cable Test Options", and
// the mode and level range chosen there draw the view anew.
#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTimer>
#include <filesystem>

#include "gui/viewer/graph_prop_dialogs.h"
#include "gui/viewer/main_frame.h"
#include "gui/viewer/view_widget.h"
#include "gui_test_util.h"
#include "test_util.h"
#include "viewer/views/cable_test_view.h"
#include "viewer/views/cbl_test_prop.h"
#include "viewer_window_fixture.h"

namespace {

// Adds nothing to the viewer window fixture; the tests use its home_ folder and frame_.
class CableTestDialogTest : public guitest::ViewerWindowTest {
protected:
};

TEST_F(CableTestDialogTest, DialogHasTheCableLayout) {
    // The dialog is built straight from a property object, with no window or file behind it.
    views::CblTestProp logic(0, 0, 1, -4.0f, -1.0f, 0);
    gui::SpcPropDialog dlg(logic);
    EXPECT_EQ(dlg.windowTitle().toStdString(), "Cable Test Options");
    // The view group holds just the two buttons with ids 1019 and 1020; 1019, grid 1026 and cursor
    // 1027 start checked.
    ASSERT_EQ(dlg.ViewGroup()->buttons().size(), 2);
    EXPECT_EQ(dlg.ViewGroup()->button(1019)->text().toStdString(), "Analysis");
    EXPECT_EQ(dlg.ViewGroup()->button(1020)->text().toStdString(), "Raw data");
    EXPECT_TRUE(dlg.ViewGroup()->button(1019)->isChecked());
    EXPECT_TRUE(dlg.GridGroup()->button(1026)->isChecked());
    EXPECT_TRUE(dlg.CursorGroup()->button(1027)->isChecked());
}

TEST_F(CableTestDialogTest, RightClickChangesModeAndRange) {
    const std::string file = home_.File("DROP1.CBL");
    std::filesystem::copy_file(std::string(LUMA_TEST_DATA) + "/views/DROP1.CBL", file);
    ASSERT_TRUE(frame_->OpenDocumentFile(QString::fromStdString(file)));
    gui::ViewWidget* v = frame_->ActiveView();
    ASSERT_NE(v, nullptr);
    auto* view = dynamic_cast<views::CableTestView*>(&v->View());
    ASSERT_NE(view, nullptr);
    v->viewport()->repaint();
    // Band 0's automatic low level, read after a paint, so the end can show that -30 was entered
    // and not computed.
    const float autoLow = view->LevelLow(0);

    // First the mode: "Raw data" makes the range automatic again (one dB beyond the levels).
    // Then, in the same mode, a range of -30 to 0 for every band.
    struct Step {
        int button;
        const char* min;
        const char* max;
    };
    // Two right clicks: the first picks Raw data alone, the second keeps it and enters the range.
    for (const Step& s : {Step{1020, nullptr, nullptr}, Step{1020, "-30", "0"}}) {
        // played makes each step act once, though the timer keeps firing until it leaves scope at
        // the end of the step.
        bool played = false;
        std::string title;
        QTimer timer;
        timer.setInterval(10);
        // The dialog is modal, so a timer polling every 10 ms finds it as the active modal widget
        // and answers it.
        QObject::connect(&timer, &QTimer::timeout, [&] {
            auto* d = qobject_cast<gui::SpcPropDialog*>(QApplication::activeModalWidget());
            if (!d || !d->isVisible() || played) return;
            played = true;
            title = d->windowTitle().toStdString();
            d->ViewGroup()->button(s.button)->click();
            if (s.min) {
                d->MinEdit()->setText(s.min);
                d->MaxEdit()->setText(s.max);
            }
            d->accept();
        });
        timer.start();
        QPoint at(300, 300);
        QMouseEvent press(QEvent::MouseButtonPress, at, v->viewport()->mapToGlobal(at), Qt::RightButton,
                          Qt::RightButton, Qt::NoModifier);
        QApplication::sendEvent(v->viewport(), &press);
        // The step goes on only once the timer has answered the dialog.
        ASSERT_TRUE(guitest::WaitFor([&] { return played; }));
        EXPECT_EQ(title, "Cable Test Options");
        v->viewport()->repaint();
    }
    EXPECT_EQ(view->Mode(), views::CableViewMode::RawData);
    EXPECT_NE(autoLow, -30.0f);
    // Each of the three bands takes the same range, and its graph's y axis starts at it.
    for (int b = 0; b < 3; ++b) {
        EXPECT_EQ(view->LevelLow(b), -30.0f) << b;
        EXPECT_EQ(view->LevelHigh(b), 0.0f) << b;
        ASSERT_NE(view->Graph(b), nullptr);
        EXPECT_EQ(view->Graph(b)->YAxis()->Minimum(), -30.0) << b;
    }
}

}  // namespace
