// Opens a session in the viewer as a user does and measures what the user waits for: the time to a
// drawn overview and chart, the resident memory then (peak and current), and the redraw of the
// chart while panning and zooming (each step: the new view's points taken from the rows or the
// pyramid, the chart and the overview strip replotted, and the chart painted into an image, as
// the live chart's redraw bench does in a window of the same 920 x 800). Optionally saves
// screenshots: zoomed out, zoomed in to a few seconds with markers, and with a second session
// overlaid; with a second session, the redraw while panning over both.
//
//   quarn-session-bench FILE [--size WxH] [--overlay FILE2] [--shots DIR]

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTest>
#include <QThreadPool>

#include <qcustomplot.h>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "vesk_gui/core/setting.h"
#include "vesk_gui/windows/session_chart.h"
#include "vesk_gui/windows/session_viewer.h"

namespace {

// "VmHWM" (peak) or "VmRSS" (now) of this process, in MB.
double memory_mb(const std::string& key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key + ":", 0) == 0) return std::stod(line.substr(key.size() + 1)) / 1024;
    return 0;
}

// CPU seconds of the whole process: on a machine shared with other work the wall-clock time says
// more about the others than about us, so both are reported.
double cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

struct Timings {
    std::vector<double> wall_ms, cpu_ms;
    static void line(const char* kind, std::vector<double>& ms) {
        std::sort(ms.begin(), ms.end());
        double sum = 0;
        for (double m : ms) sum += m;
        fmt::print("  {:<5} mean {:6.2f} ms  median {:6.2f} ms  p95 {:6.2f} ms  max {:6.2f} ms\n", kind,
                   sum / static_cast<double>(ms.size()), ms[ms.size() / 2], ms[ms.size() * 95 / 100], ms.back());
    }
    void report(const char* what) {
        fmt::print("{} (n={})\n", what, wall_ms.size());
        line("wall", wall_ms);
        line("cpu", cpu_ms);
    }
};

void shot(SessionViewer& viewer, const QString& dir, const char* name) {
    if (dir.isEmpty()) return;
    QTest::qWait(200);
    viewer.grab().save(QDir(dir).filePath(name));
    fmt::print("screenshot {}/{}\n", dir.toStdString(), name);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // As the application does: Qt's raster painter would hand large fills to a pool of threads.
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        fmt::print(stderr, "usage: quarn-session-bench FILE [--size WxH] [--overlay FILE2] [--shots DIR]\n");
        return 64;
    }
    const auto option = [&](const char* name) {
        const auto at = args.indexOf(name);
        return at > 0 && at + 1 < args.size() ? args[at + 1] : QString();
    };
    const QString shots = option("--shots");
    if (!shots.isEmpty()) QDir().mkpath(shots);

    if (args.contains("--no-antialias")) {
        setting.antialias = false;
        setting.update_plot_setting();
    }
    QElapsedTimer clock;
    clock.start();
    SessionViewer viewer;
    viewer.setAttribute(Qt::WA_DeleteOnClose, false);
    const QStringList size = (option("--size").isEmpty() ? QString("920x800") : option("--size")).split('x');
    viewer.resize(size.value(0).toInt(), size.value(1).toInt());
    viewer.show();
    double drawn_ms = -1, drawn_cpu_s = 0;
    QObject::connect(viewer.chart(), &SessionChart::overview_drawn, [&] {
        drawn_ms = static_cast<double>(clock.elapsed());
        drawn_cpu_s = cpu_seconds();
    });
    QString failure;
    QObject::connect(&viewer, &SessionViewer::failed, [&](const QString& m) { failure = m; });
    viewer.open(args[1]);
    while (drawn_ms < 0 && failure.isEmpty()) QTest::qWait(5);
    if (!failure.isEmpty()) {
        fmt::print(stderr, "cannot open: {}\n", failure.toStdString());
        return 1;
    }
    const auto& rows = viewer.session()->data.rows;
    fmt::print("rows {}   open to drawn overview {:.0f} ms (process CPU {:.1f} s)   resident memory: peak {:.0f} MB, now {:.0f} MB\n",
               rows.size(), drawn_ms, drawn_cpu_s, memory_mb("VmHWM"), memory_mb("VmRSS"));
    fmt::print("pyramids {:.1f} MB\n", static_cast<double>(viewer.session()->data.voltage_pyramid.memory_bytes() +
                                                             viewer.session()->data.current_pyramid.memory_bytes()) /
                                           1e6);
    shot(viewer, shots, "session-24h-overview.png");

    QCustomPlot* plot = viewer.chart()->plot();
    QImage picture(plot->size(), QImage::Format_RGB32);
    const double first = rows.time.front(), last = rows.time.back(), span = last - first;
    const auto redraw = [&](double from, double to, Timings& t) {
        QElapsedTimer step;
        step.start();
        const double cpu = cpu_seconds();
        viewer.chart()->set_view(from, to);
        // The queued replots of the chart and the strip run, then the chart paints: offscreen, into
        // an image, since an offscreen window is never exposed.
        QCoreApplication::processEvents();
        plot->render(&picture);
        t.cpu_ms.push_back((cpu_seconds() - cpu) * 1e3);
        t.wall_ms.push_back(static_cast<double>(step.nsecsElapsed()) / 1e6);
    };
    Timings zoom, pan_out, pan_in;
    // Zooming in from the whole day to two seconds around its middle, and back out.
    const double middle = first + span / 2;
    for (int i = 0; i <= 100; ++i) {
        const double half = span / 2 * std::pow(1.0 / (span / 2), i / 100.0);
        redraw(middle - half, middle + half, zoom);
    }
    for (int i = 100; i >= 0; --i) {
        const double half = span / 2 * std::pow(1.0 / (span / 2), i / 100.0);
        redraw(middle - half, middle + half, zoom);
    }
    // Panning an hour-wide view across the day, and a 5-second view across a minute.
    for (int i = 0; i < 100; ++i) redraw(first + i * (span - 3600) / 100, first + i * (span - 3600) / 100 + 3600, pan_out);
    for (int i = 0; i < 100; ++i) redraw(middle + i * 0.6, middle + i * 0.6 + 5, pan_in);
    zoom.report("zoom day <-> 2 s");
    pan_out.report("pan 1 h view over the day");
    pan_in.report("pan 5 s view");

    // With a second session overlaid over the day's first hour: a third trace to draw.
    const QString overlay = option("--overlay");
    if (!overlay.isEmpty()) {
        bool shown = false;
        QObject::connect(&viewer, &SessionViewer::overlay_shown, [&] { shown = true; });
        viewer.open_overlay(overlay);
        while (!shown) QTest::qWait(5);
        Timings overlaid;
        for (int i = 0; i < 100; ++i) redraw(first + i * 30.0, first + i * 30.0 + 600, overlaid);
        overlaid.report("pan 10 min view over the overlaid hour");
    }

    if (!shots.isEmpty()) {
        viewer.chart()->set_view(middle, middle + 4);
        viewer.chart()->place_marker(middle + 1);
        viewer.chart()->place_marker(middle + 3);
        shot(viewer, shots, "session-zoomed-markers.png");
        if (!overlay.isEmpty()) {
            viewer.chart()->fit();
            shot(viewer, shots, "session-overlay-overview.png");
            // The overlaid hour lies at the day's start.
            viewer.chart()->set_view(first + 1800, first + 1804);
            shot(viewer, shots, "session-overlay-zoomed.png");
        }
    }
    return 0;
}
