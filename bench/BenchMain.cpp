// The benchmarks' entry point. The view-model workloads need a Qt application (offscreen).
#include "BenchCleanup.h"

#include <benchmark/benchmark.h>

#ifdef PURSLET_BENCH_WITH_UI
#include <QGuiApplication>
#endif

int main(int argc, char** argv) {
#ifdef PURSLET_BENCH_WITH_UI
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QGuiApplication application(qtArgc, argv);
#endif
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    purslet::bench::runCleanups();
    benchmark::Shutdown();
    return 0;
}
