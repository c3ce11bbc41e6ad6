#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include "logging/log.h"

int main(int argc, char** argv) {
    // Benchmarks measure the production paths with logging at its default level.
    vlog::configure(false, ".");
    // Qt Network (the firmware download) runs only under an application object.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
