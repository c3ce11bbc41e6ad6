// The Qi analyzer under a packet stream: 1000 packets a second for 60 s into the shown window, as the
// acquisition poll delivers them (two every 2 ms, more after a late poll), each as the codec hands
// it over: its log line and its captured packet for the decoded table and statistics. Reports the longest
// event-loop stall, the longest gap between two polls beyond their period, twice: as wall time, and
// as the CPU time the GUI thread spent in the gap (on a loaded machine the wall time includes the
// waits for a core; the CPU time is the application's own share), and the memory the log takes per
// 100 000 lines.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <fmt/format.h>

#include "controller/quarn_protocol.h"
#include "vesk_gui/core/realtime_data.h"
#include "vesk_gui/core/device_session.h"
#include "vesk_gui/windows/qi_log_window.h"

namespace {

QApplication& application() {
    static int argc = 1;
    static char name[] = "quarn-bench";
    static char* argv[] = {name, nullptr};
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication app(argc, argv);
    return app;
}

// A packet line as the codec makes it: time stamp, arrow, a few hexadecimal bytes.
std::string packet_line(long long n) {
    return fmt::format("{}{}{:02X} {:02X} {:02X} {:02X} {:02X} ", packet_timestamp(), n % 2 ? "-> " : "<- ", n % 256,
                       (n / 7) % 256, (n / 13) % 256, (n / 17) % 256, (n / 19) % 256);
}

// The same packet for the decoder.
qi::CapturedPacket captured_packet(long long n) {
    return {n % 2 ? qi::Direction::Ask : qi::Direction::Fsk, monotonic_seconds(), 0,
            {static_cast<std::uint8_t>(n % 256), static_cast<std::uint8_t>((n / 7) % 256),
             static_cast<std::uint8_t>((n / 13) % 256), static_cast<std::uint8_t>((n / 17) % 256),
             static_cast<std::uint8_t>((n / 19) % 256)}};
}

double heap_bytes() { return static_cast<double>(mallinfo2().uordblks); }

double thread_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

void BM_QiLogAppend(benchmark::State& state) {
    const int seconds = static_cast<int>(state.range(0));
    QApplication& app = application();
    DeviceSession session(1000);
    QiLogWindow window(session);
    window.show_log_window();
    long long n = 0;
    qint64 worst_stall_ms = 0;
    double worst_busy_ms = 0;
    for (auto _ : state) {
        constexpr int POLL_MS = 2, LINES_PER_POLL = 2;
        QElapsedTimer clock, since_poll;
        double cpu_at_poll = 0;
        QTimer poll;
        poll.setTimerType(Qt::PreciseTimer);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            worst_stall_ms = std::max(worst_stall_ms, since_poll.restart() - POLL_MS);
            const double cpu = thread_cpu_ms();
            worst_busy_ms = std::max(worst_busy_ms, cpu - cpu_at_poll);
            cpu_at_poll = cpu;
            // Lines due by now at 1000 a second: a late poll brings the lines that piled up meanwhile.
            for (; n < clock.elapsed() * LINES_PER_POLL / POLL_MS; ++n) {
                window.on_protocol_data(packet_line(n));
                window.on_packet(captured_packet(n));
            }
            if (clock.elapsed() >= seconds * 1000LL) app.exit();
        });
        clock.start();
        since_poll.start();
        cpu_at_poll = thread_cpu_ms();
        poll.start(POLL_MS);
        app.exec();
    }
    state.counters["lines"] = static_cast<double>(n);
    state.counters["worst_stall_ms"] = static_cast<double>(worst_stall_ms);
    state.counters["worst_busy_ms"] = worst_busy_ms;

    // Memory of the log itself: 100 000 more lines into a cleared log, laid out and painted.
    window.clear_log();
    QApplication::processEvents();
    const double before = heap_bytes();
    for (long long k = 0; k < 100000; ++k) {
        window.on_protocol_data(packet_line(k));
        if (k % 1000 == 0) QApplication::processEvents();
    }
    QApplication::processEvents();
    state.counters["heap_MB_per_100k_lines"] = (heap_bytes() - before) / 1e6;
    state.counters["bytes_per_line"] = (heap_bytes() - before) / 100000.0;
}
BENCHMARK(BM_QiLogAppend)->Arg(60)->ArgName("seconds")->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
