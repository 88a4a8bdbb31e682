// The dialog choices given by name (the command line's --mode, --range, ...).
#include <gtest/gtest.h>

#include "view_test_util.h"
#include "viewer/views/ca_spectrum_view.h"
#include "viewer/views/sweep_view.h"

namespace {

using namespace viewtest;

const char* kSpectrum =
    "Table\t3\r\nStart Freq\t5400\r\nStop Freq\t86000\r\nScreen "
    "Mode\t0\r\nUnits\tdBmV\r\nColumn\tType\tLength\t"
    "Places\r\nLevel\tLevel\t2\t1\r\n\r\nLevel\r\n1.0\r\n2.0\r\n";
// A spectrum whose header gives screen mode 0 and units dBmV, so the checks after the loop can
// only pass if the accepted options changed them.
const char* kScan =
    "Table\t3\r\nUnits\tdBmV\r\nColumn\tType\tLength\tPlaces\r\nChan\tUint\t2\t0\r\nFreq\tUint\t4\t2\r\n"
    "Level\tLevel\t2\t1\r\nCh Type\tUint\t1\t0\r\n\r\nChan\tFreq\tLevel\tCh Type\r\n3\t63.00\t1.0\t0\r\n"
    "2\t57.00\t2.0\t0\r\n";

// One option by name and value, with the exact message ApplyOption must give when it refuses the
// value.
struct Case {
    const char *name, *value;
    const char* error;  // nullptr: accepted
};

TEST(ViewOptions, SpectrumChoices) {
    const Case cases[] = {
        {"mode", "normalized", nullptr},
        {"mode", "graph",
         "the mode of a spectrum is table, standard, reference or normalized, not \"graph\""},
        {"range", "-60:20", nullptr},
        {"range", "20:-60", "a level range is LOW:HIGH with LOW below HIGH, not \"20:-60\""},
        {"range", "-60", "a level range is LOW:HIGH with LOW below HIGH, not \"-60\""},
        {"grid", "off", nullptr},
        {"markers", "yes", "--markers takes on or off, not \"yes\""},
        {"units", "dBuV", nullptr},
        {"units", "volts", "the units are dBm, dBmV or dBuV, not \"volts\""},
        {"sort", "freq", "this view has no choice \"sort\""},
    };
    ViewFixture f;
    auto o = f.Open<views::CaSpectrumView>("s.cspc", kSpectrum);
    for (const Case& c : cases) {
        std::string error;
        // Every case is applied to the same view in order, so the checks after the loop see the
        // combined effect of all the accepted cases.
        bool ok = o.view->ApplyOption(c.name, c.value, &error);
        EXPECT_EQ(ok, c.error == nullptr) << c.name << " " << c.value;
        EXPECT_EQ(error, c.error ? c.error : "") << c.name << " " << c.value;
    }
    EXPECT_EQ(o.view->ScreenMode(), 3);
    // The range given in dBmV follows the units given after it: +60 dB in dBuV.
    EXPECT_FLOAT_EQ(o.view->Floor(), 0);
    EXPECT_FLOAT_EQ(o.view->Ceiling(), 80);
    EXPECT_FALSE(o.view->GridOn());
    // The only markers case was refused, so markers keep the value the view opened with.
    EXPECT_TRUE(o.view->MarkersOn());
    EXPECT_EQ(o.doc->Table()->DisplayUnits(), table::LevelUnits::dBuV);
}

TEST(ViewOptions, ScanChoicesAndSortBeforeTheFirstDrawing) {
    const Case cases[] = {
        {"mode", "standard", "the mode of a channel scan is table or graph, not \"standard\""},
        {"sort", "chan", nullptr},
        {"sort", "level", "--sort takes freq or chan, not \"level\""},
        {"range", "-10:10", "this view has no choice \"range\""},
        {"mode", "graph", nullptr},
    };
    ViewFixture f;
    // The options are applied before OnDraw has ever run, and the sort must still take effect at
    // the first drawing.
    auto o = f.Open<views::SweepView>("s.ccsf", kScan);
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(o.view->ApplyOption(c.name, c.value, &error), c.error == nullptr) << c.name;
        EXPECT_EQ(error, c.error ? c.error : "") << c.name;
    }
    EXPECT_TRUE(o.view->GraphMode());
    std::string error;
    // Switching back to the table keeps the channel sort chosen earlier for the drawing below.
    ASSERT_TRUE(o.view->ApplyOption("mode", "table", &error));
    platform::RecordingCanvas dc;
    o.view->OnDraw(dc);
    EXPECT_EQ(o.doc->Table()->CellText(0, 0), "2");  // sorted by channel
}

}  // namespace
