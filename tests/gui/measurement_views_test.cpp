// The cable test, constellation and channel plan files open in their own views in the main
// window and draw something on screen.
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>

#include "gui/viewer/main_frame.h"
#include "gui/viewer/view_widget.h"
#include "gui_test_util.h"
#include "test_util.h"
#include "viewer/views/cable_test_view.h"
#include "viewer/views/constel_view.h"
#include "viewer/views/plan_view.h"

namespace {

// Each test gets a temporary home with the program files installed and a main frame already shown
// at 1200 by 900, into which sample files are then opened.
class MeasurementViewsTest : public ::testing::Test {
protected:
    void SetUp() override {
        shell::InstallProgramFiles(home_.Path(), {std::string(LUMA_SOURCE_DIR) + "/resources"});
        ctx_.folders = {home_.Path(), home_.File("Lumatrace.ini")};
        // The profile is built from the settings file named on the line before, and the settings
        // load from that profile, so these three assignments must stay in this order.
        ctx_.profile = platform::Profile(ctx_.folders.settingsFile);
        ctx_.settings = shell::ViewerSettings::Load(ctx_.profile, home_.Path());
        frame_ = std::make_unique<gui::MainFrame>(ctx_);
        // The frame is sized and shown before any file opens, so each view has an area to draw
        // into when it is grabbed.
        frame_->resize(1200, 900);
        frame_->show();
    }
    std::string Sample(const std::string& name) {
        // The sample is copied out of the test data into the temporary home and opened from there;
        // copy_file fails if that name is already in the home, so each name can be sampled only
        // once per test.
        std::filesystem::copy_file(std::string(LUMA_TEST_DATA) + "/views/" + name, home_.File(name));
        return home_.File(name);
    }
    // Pixels of a colour in a grab of the active view (every second pixel counted).
    static int Count(gui::ViewWidget* v, const std::function<bool(QRgb)>& match) {
        QImage shot = v->grab().toImage();
        int n = 0;
        // Stepping by two in both directions tests a quarter of the pixels: a 1000 by 800 grab
        // gives 500 times 400, or 200000, calls of the match.
        for (int y = 0; y < shot.height(); y += 2)
            for (int x = 0; x < shot.width(); x += 2) n += match(shot.pixel(x, y));
        return n;
    }

    testutil::TempDir home_;
    gui::ViewerContext ctx_;
    std::unique_ptr<gui::MainFrame> frame_;
};

TEST_F(MeasurementViewsTest, EachKindOpensInItsView) {
    // The answerer lives through all three opens, so any message box they raise is recorded and
    // checked at the end.
    guitest::BoxAnswerer boxes;
    struct Case {
        const char* file;
        std::function<bool(shell::DocView&)> isItsView;
        std::function<bool(QRgb)> drawn;  // a colour only that view draws
    };
    const Case cases[] = {
        {"DROP1.CBL", [](shell::DocView& v) { return dynamic_cast<views::CableTestView*>(&v) != nullptr; },
         [](QRgb c) { return qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60; }},  // trend line, FAIL box
        {"QAM256.CCON", [](shell::DocView& v) { return dynamic_cast<views::ConstelView*>(&v) != nullptr; },
         [](QRgb c) { return qBlue(c) > 200 && qRed(c) < 60 && qGreen(c) < 60; }},  // box and grid
        {"STD.PLN", [](shell::DocView& v) { return dynamic_cast<views::PlanView*>(&v) != nullptr; },
         [](QRgb c) { return qGray(c) < 100; }},
    };
    // The files open one after another into the same frame, and each check looks at whichever view
    // is active after its open.
    for (const Case& c : cases) {
        ASSERT_TRUE(frame_->OpenDocumentFile(QString::fromStdString(Sample(c.file)))) << c.file;
        gui::ViewWidget* v = frame_->ActiveView();
        ASSERT_NE(v, nullptr) << c.file;
        EXPECT_TRUE(c.isItsView(v->View())) << c.file;
        // More than 20 sampled pixels in a colour only that view uses shows it drew its content,
        // not just a background.
        EXPECT_GT(Count(v, c.drawn), 20) << c.file;
    }
    EXPECT_TRUE(boxes.Texts().empty());
}

}  // namespace
