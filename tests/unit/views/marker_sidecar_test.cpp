// The user's markers beside a measurement file: written whole through a temporary file, read
// back onto the measured points, and a damaged sidecar never keeps the file from opening.
#include "viewer/views/marker_sidecar.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "sync_recorder.h"
#include "test_util.h"

namespace {

using views::GraphZoom;
using views::MarkerGraph;

// Points 100..110 MHz, one apart.
views::CGraphSeries Points(double offset = 0) {
    // Each point i lies at x = 100 + i and y = -50 + i + offset, so with offset 5 the point at 104
    // MHz has level -50 + 4 + 5 = -41.
    views::CGraphSeries s;
    for (int i = 0; i <= 10; ++i) s.AddPoint(100 + i, -50 + i + offset);
    return s;
}

// Collects the markers' x positions in the order Markers() returns them.
std::vector<double> Xs(const GraphZoom& z) {
    std::vector<double> out;
    for (const views::MarkerRow& r : z.Markers()) out.push_back(r.x);
    return out;
}

// Each test gets its own temporary folder; the sidecar's name is the measurement file's name with
// ".markers" added.
class MarkerSidecar : public ::testing::Test {
protected:
    std::string File() const { return dir_.File("DROP1.CBL"); }
    std::string Sidecar() const { return dir_.File("DROP1.CBL.markers"); }
    testutil::TempDir dir_;
};

TEST_F(MarkerSidecar, WrittenThroughATemporaryFileAndReadBackOnThePoints) {
    const views::CGraphSeries a = Points(), b = Points(5);
    GraphZoom band1, band2, band3;
    band1.SetData(&a);
    band2.SetData(&b);
    // Markers land on the nearest measured point: 103.2 becomes 103 and 109.9 becomes 110, and
    // those snapped values are what the sidecar records.
    band1.AddMarker(103.2);
    band1.AddMarker(109.9);
    band2.AddMarker(101);
    band2.AddMarker(104);
    band2.Select(1);
    // Only the marker at 104 is left in band2, and its number 2 is written into its key.
    band2.DeleteSelected();  // marker 2 stays number 2
    testutil::WriteFile(File(), "meter file");
    {
        // The recorder lists the file-system syncs made while it is alive, so the order of the
        // write steps can be checked.
        testutil::SyncRecorder sync;
        std::string error;
        ASSERT_TRUE(views::SaveMarkerSidecar(
            File(), {{"band1.", &band1}, {"band2.", &band2}, {"band3.", &band3}}, &error))
            << error;
        // The temporary file is synced first, then renamed over the sidecar name, then the folder
        // is synced; dir_.Path() ends in a separator, which the folder event leaves off.
        EXPECT_EQ(sync.Events(),
                  (std::vector<std::string>{"file TEMP", "rename TEMP -> DROP1.CBL.markers",
                                            "folder " + dir_.Path().substr(0, dir_.Path().size() - 1)}));
    }
    // Each line is prefix, "marker", number, "=" and the frequency with six decimals; band3 has no
    // markers and writes no line.
    EXPECT_EQ(testutil::ReadFile(Sidecar()),
              "band1.marker1=103.000000\nband1.marker2=110.000000\nband2.marker2=104.000000\n");
    // Saving markers leaves the measurement file itself as it was.
    EXPECT_EQ(testutil::ReadFile(File()), "meter file");

    // Read before the view has drawn (no data yet): the markers wait for their points.
    GraphZoom again1, again2, again3;
    // An empty string means no note for the user; with no data set, the markers read are held
    // until SetData.
    EXPECT_EQ(
        views::LoadMarkerSidecar(File(), {{"band1.", &again1}, {"band2.", &again2}, {"band3.", &again3}}),
        "");
    EXPECT_TRUE(again1.Markers().empty());
    again1.SetData(&a);
    again2.SetData(&b);
    EXPECT_EQ(Xs(again1), (std::vector<double>{103, 110}));
    ASSERT_EQ(again2.Markers().size(), 1u);
    EXPECT_EQ(again2.Markers()[0].number, 2);
    EXPECT_DOUBLE_EQ(again2.Markers()[0].y, -41);  // 104 MHz: -50 + 4 + 5
    EXPECT_TRUE(again3.Markers().empty());
    // A new marker takes the free number 1.
    EXPECT_EQ(again2.AddMarker(100), 1);

    // The last marker removed: no sidecar is left behind.
    GraphZoom none;
    // Saving an empty set removes the sidecar; a null error pointer is accepted.
    ASSERT_TRUE(views::SaveMarkerSidecar(File(), {{"", &none}}, nullptr));
    EXPECT_FALSE(std::filesystem::exists(Sidecar()));
    // Saving an empty set again, when no sidecar exists, still reports success.
    EXPECT_TRUE(views::SaveMarkerSidecar(File(), {{"", &none}}, nullptr));
}

// A byte-order mark, comment lines, blank lines, CRLF endings and spaces around "=" are tolerated;
// unknown keys and other prefixes are skipped; 105.4 snaps to 105 and 99 to the first point, 100.
TEST_F(MarkerSidecar, ReadLenientlyWhereAnEditorOrALaterProgramTouchedIt) {
    const views::CGraphSeries s = Points();
    GraphZoom z;
    z.SetData(&s);
    testutil::WriteFile(
        Sidecar(),
        "\xEF\xBB\xBF# kept by hand\r\n\r\n  marker3 = 105.4 \r\ncolour=red\r\nband2.marker1=101\r\n"
        "marker1=99\r\n");
    EXPECT_EQ(views::LoadMarkerSidecar(File(), {{"", &z}}), "");
    // Before the first point the marker sits on it.
    EXPECT_EQ(Xs(z), (std::vector<double>{100, 105}));
    EXPECT_EQ(z.Selected(), 0);
}

TEST_F(MarkerSidecar, DamagedLinesAreLeftOutWithANote) {
    struct Case {
        std::string text;
        std::vector<double> kept;
        const char* note;  // "" for none
    };
    const std::string path = Sidecar();
    const Case cases[] = {
        {"marker1=104\nmarker2\n", {104}, "Some markers kept in %s were left out (line 2: no \"=\")."},
        {"marker1=abc\nmarker2=107.0\nmarker5=101\nmarker3=1e999\nmarker4=nan\n",
         {107},
         "Some markers kept in %s were left out (line 1: \"abc\" is no frequency; line 3: there is no "
         "marker \"5\"; line 4: \"1e999\" is no frequency; and 1 more lines)."},
        {std::string("marker1=102\0\nmarker2=103\n", 25),
         {103},
         "Some markers kept in %s were left out (line 1: \"102?\" is no frequency)."},
        {"\x01\x02\xff\xfe", {}, "Some markers kept in %s were left out (line 1: no \"=\")."},
        {"", {}, ""},
    };
    for (const Case& c : cases) {
        // Prints the case's text so that a failure names the input.
        SCOPED_TRACE(testing::PrintToString(c.text));
        testutil::WriteFile(path, c.text);
        const views::CGraphSeries s = Points();
        GraphZoom z;
        z.SetData(&s);
        std::string want = c.note;
        // The note names the sidecar's full path where the case has "%s".
        if (auto at = want.find("%s"); at != std::string::npos) want.replace(at, 2, path);
        EXPECT_EQ(views::LoadMarkerSidecar(File(), {{"", &z}}), want);
        EXPECT_EQ(Xs(z), c.kept);
    }

    // Far too large to be ours: not read at all.
    testutil::WriteFile(path, std::string(100000, '#'));
    GraphZoom z;
    // A file this size is refused whole, with its own note rather than one per line.
    EXPECT_EQ(views::LoadMarkerSidecar(File(), {{"", &z}}),
              "The markers kept in " + path + " were left out: it is too large to be a list of markers.");
    // No sidecar at all is the usual case and says nothing.
    std::filesystem::remove(path);
    EXPECT_EQ(views::LoadMarkerSidecar(File(), {{"", &z}}), "");
}

TEST_F(MarkerSidecar, AFolderThatRefusesTheWriteIsSaid) {
    // Permission bits do not stop root, so the refused write cannot be reproduced.
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into any folder";
    const views::CGraphSeries s = Points();
    GraphZoom z;
    z.SetData(&s);
    z.AddMarker(102);
    ::chmod(dir_.Path().c_str(), 0500);
    std::string error;
    // The folder is read and execute only, so no temporary file can be made in it.
    EXPECT_FALSE(views::SaveMarkerSidecar(File(), {{"", &z}}, &error));
    ::chmod(dir_.Path().c_str(), 0700);
    // The error ends with the system's text for the failed call.
    EXPECT_EQ(error, "the markers cannot be kept in " + Sidecar() + ": Permission denied");
    // A failed save leaves no sidecar behind.
    EXPECT_FALSE(std::filesystem::exists(Sidecar()));
}

}  // namespace
