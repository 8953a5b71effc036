// One frame of the update glow around a panel of the control centre's size
// (1240 by 494), as the 30-a-second timeline draws it: the turning contour
// and the three beam layers of the shipped design; and the still contour
// that reduced motion draws instead. A frame must stay well inside the
// timeline's 33 ms.

#include "Surface/updates/ProductUpdateGlow.hpp"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

namespace {

using tessory::app::ProductUpdateGlowItem;

struct Probe final : ProductUpdateGlowItem {
    using ProductUpdateGlowItem::painting;
};

QGuiApplication& application() {
    static int argc = 1;
    static char name[] = "glow-bench";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(argc, argv);
    return app;
}

void paintFrames(benchmark::State& state, bool reducedMotion) {
    application();
    Probe glow;
    glow.setSize(QSizeF(1240, 494));
    glow.setCornerRadius(28);
    glow.setReducedMotion(reducedMotion);
    QImage target(1240, 494, QImage::Format_ARGB32_Premultiplied);
    double seconds = 1000;
    for (auto _ : state) {
        glow.setFrozenTime(seconds += 1.0 / 30);
        const auto painting = glow.painting();
        target.fill(Qt::black);
        QPainter painter(&target);
        painting(painter);
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}

void BM_AnimatedFrame(benchmark::State& state) { paintFrames(state, false); }
void BM_StillContour(benchmark::State& state) { paintFrames(state, true); }

} // namespace

// Qt scales large images on its own threads: the process's CPU time counts them.
BENCHMARK(BM_AnimatedFrame)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_StillContour)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK_MAIN();
