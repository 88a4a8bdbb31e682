// The satellite report of 500 transponders (20 satellites of 25): its blocks and pages, its drawing
// on the recording canvas (the layout work alone) and, in the Qt build, into a 1200-pixel image;
// and the PDF of a report of 5000 transponders on one satellite (119 pages).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "platform/recording_canvas.h"
#include "viewer/satellite/report_draw.h"

#ifdef LUMA_HAVE_RENDER
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include "gui/common/qt_canvas.h"
#include "gui/render/view_render.h"
#include "test_util.h"
#include "viewer/satellite/report_view.h"
#endif

namespace {

// A text export of `count` transponders, `per` to a satellite.
std::string ExportText(int count, int per) {
    std::string s = "Format\t2.4\nMeter\tVM-9\nTechnician\tJ. Avery\n\n";
    for (int c = 0; c < satellite::kValueCount; ++c) s += "H\t";
    s += "\n";
    char buf[400];
    for (int i = 0; i < count; ++i) {
        std::snprintf(
            buf, sizeof buf,
            "%d.0\t%d\t%d.000\t-4%d.5\t1%d.1\t%d\t8.0\t9.0\tLOCK\t%s\tID\t1474.000\t0.100\tDvbS2\t3/4\t"
            "27500\t18.0\t250\t50\tGood\t0\t%d\t40.5\t%d\t3.2\n",
            1 + i / per, i % per + 1, 11000 + 37 * (i % 25), i % 10, i % 9, 60 + i % 30, i % 2 ? "V" : "H",
            i % per + 1, i % 16);
        s += buf;
    }
    return s;
}

// Read once from a text export built here.
const satellite::CSatData& Document() {
    static satellite::CSatData doc;
    static const bool loaded = [] {
        doc.SetKind(0);
        return doc.ReadExport(ExportText(500, 25));
    }();
    (void)loaded;
    return doc;
}

void BM_BlocksAndPages(benchmark::State& state) {
    const satellite::CSatData& doc = Document();
    for (auto _ : state) {
        auto blocks = satellite::BuildReportBlocks(doc, satellite::ReportSettings{}, false);
        auto pages = satellite::PaginateReport(blocks);
        benchmark::DoNotOptimize(pages.data());
    }
}
BENCHMARK(BM_BlocksAndPages)->Unit(benchmark::kMillisecond);

void BM_DrawRecording(benchmark::State& state) {
    const satellite::CSatData& doc = Document();
    for (auto _ : state) {
        platform::RecordingCanvas dc;
        satellite::ReportDrawState st;
        satellite::DrawReport(dc, doc, satellite::ReportSettings{}, st);
        benchmark::DoNotOptimize(st.contentHeight);
    }
}
BENCHMARK(BM_DrawRecording)->Unit(benchmark::kMillisecond);

#ifdef LUMA_HAVE_RENDER
// The height of the whole report, from a drawing on the recording canvas.
int ReportHeight(const satellite::CSatData& doc) {
    satellite::ReportDrawState probe;
    platform::RecordingCanvas dc;
    satellite::DrawReport(dc, doc, satellite::ReportSettings{}, probe);
    return probe.contentHeight;
}

void BM_DrawImage1200(benchmark::State& state) {
    const satellite::CSatData& doc = Document();
    const int height = ReportHeight(doc);
    QImage img(1200, height + 100, QImage::Format_RGB32);
    for (auto _ : state) {
        img.fill(Qt::white);
        QPainter p(&img);
        gui::QtCanvas c(p, {0, 0, img.width(), img.height()}, false);
        satellite::ReportDrawState st;
        satellite::DrawReport(c, doc, satellite::ReportSettings{}, st);
        benchmark::DoNotOptimize(st.contentHeight);
    }
    state.counters["height_px"] = height;
}
BENCHMARK(BM_DrawImage1200)->Unit(benchmark::kMillisecond);

// The floor under the figure above: clearing a picture of the report's size, nothing drawn.
void BM_ClearImage1200(benchmark::State& state) {
    QImage img(1200, ReportHeight(Document()) + 100, QImage::Format_RGB32);
    for (auto _ : state) {
        img.fill(Qt::white);
        benchmark::DoNotOptimize(img.bits());
    }
}
BENCHMARK(BM_ClearImage1200)->Unit(benchmark::kMillisecond);

// One repaint of a 1200 x 800 window scrolled to the middle of the report.
void BM_RepaintWindow(benchmark::State& state) {
    const satellite::CSatData& doc = Document();
    satellite::ReportSettings settings;
    shell::ViewContext ctx;
    satellite::CBrenmoorView view(doc, settings, ctx);
    QImage img(1200, 800, QImage::Format_RGB32);
    for (auto _ : state) {
        img.fill(Qt::white);
        QPainter p(&img);
        p.translate(0, -6000);
        gui::QtCanvas c(p, {0, 6000, 1200, 6800}, false);
        view.OnDraw(c);
        benchmark::DoNotOptimize(view.ContentHeight());
    }
}
BENCHMARK(BM_RepaintWindow)->Unit(benchmark::kMillisecond);

// Every printed page of 5000 transponders into an A4 PDF, as File > Export as PDF and `render`.
void BM_Report5000Pdf(benchmark::State& state) {
    satellite::CSatData doc;
    doc.SetKind(0);
    doc.ReadExport(ExportText(5000, 5000));
    satellite::ReportSettings settings;
    shell::ViewContext ctx;
    satellite::CBrenmoorView view(doc, settings, ctx);
    testutil::TempDir dir;
    const QString path = QString::fromStdString(dir.File("r.pdf"));
    int pages = 0;
    for (auto _ : state) {
        std::string error;
        gui::ExportViewPdf(view, path, &error, &pages);
    }
    state.counters["pages"] = pages;
}
BENCHMARK(BM_Report5000Pdf)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

int main(int argc, char** argv) {
#ifdef LUMA_HAVE_RENDER
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
#endif
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
