// Firmware update paths against real parts: a 1 MiB YMODEM transfer to quarn-sim's bootloader over
// a pseudo-terminal (the dialect pauses 5 ms before each of the 1024 blocks; everything beyond
// that is our own overhead), and a 16 MiB download from a loopback HTTP server (throughput and
// the peak memory the download adds, which must stay within twice the image).

#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <string>

#include "firmware/firmware_downloader.h"
#include "support/firmware_image.h"
#include "support/http_test_server.h"
#include "support/sim_process.h"
#include "ymodem_update/ymodem.h"

namespace {


class NoView : public TextView {
    void append(const DeviceEvent&) override {}
};

void BM_YmodemTransfer1MiBToSimulator(benchmark::State& state) {
    const std::string image = firmware_image(1024 * 1024);
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        SimProcess::Options options;
        options.wait_for = SimProcess::WaitFor::Bootloader;
        SimProcess sim({"--start-in-bootloader", "--restart-delay", "5"}, options);
        SerialPort port(sim.port(), 115200);
        NoView view;
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        if (!YmodemFromMemoryStable(image, "Quarn_MPP_V2.bin", port, view)) state.SkipWithError("transfer failed");
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        port.close();
        state.ResumeTiming();
    }
    const double mean = total / static_cast<double>(state.iterations());
    state.counters["transfer_s"] = mean;
    state.counters["beyond_pauses_s"] = mean - 1024 * ymodem::BLOCK_PAUSE_S;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * image.size()));
}
BENCHMARK(BM_YmodemTransfer1MiBToSimulator)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

long status_kib(const std::string& key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key + ":", 0) == 0) return std::stol(line.substr(key.size() + 1));
    return -1;
}

void BM_Download16MiBFromLoopback(benchmark::State& state) {
    const std::size_t size = 16 * 1024 * 1024;
    HttpTestServer server;
    server.route("/fw.bin", {.body = firmware_image(size)});
    long peak_extra_kib = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto downloader = std::make_unique<FirmwareDownloader>(true);
        downloader->firmware_url = server.url("/fw.bin");
        downloader->set_progress_callback([](int) {});
        std::ofstream("/proc/self/clear_refs") << "5";  // restart the peak-RSS count from here
        const long before = status_kib("VmRSS");
        state.ResumeTiming();
        if (!downloader->download_firmware(true, 1) || downloader->get_firmware_data()->size() != size)
            state.SkipWithError("download failed");
        state.PauseTiming();
        peak_extra_kib = std::max(peak_extra_kib, status_kib("VmHWM") - before);
        downloader.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
    state.counters["peak_extra_MiB"] = static_cast<double>(peak_extra_kib) / 1024.0;
    state.counters["image_MiB"] = 16;
}
BENCHMARK(BM_Download16MiBFromLoopback)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
