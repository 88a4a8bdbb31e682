// Repainting a zoomable graph into a 1600-pixel window: after one wheel step on a 2048-point
// spectrum, and a 100 000-point series that the drawing thins to each pixel column's lowest and
// highest point.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <cstdlib>

#include "gui/common/qt_canvas.h"
#include "viewer/views/graph.h"
#include "viewer/views/graph_range.h"
#include "viewer/views/graph_zoom.h"

namespace {

// The graph keeps pointers to series and zoom, taken in the constructor. Declaring graph last
// makes it destroyed first, before the objects it points to.
struct Scene {
    views::CGraphSeries series;
    views::GraphZoom zoom;
    views::CGraph graph;

    explicit Scene(int points) {
        for (int i = 0; i < points; ++i) {
            // x runs evenly from 950 to 2150, which is why points must be at least 2 to avoid
            // dividing by zero. For 2048 points the step is 1200 / 2047, about 0.586.
            const double x = 950 + 1200.0 * i / (points - 1);
            // A slow sine of ±30 dB around -70, plus a jitter of 0 to 12 from (i * 7919) % 13.
            series.AddPoint(x, -70 + 30 * std::sin(i * 0.01) + (i * 7919 % 13));
        }
        series.SetFilled();
        graph.AddSeries(&series);
        graph.SetXAxis(std::make_unique<views::GraphAxis>(950, 2150, views::FrequencyStep(950, 2150), 2,
                                                          "Frequency (MHz)", false));
        graph.SetYAxis(std::make_unique<views::GraphAxis>(-80, -20, 10, 1, "Power (dBm)", false));
        zoom.SetData(&series);
        zoom.AddMarker(1200);
        zoom.AddMarker(1700);
        graph.SetZoom(&zoom);
    }
};

// The image is cleared before each paint, so every frame starts from white and not from the
// previous picture.
void Repaint(views::CGraph& graph, QImage& img) {
    img.fill(Qt::white);
    QPainter p(&img);
    gui::QtCanvas c(p, {0, 0, img.width(), img.height()}, false);
    graph.Draw(c, img.width(), img.height());
}

void BM_WheelStepRepaint2048(benchmark::State& state) {
    Scene s(2048);
    QImage img(1600, 900, QImage::Format_RGB32);
    bool in = true;
    for (auto _ : state) {
        // Alternating in and out keeps every step the same size.
        s.zoom.ZoomAbout(1400, in ? 0.8 : 1.25);
        in = !in;
        Repaint(s.graph, img);
    }
}
BENCHMARK(BM_WheelStepRepaint2048)->Unit(benchmark::kMillisecond);

void BM_Repaint100k(benchmark::State& state) {
    Scene s(100000);
    QImage img(1600, 900, QImage::Format_RGB32);
    // An argument of 1 zooms once to 1300..1500 before timing. An argument of 0 draws the full
    // span.
    if (state.range(0)) s.zoom.ZoomTo(1300, 1500);
    for (auto _ : state) Repaint(s.graph, img);
}
BENCHMARK(BM_Repaint100k)->Arg(0)->Arg(1)->ArgName("zoomed")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The final 0 leaves a platform the caller already set in place. Otherwise drawing runs
    // without a display.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
