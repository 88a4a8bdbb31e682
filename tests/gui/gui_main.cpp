// main() of the GUI tests: one QApplication on the offscreen platform for every test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "viewer/views/register_views.h"

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Uploads in the tests are recorded in an archive of their own, never in the user's.
    std::string data = std::filesystem::temp_directory_path() / ("luma-gui-data-" + std::to_string(getpid()));
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    QApplication app(argc, argv);
    views::RegisterViewerViews();
    ::testing::InitGoogleTest(&argc, argv);
    int rc = RUN_ALL_TESTS();
    std::error_code ec;
    std::filesystem::remove_all(data, ec);
    return rc;
}
