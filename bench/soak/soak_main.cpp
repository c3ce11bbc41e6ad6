// The application's windows left streaming for a long time, as bench/soak.sh runs them: connected
// to the simulated tester at a 2 ms period, a recording running, the Qi analyzer open and analysing.
// Every 10 s it prints the resident memory, the analyzer's line count and the longest event-loop
// stall of those 10 s; at the end it stops the tester's stream, lets the last frames in, stops the
// recording and prints the samples the application took (all, and while recording), the frames it
// counted as lost on the link, the record file's rows and the resident memory's growth, then that
// growth again once the analyzer's log is cleared (what the log held, the rest is the application's
// own). soak.sh sets the samples against the frames the simulator says it sent.
//     quarn-soak MINUTES WORK_DIR      (VESK_VIRTUAL_PORTS must name the simulator's registry)

#include <QApplication>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/application_windows.h"
#include "app/vesk_application.h"
#include "logging/log.h"
#include "vesk_custom/custom_message_box.h"
#include "vesk_gui/core/app_paths.h"
#include "vesk_gui/main_window/recorder.h"
#include "vesk_gui/main_window/vesk_mainwindow.h"
#include "vesk_gui/windows/qi_log_window.h"

namespace {

double resident_mb() {
    std::ifstream statm("/proc/self/statm");
    long long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * 4096.0 / 1e6;
}

long long lines_in(const std::filesystem::path& file) {
    std::ifstream in(file);
    long long n = 0;
    for (std::string line; std::getline(in, line);) ++n;
    return n;
}

// Runs the event loop until `done` holds or `ms` pass.
template <typename Pred>
bool wait_for(Pred done, int ms) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: quarn-soak MINUTES WORK_DIR\n");
        return 2;
    }
    const double minutes = std::atof(argv[1]);
    const std::filesystem::path work = argv[2];
    VeskApplication app(argc, argv);
    set_start_directory(work);
    vlog::configure(false, work);

    ApplicationWindows windows;
    VeskMainwindow& main = windows.main_window();
    main.show();

    main.findChild<QPushButton*>("btnConnect")->click();
    if (!wait_for([&] { return static_cast<bool>(main.api().pimlo()); }, 10000)) {
        std::fprintf(stderr, "no tester connected\n");
        return 1;
    }
    main.findChild<QDoubleSpinBox*>("doubleSpinBoxSampleRate")->setValue(2);
    main.findChild<QPushButton*>("ProtocolButton")->click();
    QiLogWindow& analyzer = windows.qi_log_window();
    analyzer.btn_start_protocol->click();

    // Samples the application took, and those while the recording ran (counted after its own
    // sample path).
    long long samples_total = 0, samples_recorded = 0;
    QObject::connect(main.vesk_thread(), &VeskThread::data_signal, [&] {
        ++samples_total;
        if (main.recorder->record()) ++samples_recorded;
    });
    main.findChild<QPushButton*>("btnGraphRecord")->click();
    const std::filesystem::path record_file = main.recorder->graph_record_data->file();

    // The stall watch: a 5 ms timer; any gap beyond its period is time the event loop was busy.
    constexpr int WATCH_MS = 5;
    QElapsedTimer since_tick, clock;
    qint64 window_stall = 0, worst_stall = 0;
    QTimer watch;
    watch.setTimerType(Qt::PreciseTimer);
    QObject::connect(&watch, &QTimer::timeout, [&] { window_stall = std::max(window_stall, since_tick.restart() - WATCH_MS); });

    std::printf("%8s %10s %12s %14s %12s\n", "time_s", "rss_MB", "log_lines", "samples", "stall_ms");
    QTimer report;
    QObject::connect(&report, &QTimer::timeout, [&] {
        worst_stall = std::max(worst_stall, window_stall);
        std::printf("%8.0f %10.1f %12lld %14lld %12lld\n", clock.elapsed() / 1000.0, resident_mb(), analyzer.log_lines,
                    samples_recorded, window_stall);
        std::fflush(stdout);
        window_stall = 0;
        if (clock.elapsed() >= minutes * 60000) app.exit();
    });
    const double rss_start = resident_mb();
    clock.start();
    since_tick.start();
    watch.start(WATCH_MS);
    report.start(10000);
    app.exec();
    watch.stop();

    // The stream stops at the tester; the worker goes on polling, so the frames already on their
    // way still reach the recording.
    main.api().pimlo()->request_message(0);
    wait_for([] { return false; }, 500);
    const double rss_end = resident_mb();

    // Stop the recording as the user does; its "录制完成" box is closed once it shows.
    QTimer close_box;
    QObject::connect(&close_box, &QTimer::timeout, [] {
        if (auto* box = qobject_cast<CustomMessageBox*>(QApplication::activeModalWidget())) box->accept();
    });
    close_box.start(50);
    main.findChild<QPushButton*>("btnGraphRecord")->click();
    const long long rows = lines_in(record_file) - 1;
    std::printf("longest stall %lld ms; resident memory %.1f MB -> %.1f MB (+%.1f MB) with %lld analyzer lines\n",
                worst_stall, rss_start, rss_end, rss_end - rss_start, analyzer.log_lines);
    std::printf("record file %s: %lld rows, samples while recording %lld (the first sets the time origin: %lld "
                "expected)\n",
                record_file.string().c_str(), rows, samples_recorded, samples_recorded - 1);
    std::printf("samples received %lld, frames lost on the link %llu\n", samples_total,
                static_cast<unsigned long long>(main.session()->dropped_frames()));

    // The analyzer keeps every line it showed until the user clears it: with the log cleared (and
    // the freed memory handed back to the system), what is left of the growth is the rest's.
    const long long lines = analyzer.log_lines;
    analyzer.btn_clear->click();
    wait_for([] { return false; }, 500);
    malloc_trim(0);
    const double rss_cleared = resident_mb();
    std::printf("with the analyzer's %lld lines cleared: resident memory %.1f MB (+%.1f MB over the start)\n", lines,
                rss_cleared, rss_cleared - rss_start);
    return rows == samples_recorded - 1 ? 0 : 1;
}
