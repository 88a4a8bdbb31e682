// Drawing the graph views: a 2048-point cable spectrum and a 500-channel scan, on the recording
// canvas (the drawing logic alone) and into a 1200-pixel image (what the screen, the clipboard
// and the command line pay).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "platform/recording_canvas.h"
#include "test_util.h"
#include "viewer/views/ca_spectrum_view.h"
#include "viewer/views/sweep_view.h"

#if __has_include("gui/render/view_render.h") && __has_include(<QImage>)
#include <QBuffer>
#include <QGuiApplication>
#include <QImageWriter>

#include "gui/render/view_render.h"
#include "viewer/shell/tbl_file_view.h"
// Defined only when both the render header and QImage are available. It gates the image benchmarks
// and the Qt application in main.
#define LUMA_BENCH_IMAGES 1
#endif

namespace {

// Builds a spectrum table with three Level columns and values written in tenths. Rows alternate in
// blocks of 8 between low and high levels: i = 0 gives -15.0, -15.5, -13.8; i = 9 gives 5.9, 5.4,
// 7.1.
std::string SpectrumText(int rows) {
    std::string s =
        "Table\t3\r\nStart Freq\t5400\r\nStop Freq\t86000\r\nScreen Mode\t1\r\nUnits\tdBmV\r\nFloor\t-200\r\n"
        "Ceiling\t300\r\nOffset\t0\r\nReference Flag\t1\r\nPeak Hold Flag\t1\r\nVertical Mark\t1\r\n"
        "Marker 1 Freq\t6100\r\nMarker 2 "
        "Freq\t55500\r\nColumn\tType\tLength\tPlaces\r\nLevel\tLevel\t2\t1\r\n"
        "Ref Lvl\tLevel\t2\t1\r\nPeakLvl\tLevel\t2\t1\r\n\r\nLevel\tRef Lvl\tPeakLvl\r\n";
    char buf[64];
    for (int i = 0; i < rows; ++i) {
        // (i / 8) % 2 is 0 for rows 0–7, 1 for rows 8–15, and so on.
        int v = (i / 8) % 2 ? 50 + i % 37 : -150 + i % 23;
        // The % operator keeps the dividend's sign, so std::abs keeps the minus sign only on the
        // integer part. For example, -155 becomes "-15.5".
        std::snprintf(buf, sizeof buf, "%d.%d\t%d.%d\t%d.%d\r\n", v / 10, std::abs(v % 10), (v - 5) / 10,
                      std::abs((v - 5) % 10), (v + 12) / 10, std::abs((v + 12) % 10));
        s += buf;
    }
    return s;
}

// Builds a six-column scan whose two Enum columns are written as labels. For example, i = 0 gives
// Chan 2, Freq 54.00, Level -5.0, "Analog", "FAIL"; FavTilt is 2 only on rows 10 and 400.
std::string ScanText(int rows) {
    std::string s =
        "Table\t3\r\nUnits\tdBmV\r\nColumn\tType\tLength\tPlaces\r\nChan\tUint\t2\t0\r\nFreq\tUint\t4\t2\r\n"
        "Level\tLevel\t2\t1\r\nCh "
        "Type\tEnum\t1\t2\t0=Analog,1=Digital,\r\nP/F\tEnum\t1\t3\t0=FAIL,1=PASS,2=n/a,\r\n"
        "FavTilt\tUint\t1\t0\r\n\r\nChan\tFreq\tLevel\tCh Type\tP/F\tFavTilt\r\n";
    char buf[96];
    for (int i = 0; i < rows; ++i) {
        std::snprintf(buf, sizeof buf, "%d\t%d.00\t%d.%d\t%s\t%s\t%d\r\n", i + 2, 54 + 2 * i, i % 15 - 5,
                      i % 10, i % 3 ? "Digital" : "Analog", i % 11 ? "PASS" : "FAIL",
                      i == 10 || i == 400 ? 2 : 0);
        s += buf;
    }
    return s;
}

// The members are declared so that the file is written and opened before the view is built on the
// opened doc. On destruction the view goes first, before the doc it refers to. Any error from
// ApplyOption is ignored.
template <typename View>
struct Opened {
    testutil::TempDir dir;
    table::TblFileDoc doc;
    std::unique_ptr<View> view;
    Opened(const std::string& name, const std::string& text, const char* mode) {
        testutil::WriteFile(dir.File(name), text);
        doc.OnOpenDocument(dir.File(name));
        view = std::make_unique<View>(doc, shell::ViewContext{nullptr, nullptr, dir.Path()});
        std::string error;
        view->ApplyOption("mode", mode, &error);
    }
};

void BM_SpectrumRecording(benchmark::State& state) {
    Opened<views::CaSpectrumView> o("s.cspc", SpectrumText(2048), "reference");
    for (auto _ : state) {
        // A fresh canvas each iteration keeps the recorded calls of earlier draws from piling up.
        platform::RecordingCanvas dc;
        o.view->OnDraw(dc);
        benchmark::DoNotOptimize(dc.Calls().size());
    }
}
BENCHMARK(BM_SpectrumRecording)->Unit(benchmark::kMillisecond);

void BM_ScanRecording(benchmark::State& state) {
    Opened<views::SweepView> o("s.ccsf", ScanText(500), "graph");
    for (auto _ : state) {
        platform::RecordingCanvas dc;
        o.view->OnDraw(dc);
        benchmark::DoNotOptimize(dc.Calls().size());
    }
}
BENCHMARK(BM_ScanRecording)->Unit(benchmark::kMillisecond);

#ifdef LUMA_BENCH_IMAGES
void BM_SpectrumImage(benchmark::State& state) {
    Opened<views::CaSpectrumView> o("s.cspc", SpectrumText(2048), "reference");
    // Each iteration renders the view into a 1200-pixel-wide image. Its width is kept so the
    // rendering is not optimised away.
    for (auto _ : state) benchmark::DoNotOptimize(gui::RenderViewImage(*o.view, 1200).width());
}
BENCHMARK(BM_SpectrumImage)->Unit(benchmark::kMillisecond);

void BM_ScanImage(benchmark::State& state) {
    Opened<views::SweepView> o("s.ccsf", ScanText(500), "graph");
    for (auto _ : state) benchmark::DoNotOptimize(gui::RenderViewImage(*o.view, 1200).width());
}
BENCHMARK(BM_ScanImage)->Unit(benchmark::kMillisecond);

// The picture of a 2048-row table (the table view, 1200 pixels wide, about 31000 high) encoded as
// PNG: as Qt writes it by default (argument -1) and as `render` writes it (zlib level 1, grey levels
// for a picture without colour).
void BM_TablePicturePng(benchmark::State& state) {
    // A four-column table of 2048 rows. For example, i = 0 gives Chan 1, Freq 54.00, Level -10.0,
    // MER 30.0.
    std::string text =
        "Table\t3\r\nModel\tVM-9\r\nColumn\tType\tLength\tPlaces\r\nChan\tUint\t2\t0\r\n"
        "Freq\tUint\t4\t2\r\nLevel\tLevel\t2\t1\r\nMER\tInt\t2\t1\r\n\r\nChan\tFreq\tLevel\tMER\r\n";
    char buf[96];
    for (int i = 0; i < 2048; ++i) {
        std::snprintf(buf, sizeof buf, "%d\t%d.%02d\t%d.%d\t%d.%d\r\n", i + 1, 54 + i, i % 100, i % 40 - 10,
                      i % 10, 30 + i % 9, i % 7);
        text += buf;
    }
    testutil::TempDir dir;
    testutil::WriteFile(dir.File("t.csv"), text);
    table::TblFileDoc doc;
    doc.OnOpenDocument(dir.File("t.csv"));
    shell::TblFileView view(doc, shell::ViewContext{nullptr, nullptr, dir.Path()});
    // Runs the view's initial update before the picture is rendered.
    view.OnInitialUpdate();
    // The picture is rendered once outside the loop, so only the PNG encoding is timed.
    const QImage img = gui::RenderViewImage(view, 1200);
    // The benchmark argument: -1 selects Qt's default writer, and any other value selects
    // EncodePng.
    const int level = static_cast<int>(state.range(0));
    for (auto _ : state) {
        QByteArray png;
        if (level < 0) {
            QBuffer b(&png);
            b.open(QIODevice::WriteOnly);
            QImageWriter(&b, "png").write(img);
        } else {
            gui::EncodePng(img, &png);
        }
        // Overwritten each iteration, so the counter reports the size of the last encoding.
        state.counters["bytes"] = static_cast<double>(png.size());
    }
    state.counters["height_px"] = img.height();
}
BENCHMARK(BM_TablePicturePng)->Arg(-1)->Arg(gui::kPngLevel)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

// A custom main replaces BENCHMARK_MAIN so the QGuiApplication can be created first. Qt sees argc
// and argv before benchmark::Initialize parses them.
int main(int argc, char** argv) {
#ifdef LUMA_BENCH_IMAGES
    // Fonts need a GUI application; offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
#endif
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
