// The graph views in the viewer's window: each file kind opens in its view, a right click opens
// its properties dialog, a changed choice draws again, and Copy puts a picture on the clipboard.
#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QRadioButton>
#include <QTimer>
#include <cstdlib>
#include <filesystem>

#include "gui/viewer/graph_prop_dialogs.h"
#include "gui/viewer/main_frame.h"
#include "gui/viewer/view_widget.h"
#include "gui_test_util.h"
#include "test_util.h"
#include "viewer/shell/commands.h"
#include "viewer/views/ca_spectrum_view.h"
#include "viewer/views/spc_prop_dlg.h"
#include "viewer/views/spectrum_view.h"
#include "viewer/views/sweep_view.h"
#include "viewer_window_fixture.h"

namespace {

// Path of a sample file in the test data's views folder.
std::string Sample(const std::string& name) {
    return std::string(LUMA_TEST_DATA) + "/views/" + name;
}

// Plays the user in the next modal dialog of type D: `act` gets it once it shows.
template <typename D>
class DialogPlayer {
public:
    // Every 10 ms the timer looks at the active modal widget; a modal of another type casts to
    // null and is passed over, and done_ keeps act_ to one call.
    explicit DialogPlayer(std::function<void(D&)> act) : act_(std::move(act)) {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* d = qobject_cast<D*>(QApplication::activeModalWidget());
            if (!d || !d->isVisible() || done_) return;
            done_ = true;
            // The title is kept for the test to check after the dialog has closed.
            title_ = d->windowTitle().toStdString();
            // LUMA_SHOT_DIR=DIR keeps a picture of each dialog, to look at.
            if (const char* dir = std::getenv("LUMA_SHOT_DIR"))
                d->grab().save(QString::fromUtf8(dir) + "/" + d->windowTitle() + ".png");
            // done_ is set before act_ runs, so a dialog that act_ leaves open is not acted on
            // again.
            act_(*d);
        });
        timer_.start();
    }
    bool Done() const { return done_; }
    const std::string& Title() const { return title_; }

private:
    QTimer timer_;
    std::function<void(D&)> act_;
    bool done_ = false;
    std::string title_;
};

class GraphViewsTest : public guitest::ViewerWindowTest {
protected:
    // Copies the sample into the home folder and opens the copy; null when opening fails.
    gui::ViewWidget* Open(const std::string& sample) {
        std::filesystem::copy_file(Sample(sample), home_.File(sample));
        if (!frame_->OpenDocumentFile(QString::fromStdString(home_.File(sample)))) return nullptr;
        return frame_->ActiveView();
    }
    // Only a right button press is sent, straight to the viewport, with no release after it.
    static void RightClick(gui::ViewWidget* v) {
        QPoint at(200, 200);
        QMouseEvent press(QEvent::MouseButtonPress, at, v->viewport()->mapToGlobal(at), Qt::RightButton,
                          Qt::RightButton, Qt::NoModifier);
        QApplication::sendEvent(v->viewport(), &press);
    }
    // Repaints before grabbing, so the picture matches the view's current settings.
    static QImage Shot(gui::ViewWidget* v) {
        v->viewport()->repaint();
        return v->viewport()->grab().toImage();
    }
};

TEST_F(GraphViewsTest, EachKindOpensInItsView) {
    struct Case {
        const char* file;
        const char* view;
    };
    // The four scan formats and the favourites file all open in the sweep view.
    const Case cases[] = {{"SPEC1.SPC", "spectrum"}, {"SPEC1.CSPC", "cable spectrum"}, {"SCAN1.CCSF", "scan"},
                          {"SCAN2.CCSP", "scan"},    {"SCAN3.CCSN", "scan"},           {"FAV1.CFAV", "scan"}};
    // Message box texts shown while opening are collected, and each is reported as a failure at
    // the end.
    guitest::BoxAnswerer boxes;
    for (const Case& c : cases) {
        gui::ViewWidget* v = Open(c.file);
        ASSERT_NE(v, nullptr) << c.file;
        // The casts are tried in order and the first that succeeds names the kind.
        std::string kind = dynamic_cast<views::SpectrumView*>(&v->View())     ? "spectrum"
                           : dynamic_cast<views::CaSpectrumView*>(&v->View()) ? "cable spectrum"
                           : dynamic_cast<views::SweepView*>(&v->View())      ? "scan"
                                                                              : "other";
        EXPECT_EQ(kind, c.view) << c.file;
        QImage img = Shot(v);
        EXPECT_FALSE(img.isNull()) << c.file;
    }
    for (const std::string& t : boxes.Texts()) ADD_FAILURE() << t;
}

TEST_F(GraphViewsTest, RightClickOpensTheSpectrumDialogAndTheChoiceRedraws) {
    gui::ViewWidget* v = Open("SPEC1.CSPC");
    ASSERT_NE(v, nullptr);
    auto* view = dynamic_cast<views::CaSpectrumView*>(&v->View());
    ASSERT_NE(view, nullptr);
    QImage before = Shot(v);
    EXPECT_EQ(view->ScreenMode(), 2);
    DialogPlayer<gui::SpcPropDialog> player([](gui::SpcPropDialog& d) {
        d.GridGroup()->button(views::kIdcGridOff)->click();
        // The limits are read while the dialog is still open, so the unit change alters them in
        // the dialog before it is accepted.
        d.UnitsGroup()->button(views::kIdcDbm)->click();  // dBmV -> dBm converts the limits
        EXPECT_EQ(d.MaxEdit()->text(), "-18.8");
        EXPECT_EQ(d.MinEdit()->text(), "-68.8");
        // The view button after the first sets screen mode 1, checked after the dialog closes.
        d.ViewGroup()->button(views::kIdcViewFirst + 1)->click();
        d.accept();
    });
    RightClick(v);
    ASSERT_TRUE(player.Done());
    EXPECT_EQ(player.Title(), "Spectrum Properties");
    EXPECT_EQ(view->ScreenMode(), 1);
    EXPECT_FALSE(view->GridOn());
    // The ceiling takes the converted maximum.
    EXPECT_FLOAT_EQ(view->Ceiling(), -18.8f);
    QImage after = Shot(v);
    EXPECT_NE(before, after);
}

TEST_F(GraphViewsTest, SweepDialogClosesOnTheGraphButton) {
    gui::ViewWidget* v = Open("SCAN1.CCSF");
    ASSERT_NE(v, nullptr);
    auto* view = dynamic_cast<views::SweepView*>(&v->View());
    ASSERT_NE(view, nullptr);
    // The sweep view opens showing its table, not its graph.
    EXPECT_FALSE(view->GraphMode());
    QImage table = Shot(v);
    DialogPlayer<gui::SweepPropDialog> player([](gui::SweepPropDialog& d) {
        d.UnitsGroup()->button(1024)->click();  // dBuV
        // No accept here: the Graph button is expected to close the dialog itself.
        d.ViewGroup()->button(1020)->click();   // "Graph" closes the dialog
    });
    RightClick(v);
    ASSERT_TRUE(player.Done());
    EXPECT_EQ(player.Title(), "Properties");
    EXPECT_TRUE(view->GraphMode());
    EXPECT_NE(table, Shot(v));
}

TEST_F(GraphViewsTest, CopyPutsABitmapAndSvgOnTheClipboard) {
    gui::ViewWidget* v = Open("SPEC1.SPC");
    ASSERT_NE(v, nullptr);
    // The clipboard is cleared first so that whatever is found came from Copy.
    QApplication::clipboard()->clear();
    frame_->OnCommand(shell::kIdEditCopy);
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    ASSERT_NE(mime, nullptr);
    EXPECT_FALSE(QApplication::clipboard()->image().isNull());
    // Besides the bitmap, Copy must offer an SVG holding the drawing's text.
    ASSERT_TRUE(mime->hasFormat("image/svg+xml"));
    QByteArray svg = mime->data("image/svg+xml");
    EXPECT_TRUE(svg.contains("<svg"));
    EXPECT_TRUE(svg.contains("CURSOR POSITION"));  // texts stay text
}

}  // namespace
