// One live-chart redraw with a full history: the window's draw_graph with its overview refresh, the
// strip's replot and the chart's paint, in an offscreen 920 x 800 main window, one new sample since
// the last redraw. The cost must follow what is visible, not the capacity.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>

#include "vesk_gui/core/app_paths.h"
#include "vesk_gui/core/setting.h"
#include "vesk_gui/core/live_packets.h"
#include "vesk_gui/core/sample_ingest.h"
#include "vesk_gui/shell/packet_lane_painter.h"
#include "vesk_gui/main_window/vesk_mainwindow.h"

namespace {

void ensure_application() {
    static QApplication* app = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "quarn-bench";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    (void)app;
}

// Samples as the charging simulator gives them: 5 V, a current with some ripple, 20 ms apart.
void append_sample(RealtimeData& data, long long n) {
    const double v = 5.0 + 0.01 * ((n * 7) % 13);
    const double i = 1.0 + 0.005 * ((n * 11) % 17);
    data.add_sample(v, i, 0.02 * static_cast<double>(n), OPEN_R);
}

void BM_Redraw(benchmark::State& state) {
    ensure_application();
    const long long capacity = state.range(0);
    set_start_directory(QDir::tempPath().toStdString());
    VeskMainwindow window;
    window.resize(920, 800);
    window.show();
    QCoreApplication::processEvents();
    if (auto problem = window.set_data_length(capacity)) {
        state.SkipWithError(problem->c_str());
        return;
    }
    long long n = 0;
    for (; n < capacity; ++n) append_sample(window.data(), n);
    auto* chart = window.findChild<QWidget*>("widgetGraph1");
    QImage picture(chart->size(), QImage::Format_RGB32);
    window.draw_graph();  // the curves take over the whole history once
    QCoreApplication::processEvents();

    for (auto _ : state) {
        append_sample(window.data(), n++);
        window.draw_graph();
        // The strip's queued replot runs, then the live chart paints, here into an image: an
        // offscreen window is never exposed, so it would not paint at all.
        QCoreApplication::processEvents();
        chart->render(&picture);
    }
}
BENCHMARK(BM_Redraw)->Arg(100000)->Arg(10000000)->Unit(benchmark::kMillisecond);

}  // namespace

// The packet lane's draw with 100 000 packets in view (a charge's worth of control errors and
// received power, a renegotiation and an end every thousand packets) over 1200 pixel columns.
void BM_PacketLane(benchmark::State& state) {
    ensure_application();
    RealtimeData history(10);
    LivePackets packets;
    packets.follow(history.read());
    const double start = history.read().start_time();
    const std::vector<std::vector<std::uint8_t>> cycle = {
        {0x01, 0x80, 0x81}, {0x51, 0x0A, 0x00, 0x00, 0x43, 0x80, 0x98}, {0x03, 0x14, 0x17}, {0x04, 0x40, 0x44},
        {0x03, 0xF7, 0xF4}, {0x09, 0x00, 0x09}, {0xFF}, {0x02, 0x01, 0x03}};
    const long long n = state.range(0);
    for (long long i = 0; i < n; ++i) {
        const auto k = i % 1000;
        const auto& bytes = k == 999 ? cycle[7] : k == 998 ? cycle[5] : k < 2 ? cycle[k] : cycle[2 + k % 3];
        packets.add({bytes.size() == 1 ? qi::Direction::Fsk : qi::Direction::Ask, start + 0.001 * i, 0, bytes});
    }
    QImage image(1200, 26, QImage::Format_ARGB32_Premultiplied);
    const LaneGeometry view{0, 0.001 * n, 0, image.width()};
    PacketLanePainter lane;
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter painter(&image);
        lane.paint(painter, packets.view(), view, image.rect(), std::nullopt);
    }
}
BENCHMARK(BM_PacketLane)->Arg(100000)->Unit(benchmark::kMillisecond);
