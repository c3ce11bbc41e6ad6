#include <benchmark/benchmark.h>

#include "logging/log.h"

int main(int argc, char** argv) {
    // Benchmarks measure the production paths with logging at its default level.
    vlog::configure(false, ".");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
