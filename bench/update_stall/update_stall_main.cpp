// How long the GUI thread is kept from its event loop during a full firmware update (system image,
// the wait for the restarted tester, kernel image, the wait again): a 10 ms timer records how late
// each of its ticks comes; the largest lateness, and the update phase it fell in, are printed.
// Against quarn-sim on pseudo-terminals, the images from a loopback HTTP server, real timings.
//
//     build/bench/quarn-update-stall
#include <QApplication>
#include <QElapsedTimer>
#include <QMetaEnum>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>

#include <time.h>

#include "logging/log.h"
#include "support/loopback_http_server.h"
#include "support/sim_process.h"
#include "vesk_gui/core/device_session.h"
#include "vesk_gui/dialogs/auto_firmware_progress_dialog.h"
#include "vesk_gui/main_window/vesk_mainwindow.h"
#include "app/application_windows.h"
#include "vesk_gui/updates/auto_update_orchestrator.h"
#include "vesk_gui/updates/vesk_updates.h"

namespace {

QByteArray random_image(int size, unsigned seed) {
    std::mt19937 generator(seed);
    QByteArray image(size, '\0');
    for (char& byte : image) byte = static_cast<char>(generator() & 0xFF);
    return image;
}

constexpr int TICK_MS = 10;
constexpr qint64 STALL_SHOWN_MS = 50;

// Processor time the calling thread has used.
double thread_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    vlog::configure(false, ".");
    QApplication app(argc, argv);
    SimProcess sim({"--serial", "QS2412000001"});
    LoopbackHttpServer server;
    server.route("/Firmware/firmwares/Quarn_MPP_V2.bin", {200, random_image(96 * 1024, 1)});
    server.route("/Firmware/firmwares/Norbek_MPP_Pass.bin", {200, random_image(40 * 1024, 2)});
    setenv("VESK_UPDATE_SERVER", server.base_url().c_str(), 1);

    ApplicationWindows windows;
    DeviceSession& session = *windows.main_window().session();
    session.connect_normal(sim.port());
    AutoUpdateOrchestrator& orchestrator = *windows.update_centre().orchestrator;

    // Measured from the first tick after the update starts to its end.
    std::map<AutoUpdateOrchestrator::Phase, qint64> worst;
    QElapsedTimer since_tick, total;
    double cpu_at_tick = 0;
    QTimer meter;
    meter.setTimerType(Qt::PreciseTimer);
    QObject::connect(&meter, &QTimer::timeout, [&] {
        const qint64 late = since_tick.restart() - TICK_MS;
        const double ran_ms = thread_cpu_ms() - cpu_at_tick;
        cpu_at_tick += ran_ms;
        qint64& phase_worst = worst[orchestrator.phase()];
        phase_worst = std::max(phase_worst, late);
        // Beside the log's time stamps, these show what held the GUI thread: its own work (it ran),
        // or a wait, or a busy machine that gave it no processor (it did not).
        if (late >= STALL_SHOWN_MS)
            LOG_INFO("GUI thread stalled {} ms before this tick; it ran {:.0f} ms of the time", late, ran_ms);
    });

    QTimer::singleShot(2000, [&] {
        orchestrator.start_auto_firmware_update();
        AutoFirmwareProgressDialog* dialog = orchestrator.auto_firmware_progress;
        if (!dialog) {
            std::fprintf(stderr, "no progress dialog\n");
            app.exit(1);
            return;
        }
        since_tick.start();
        cpu_at_tick = thread_cpu_ms();
        total.start();
        meter.start(TICK_MS);
        dialog->full_button->click();
    });
    QTimer done_check;
    QObject::connect(&done_check, &QTimer::timeout, [&] {
        if (orchestrator.phase() != AutoUpdateOrchestrator::Phase::Finished) return;
        meter.stop();
        const bool ok = orchestrator.auto_firmware_progress && orchestrator.auto_firmware_progress->is_completed;
        std::printf("full update %s in %.1f s\n", ok ? "completed" : "FAILED", total.elapsed() / 1000.0);
        qint64 overall = 0;
        for (const auto& [phase, ms] : worst) {
            std::printf("  worst stall in %-16s %4lld ms\n",
                        QMetaEnum::fromType<AutoUpdateOrchestrator::Phase>().valueToKey(static_cast<int>(phase)), ms);
            overall = std::max(overall, ms);
        }
        std::printf("worst GUI-thread stall: %lld ms (timer period %d ms)\n", overall, TICK_MS);
        app.exit(ok ? 0 : 1);
    });
    done_check.start(100);
    QTimer::singleShot(300000, [&] {
        std::fprintf(stderr, "the update did not finish within 300 s\n");
        app.exit(1);
    });
    return app.exec();
}
