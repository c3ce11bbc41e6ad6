// Speed of the device link's hot paths: frame decoding (the tester can send about 21 000 frames
// per second at 5.12 Mbaud) and the idle poll the acquisition timer runs on the GUI thread.

#include <benchmark/benchmark.h>

#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "controller/pimlo.h"
#include "controller/quarn_protocol.h"

namespace {

const Bytes MEASUREMENT_FRAME("\xEE\x11\x00\x05\x00\x01\x00\x7C\x15\x88\x13\xB0\x04\x01\x00\x23\x00\x80\x00\xFE\x88\x13\x00\x00",
                              24);

void BM_DecodeMeasurementFrame(benchmark::State& state) {
    QuarnProtocol codec;
    for (auto _ : state) {
        codec.process_received_data(MEASUREMENT_FRAME);
        benchmark::DoNotOptimize(codec.vout_data);
    }
    if (codec.vout_data != 5000) state.SkipWithError("frame not decoded");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodeMeasurementFrame);

// Several frames per read, split across reads at an odd offset: the reassembly path.
void BM_DecodeSplitFrameStream(benchmark::State& state) {
    Bytes stream;
    for (int i = 0; i < 16; ++i) stream += MEASUREMENT_FRAME;
    const std::string_view view(stream);
    QuarnProtocol codec;
    for (auto _ : state) {
        codec.process_received_data(view.substr(0, 101));
        codec.process_received_data(view.substr(101));
    }
    state.SetItemsProcessed(state.iterations() * 16);
}
BENCHMARK(BM_DecodeSplitFrameStream);

void BM_ControllerPollIdle(benchmark::State& state) {
    int master = -1, slave = -1;
    char name[256] = {};
    termios raw{};
    cfmakeraw(&raw);
    if (openpty(&master, &slave, name, &raw, nullptr) != 0) {
        state.SkipWithError("openpty failed");
        return;
    }
    {
        Pimlo pimlo(std::string(name), 921600, true);
        // Establish the stream, then poll with nothing waiting, as between two frames.
        (void)!::write(master, MEASUREMENT_FRAME.data(), MEASUREMENT_FRAME.size());
        for (int i = 0; i < 100 && !pimlo.codec()->_data_update_logged; ++i) {
            pimlo.read();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        for (auto _ : state) {
            benchmark::DoNotOptimize(pimlo.read());
            benchmark::DoNotOptimize(pimlo.parse_message());
        }
        pimlo.close();
    }
    ::close(master);
    ::close(slave);
}
BENCHMARK(BM_ControllerPollIdle);

}  // namespace
