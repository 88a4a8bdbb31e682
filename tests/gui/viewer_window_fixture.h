#pragma once
// The viewer's main window as it starts for a user: a fresh home folder with the program files
// installed, the settings read from it, and the window shown.
#include <gtest/gtest.h>

#include <QSize>
#include <memory>
#include <string>

#include "gui/viewer/graph_prop_dialogs.h"
#include "gui/viewer/main_frame.h"
#include "test_util.h"
#include "viewer/shell/viewer_settings.h"

namespace guitest {

class ViewerWindowTest : public ::testing::Test {
protected:
    void SetUp() override { OpenWindow(); }
    void TearDown() override { frame_.reset(); }

    // The size matters to the tests that point at places in a graph or take screenshots.
    void OpenWindow(QSize size = {1200, 900}) {
        gui::InstallPropertyDialogs();
        shell::InstallProgramFiles(home_.Path(), {std::string(LUMA_SOURCE_DIR) + "/resources"});
        ctx_.folders = {home_.Path(), home_.File("Lumatrace.ini")};
        ctx_.profile = platform::Profile(ctx_.folders.settingsFile);
        ctx_.settings = shell::ViewerSettings::Load(ctx_.profile, home_.Path());
        frame_ = std::make_unique<gui::MainFrame>(ctx_);
        frame_->resize(size);
        frame_->show();
    }

    testutil::TempDir home_;
    gui::ViewerContext ctx_;
    std::unique_ptr<gui::MainFrame> frame_;
};

}  // namespace guitest
