// Drawing the constellation and cable test views into a 1200-pixel image, as a repaint, a
// clipboard picture or `lumatrace-cli render` does: a 4096-symbol QAM256 constellation and a
// three-band cable test of 1000 points a band (the graphs built once, then only drawn; and built
// anew before every drawing, as after the options dialog).
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "gui/common/qt_canvas.h"
#include "platform/prompter.h"
#include "platform/recording_canvas.h"
#include "table/tbl_file_doc.h"
#include "test_util.h"
#include "viewer/views/cable_test_view.h"
#include "viewer/views/constel_view.h"

namespace {

// One row of two tab-separated integers, ended by CR LF like the header lines.
std::string Row2(int a, int b) {
    return std::to_string(a) + "\t" + std::to_string(b) + "\r\n";
}

// Deterministic noise, so every run draws the same picture.
unsigned g_seed = 777;
// Deterministic noise from a linear congruential step on a global seed, so the sequence runs on
// from one generated text into the next. It returns -amp..amp: for amp 250, bits 8 and up are
// taken modulo 501, then 250 is subtracted.
int Noise(int amp) {
    g_seed = g_seed * 1103515245u + 12345u;
    return static_cast<int>((g_seed >> 8) % static_cast<unsigned>(2 * amp + 1)) - amp;
}

std::string ConstellationText(int symbols) {
    std::string t =
        "Table\t3\r\nFormat\tQAM256\r\nColumn\tType\tLength\tPlaces\r\nI\tInt\t2\t0\r\nQ\tInt\t2\t0\r\n\r\nI"
        "\tQ\r\n";
    for (int i = 0; i < symbols; ++i)
        t += Row2(-16383 + 1024 + 2048 * (i % 16) + Noise(250),
                  -16383 + 1024 + 2048 * ((i / 16) % 16) + Noise(250));
    return t;
}

// The header describes three bands with their frequency limits, losses, humps and scores. Each
// band has a measured column and a REF column.
std::string CableText(int rows) {
    std::string t =
        "Table\t3\r\nUnits\tdBm\r\nStartFreq\t7000\r\nStopFreq\t42000\r\nBand2Used\t1\r\nBand2Start\t54000\r"
        "\n"
        "Band2Stop\t550000\r\nBand3Used\t1\r\nBand3Start\t550000\r\nBand3Stop\t1002000\r\nMinLoss\t1.2,3.4,6."
        "1\r\n"
        "MaxHump\t0.4,0.8,2.4\r\nScore\tPASS,PASS,FAIL\r\nFSK_Loss\t-21.0\r\nDC_Pass\tPASS\r\n"
        "Column\tType\tLength\tPlaces\r\n";
    // All six columns are declared as Level with length 2 and one decimal place, matching the
    // "%.1f" values written below.
    const char* cols[] = {"BAND1", "REF1", "BAND2", "REF2", "BAND3", "REF3"};
    for (const char* c : cols) t += std::string(c) + "\tLevel\t2\t1\r\n";
    t += "\r\nBAND1\tREF1\tBAND2\tREF2\tBAND3\tREF3\r\n";
    char line[128];
    for (int i = 0; i < rows; ++i) {
        // x climbs from 0 to just under 1 across the rows, so every band's level slopes downward
        // with a little noise added.
        const double x = static_cast<double>(i) / rows;
        std::snprintf(line, sizeof line, "%.1f\t%.1f\t%.1f\t%.1f\t%.1f\t%.1f\r\n",
                      -11.2 - x + Noise(2) / 10.0, -10 - 0.5 * x, -15.4 - 3 * x + Noise(3) / 10.0,
                      -12 - 2 * x, -21.1 - 6 * x + Noise(4) / 10.0, -15 - 3 * x);
        t += line;
    }
    return t;
}

// Member order matters. The temporary folder, prompter and document exist before the constructor
// body writes and opens the file, and the document takes the prompter's address. The view is
// destroyed first, before the document it was built on.
template <class View>
struct Opened {
    explicit Opened(const std::string& name, const std::string& text) {
        testutil::WriteFile(dir.File(name), text);
        doc.OnOpenDocument(dir.File(name));
        // OnInitialUpdate runs once here, so the timed loops measure drawing and not the opening.
        view = std::make_unique<View>(doc, shell::ViewContext{&prompter, nullptr, dir.Path()});
        view->OnInitialUpdate();
    }
    testutil::TempDir dir;
    platform::ScriptedPrompter prompter;
    table::TblFileDoc doc{&prompter};
    std::unique_ptr<View> view;
};

void DrawInto(shell::DocView& view, QImage& img) {
    img.fill(Qt::white);
    QPainter p(&img);
    // The canvas covers the whole image.
    gui::QtCanvas c(p, {0, 0, img.width(), img.height()}, false);
    view.OnDraw(c);
}

void BM_ConstellationImage(benchmark::State& state) {
    Opened<views::ConstelView> o("q.ccon", ConstellationText(4096));
    QImage img(1200, 900, QImage::Format_RGB32);
    for (auto _ : state) {
        DrawInto(*o.view, img);
        benchmark::DoNotOptimize(img.constBits());
    }
}
BENCHMARK(BM_ConstellationImage)->Unit(benchmark::kMillisecond);

// A new recording canvas each round measures the drawing calls without any pixels. Keeping the
// call count prevents the work from being optimised away.
void BM_ConstellationRecording(benchmark::State& state) {
    Opened<views::ConstelView> o("q.ccon", ConstellationText(4096));
    for (auto _ : state) {
        platform::RecordingCanvas c;
        o.view->OnDraw(c);
        benchmark::DoNotOptimize(c.Calls().size());
    }
}
BENCHMARK(BM_ConstellationRecording)->Unit(benchmark::kMillisecond);

void BM_CableTestImage(benchmark::State& state) {
    Opened<views::CableTestView> o("t.cbl", CableText(1000));
    QImage img(1200, 900, QImage::Format_RGB32);
    // With an argument of 0 the graphs are built once and reused. With 1 they are built again
    // before every drawing.
    const bool rebuild = state.range(0) != 0;
    for (auto _ : state) {
        // Setting the grid again clears the built graphs, as closing the options dialog does.
        if (rebuild) o.view->ApplyOption("grid", "on", nullptr);
        DrawInto(*o.view, img);
        benchmark::DoNotOptimize(img.constBits());
    }
}
BENCHMARK(BM_CableTestImage)->Arg(0)->Arg(1)->ArgName("rebuild")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Qt gets its own argument list holding only a program name, so it never sees the benchmark
    // flags. benchmark::Initialize then reads the real argc and argv.
    int qargc = 1;
    char arg0[] = "bench";
    char* qargv[] = {arg0, nullptr};
    QGuiApplication app(qargc, qargv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
