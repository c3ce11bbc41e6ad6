/*
 * Drives one streaming run. It starts the stream, polls the port, turns each parsed frame into a
 * calibrated sample timed by FrameStamper, and hands the samples to the sink batch by batch.
 * StreamGuard stops the stream on every exit unless tester_gone() marks the device as lost. The
 * loop ends on the deadline, a stop request or a sink refusal. It throws when the device is
 * unplugged or stays silent too long.
 */
#include "cli/sample_stream.h"

#include <fmt/format.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "cli/cli_error.h"
#include "cli/stop_request.h"
#include "cli/tester_link.h"
#include "controller/pimlo.h"
#include "vesk_gui/core/sample_ingest.h"
#include "vesk_gui/core/setting.h"

namespace {

using Clock = std::chrono::steady_clock;

// Pause between polls of the port when nothing has arrived: bounds how late a frame is stamped.
constexpr auto POLL_PAUSE = std::chrono::milliseconds(2);

}  // namespace

SampleStream::SampleStream(Pimlo& tester, const Setting& settings) : _tester(tester), _settings(settings) {}

// Five periods, never under 3 s: 20 ms gives 0.1 s, so 3 s applies, while 1000 ms gives 5 s.
double SampleStream::silence_limit_s(int period_ms) { return std::max(3.0, 5.0 * period_ms / 1000.0); }

void SampleStream::run(int period_ms, std::optional<double> duration_s, SampleSink& sink) {
    StreamGuard guard(_tester);
    try {
        _tester.quarn_start_protocol();
        _tester.request_message(period_ms);
    } catch (const SerialPortError& e) {
        guard.tester_gone();
        throw CliError(Exit::TesterLost, fmt::format("the tester was lost: {}", e.what()));
    }

    const auto start = Clock::now();
    const auto end = duration_s ? start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(*duration_s))
                                : Clock::time_point::max();
    const auto silence = std::chrono::duration<double>(silence_limit_s(period_ms));
    auto last_frame = start;
    FrameStamper stamper;
    std::vector<FrameReading> frames;

    while (!StopRequest::raised()) {
        const auto now = Clock::now();
        if (now >= end) break;

        std::optional<std::string> lost;
        try {
            _tester.read();
        } catch (const SerialDeviceGone& e) {
            lost = e.what();
        }
        const auto stamp = Clock::now();
        while (auto reading = _tester.parse_message()) frames.push_back(*reading);
        if (!frames.empty()) {
            last_frame = stamp;
            const std::vector<double> times = stamper.stamp(frames, period_ms / 1000.0);
            for (std::size_t i = 0; i < frames.size(); ++i) {
                const FrameReading& f = frames[i];
                const auto [voltage, current] = corrected_reading(_settings, f.vout, f.iout);
                if (!sink.add({times[i], voltage, current, f.state != 0, f.seq, f.missed_before})) return;
            }
            frames.clear();
            if (!sink.batch_done()) return;
        }
        // Checked only after the batch is handed over, so samples received before the unplug still
        // reach the sink.
        if (lost) {
            guard.tester_gone();
            throw CliError(Exit::TesterLost, fmt::format("the tester was lost: {}", *lost));
        }
        // Silence counts from the last read that brought frames, not from each poll.
        if (stamp - last_frame > silence)
            throw CliError(Exit::TesterLost, fmt::format("the tester sent no measurement for {:g} s", silence.count()));
        std::this_thread::sleep_for(POLL_PAUSE);
    }
}
