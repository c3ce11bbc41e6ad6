// Qi packets and power on one timeline: the packet store beside the live buffers (bounded by them,
// emptied with them), packets and samples of a simulated tester on one clock, the lane's thinning
// that never hides an End Power Transfer, the markers' packet statistics, the selection export's
// packets file, and clicking from the analyzer to the chart and back.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <unistd.h>

#include <cmath>
#include <set>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/application_windows.h"
#include "qi/qi_text.h"
#include "sessions/packet_log.h"
#include "sessions/session_files.h"
#include "sessions/session_files_fixture.h"
#include "support/event_loop.h"
#include "support/form_part.h"
#include "support/sim_process.h"
#include "vesk_gui/core/app_paths.h"
#include "vesk_gui/core/device_session.h"
#include "vesk_gui/core/setting.h"
#include "vesk_gui/core/live_packets.h"
#include "vesk_gui/dialogs/vesk_graphics.h"
#include "vesk_gui/main_window/chart_markers.h"
#include "vesk_gui/shell/packet_lane.h"
#include "vesk_gui/shell/packet_lane_marks.h"
#include "vesk_gui/main_window/packet_range_statistics.h"
#include "vesk_gui/main_window/realtime_graph.h"
#include "vesk_gui/main_window/vesk_mainwindow.h"
#include "vesk_gui/windows/qi_log_window.h"
#include "vesk_gui/windows/session_chart.h"
#include "vesk_gui/windows/session_viewer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using qi::Direction;

const Bytes SIG{0x01, 0x80, 0x81};
const Bytes CFG{0x51, 0x0A, 0x00, 0x00, 0x43, 0x80, 0x98};
const Bytes EPT_COMPLETE{0x02, 0x01, 0x03};
const Bytes EPT_OVER_TEMP{0x02, 0x03, 0x01};
Bytes ce(std::int8_t value, bool good = true) {
    const auto b = static_cast<std::uint8_t>(value);
    return {0x03, b, static_cast<std::uint8_t>((0x03 ^ b) ^ (good ? 0 : 0xFF))};
}

// A store on a history of its own, packets at chart seconds.
struct Store {
    RealtimeData history{10};
    LivePackets packets;
    double start = history.read().start_time();

    void packet(double t, Bytes bytes, Direction direction = Direction::Ask) {
        packets.follow(history.read());
        packets.add({direction, start + t, 0, std::move(bytes)});
    }
    void sample(double t) { history.add_sample(5, 1, start + t, 1e9); }
};

TEST(PacketStore, KeepsThePacketsOfTheBufferAndIsEmptiedWithIt) {
    Store s;
    for (int i = 0; i < 20; ++i) {
        s.sample(0.1 * i);
        s.packet(0.1 * i + 0.05, ce(0));
    }
    s.packets.follow(s.history.read());
    // The ten newest samples reach back to 1.0 s (entry k carries the time of the sample before).
    const double oldest = s.history.read().times().front();
    const PacketSpan kept = s.packets.view();
    ASSERT_GT(kept.size(), 0u);
    EXPECT_GE(kept[0].time, oldest);
    EXPECT_LT(kept[0].time, oldest + 0.1);
    EXPECT_NEAR(kept[kept.size() - 1].time, 1.95, 1e-9);

    // Dropping only moves the start until the dropped part is compacted away: at every step the
    // view holds exactly the packets of the buffer, oldest first.
    for (int i = 20; i < 200; ++i) {
        s.sample(0.1 * i);
        s.packet(0.1 * i + 0.05, ce(static_cast<std::int8_t>(i % 50)));
        s.packets.follow(s.history.read());
        const PacketSpan now = s.packets.view();
        const double first_sample = s.history.read().times().front();
        ASSERT_GE(now.size(), 2u) << "at " << i;
        EXPECT_GE(now[0].time, first_sample);
        EXPECT_LT(now[0].time, first_sample + 0.1);
        for (std::size_t k = 1; k < now.size(); ++k) EXPECT_NEAR(now[k].time - now[k - 1].time, 0.1, 1e-9);
        EXPECT_NEAR(now[now.size() - 1].time, 0.1 * i + 0.05, 1e-9);
        EXPECT_EQ(now[now.size() - 1].control_error, i % 50);
    }

    s.history.clear();
    s.packets.follow(s.history.read());
    EXPECT_EQ(s.packets.size(), 0u);
    // Packets after the clear are on the new time axis.
    const double new_start = s.history.read().start_time();
    s.packets.add({Direction::Ask, new_start + 0.5, 0, ce(3)});
    ASSERT_EQ(s.packets.size(), 1u);
    EXPECT_NEAR(s.packets.view()[0].time, 0.5, 1e-9);
}

TEST(PacketLaneMarks, ThinToOneMarkPerColumnAndKindButKeepEveryEndPowerTransfer) {
    Store s;
    // 5000 control errors over one second, three End Power Transfers among them.
    for (int i = 0; i < 5000; ++i) {
        s.packet(i * 0.0002, ce(static_cast<std::int8_t>(i % 40 - 20)));
        if (i == 1000 || i == 1001 || i == 4000) s.packet(i * 0.0002 + 0.00001, EPT_COMPLETE);
    }
    const LaneGeometry view{0, 1, 10, 100};
    LaneLayout layout;
    lay_out_lane(s.packets.view(), view, layout);
    const auto& marks = layout.marks;
    std::set<std::pair<int, LaneKind>> seen;
    int endings = 0;
    for (const LaneMark& m : marks) {
        if (m.kind == LaneKind::EndPowerTransfer) {
            ++endings;
            continue;
        }
        EXPECT_TRUE(seen.insert({m.column, m.kind}).second) << "two marks in column " << m.column;
        EXPECT_GE(m.column, 10);
        EXPECT_LE(m.column, 110);
    }
    EXPECT_EQ(endings, 3);
    EXPECT_LE(marks.size(), 101u + 3u);

    // Sparse: every packet has its mark.
    Store sparse;
    for (int i = 0; i < 20; ++i) sparse.packet(i * 0.05, i % 5 == 4 ? EPT_OVER_TEMP : ce(1));
    lay_out_lane(sparse.packets.view(), view, layout);
    EXPECT_EQ(layout.marks.size(), 20u);
}

TEST(PacketLaneBands, FollowThePhasesAcrossTheView) {
    Store s;
    s.packet(0.0, SIG);
    s.packet(0.2, CFG);
    s.packet(0.5, ce(2));
    s.packet(0.9, ce(1));
    s.packet(1.0, EPT_COMPLETE);
    s.packet(1.5, SIG);
    LaneLayout layout;
    lay_out_lane(s.packets.view(), {0.1, 1.2, 0, 100}, layout);
    const auto& bands = layout.bands;
    ASSERT_EQ(bands.size(), 4u);
    EXPECT_EQ(bands[0].phase, qi::Phase::Ping);  // running at the left edge
    EXPECT_NEAR(bands[0].from, 0.1, 1e-9);
    EXPECT_NEAR(bands[0].to, 0.2, 1e-9);
    EXPECT_EQ(bands[1].phase, qi::Phase::IdentificationConfiguration);
    EXPECT_EQ(bands[2].phase, qi::Phase::PowerTransfer);
    EXPECT_NEAR(bands[2].from, 0.5, 1e-9);
    EXPECT_NEAR(bands[2].to, 1.0, 1e-9);
    EXPECT_EQ(bands[3].phase, qi::Phase::Ended);
    EXPECT_NEAR(bands[3].to, 1.2, 1e-9);  // cut at the right edge
}

TEST(PacketRangeStatistics, CountTypesControlErrorsEndReasonsAndPhases) {
    Store s;
    s.packet(0.0, SIG);
    s.packet(0.1, CFG);
    s.packet(0.2, {0xFF}, Direction::Fsk);
    s.packet(1.0, ce(25));
    s.packet(1.1, ce(-9));
    s.packet(1.2, ce(-30, false));  // a damaged packet: no value
    s.packet(1.3, ce(-21));
    s.packet(2.0, EPT_COMPLETE);
    s.packet(2.5, SIG);
    s.packet(3.0, EPT_OVER_TEMP);
    s.packet(3.1, EPT_COMPLETE);

    using T = qi::PacketType;
    using P = qi::Phase;
    const auto n = [](const PacketRangeStatistics& st, T type) { return st.per_type[static_cast<std::size_t>(type)]; };
    const struct Case {
        double a, b;
        std::size_t packets, control_errors;
        std::optional<std::tuple<int, double, int, std::size_t>> ce;  // min, mean, max, |CE| > 20
        std::vector<std::string> reasons;
        std::vector<P> phases;
    } cases[] = {
        {5.0, 6.0, 0, 0, std::nullopt, {}, {}},
        {0.0, 0.25, 3, 0, std::nullopt, {}, {P::Ping, P::IdentificationConfiguration}},
        {1.35, 0.95, 4, 4, std::tuple{-21, -5.0 / 3, 25, 2}, {}, {P::PowerTransfer}},  // markers either way round
        {0.0, 3.2, 11, 4, std::tuple{-21, -5.0 / 3, 25, 2},
         {"Charge Complete (0x01)", "Over Temperature (0x03)"},
         {P::Ping, P::IdentificationConfiguration, P::PowerTransfer, P::Ended, P::Ping, P::Ended}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " .. " << c.b);
        const PacketRangeStatistics st = packet_range_statistics(s.packets.view(), c.a, c.b);
        EXPECT_EQ(st.packets, c.packets);
        EXPECT_EQ(n(st, T::ControlError), c.control_errors);
        ASSERT_EQ(st.control_errors.has_value(), c.ce.has_value());
        if (c.ce) {
            const auto& [min, mean, max, beyond] = *c.ce;
            EXPECT_EQ(st.control_errors->min, min);
            EXPECT_NEAR(st.control_errors->mean, mean, 1e-9);
            EXPECT_EQ(st.control_errors->max, max);
            EXPECT_EQ(st.control_errors->beyond_20, beyond);
        }
        EXPECT_EQ(st.end_reasons, c.reasons);
        EXPECT_EQ(st.phases, c.phases);
    }
    EXPECT_EQ(n(packet_range_statistics(s.packets.view(), 0, 4), T::Ack), 1u);
    EXPECT_EQ(n(packet_range_statistics(s.packets.view(), 0, 4), T::EndPowerTransfer), 3u);
}

// A session reopened draws its packets with the live chart's lane: decoded in order (phases and
// all), a tick selects its row in the packet table where the user is looking, and a row chosen in
// the table is marked on the lane.
TEST(PacketTimeline, AReopenedSessionsLaneTicksAndRowsPointAtEachOther) {
    SessionFolder folder;
    std::string rows = "time/s,voltage/V,current/A\n";
    for (int i = 0; i <= 100; ++i) rows += std::to_string(i * 0.1) + ",5.0,1.0\n";
    const auto file = folder.write("record_lane.csv", rows);
    {
        PacketLogWriter packets(session_files(file).packets);
        packets.add({1.0, PacketDirection::Ask, SIG});
        packets.add({2.0, PacketDirection::Ask, CFG});
        packets.add({4.0, PacketDirection::Ask, ce(-7)});
        packets.add({6.0, PacketDirection::Ask, ce(3)});
        packets.add({8.0, PacketDirection::Ask, EPT_OVER_TEMP});
        packets.save();
    }
    SessionViewer viewer;
    viewer.resize(1200, 800);
    viewer.show();
    viewer.open(QString::fromStdString(file.string()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewer.session() != nullptr; }, 10000));
    SessionChart& chart = *viewer.chart();
    PacketLane& lane = *chart.packet_lane();
    ASSERT_TRUE(lane.visible());
    chart.set_view(0, 10);
    chart.plot()->replot();

    QCPAxis* time = lane.axis_rect()->axis(QCPAxis::atBottom);
    const auto tick_of = [&](double t) {
        return QPoint(static_cast<int>(std::lround(time->coordToPixel(t))), lane.axis_rect()->rect().center().y());
    };
    // Read in order: the control error knows it is in power transfer.
    EXPECT_TRUE(lane.text_at(tick_of(4.0).x()).contains("Power Transfer")) << lane.text_at(tick_of(4.0).x()).toStdString();

    auto* table = viewer.findChild<QTableView*>();
    ASSERT_TRUE(table);
    QTest::mouseClick(chart.plot(), Qt::LeftButton, {}, tick_of(6.0));
    EXPECT_EQ(table->currentIndex().row(), 3);
    EXPECT_NEAR(chart.plot()->xAxis->range().lower, 0, 1e-9);
    EXPECT_NEAR(chart.plot()->xAxis->range().upper, 10, 1e-9);
    EXPECT_FALSE(chart.marker_a()) << "a click on a tick places no marker";

    table->selectRow(4);
    EXPECT_EQ(lane.marked(), 8.0);
    EXPECT_NEAR(chart.plot()->xAxis->range().center(), 8.0, 1e-9);
}

// Packets of a scripted session land on the chart within one sample period of the samples read
// with them: the lane and the curves share one clock.
TEST(PacketTimeline, ASimulatedSessionsPacketsLineUpWithItsSamples) {
    SimProcess sim({"--qi-session"});
    DeviceSession session(100000);
    session.connect_normal(sim.port());
    ASSERT_EQ(session.start_packet_stream(), DeviceSession::PacketStreamStart::Started);
    std::vector<double> captured;
    QObject::connect(&session, &DeviceSession::packet_captured,
                     [&](const qi::CapturedPacket& p) { captured.push_back(p.monotonic_s); });
    ASSERT_TRUE(wait_until([&] { return captured.size() >= 30; }, 15000));
    QTest::qWait(100);  // the samples after the last packet

    const PacketSpan packets = session.packets();
    ASSERT_GE(packets.size(), 30u);
    const auto history = session.data().read();
    const auto times = history.times();
    const double period = session.data_ms() / 1000.0;
    // A packet is stamped with the read that brought it, as the samples are: the measurement
    // frames come a period apart, so a sample read with the packet or by the read before or after
    // it lies within a period. Where the frames themselves stalled (a loaded machine) no sample is
    // near: that must stay the exception.
    std::size_t near = 0;
    for (std::size_t i = 0; i < packets.size(); ++i) {
        EXPECT_NEAR(packets[i].time, packets[i].monotonic_s - history.start_time(), 1e-9);
        const auto next = std::lower_bound(times.begin(), times.end(), packets[i].time);
        double nearest = 1e9;
        if (next != times.end()) nearest = *next - packets[i].time;
        if (next != times.begin()) nearest = std::min(nearest, packets[i].time - *std::prev(next));
        if (nearest <= period) ++near;
    }
    EXPECT_GE(near, packets.size() * 9 / 10) << "of " << packets.size();
}

// From a row of the analyzer to the chart, and from a tick on the chart to the analyzer's row.
TEST(PacketTimeline, ClickingARowCentresTheChartAndClickingATickSelectsTheRow) {
    const auto dir = std::filesystem::temp_directory_path() / ("quarn-timeline-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    set_start_directory(dir);
    setting = Setting();
    SimProcess sim({"--qi-session"});
    ApplicationWindows windows;
    VeskMainwindow& main = windows.main_window();
    QiLogWindow& analyzer = windows.qi_log_window();
    main.resize(1400, 900);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    form_part<QPushButton>(main, "btnConnect")->click();
    ASSERT_TRUE(main.api().pimlo());
    analyzer.show_log_window();
    analyzer.btn_start_protocol->click();
    ASSERT_TRUE(wait_until([&] { return analyzer.packet_model->rowCount() >= 20; }, 15000));

    // The analyzer's row 10 → the chart, paused, ±2 s round the packet, marked.
    const int row = 10;
    QTableView* table = analyzer.packet_table;
    table->scrollTo(analyzer.packet_model->index(row, 0));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(analyzer.packet_model->index(row, 1)).center());
    const double monotonic = analyzer.packet_model->store().record(analyzer.packet_model->store_index(row)).monotonic_s;
    const double t = monotonic - main.data().read().start_time();
    EXPECT_TRUE(main.graph->graph_keep_flag());
    const QCPRange range = main.graph->plot()->xAxis->range();
    EXPECT_NEAR(range.lower, t - 2, 1e-6);
    EXPECT_NEAR(range.upper, t + 2, 1e-6);
    EXPECT_EQ(main.packet_lane->marked(), monotonic);

    // The markers round it count its packets, and the selection export writes them beside the samples.
    ChartMarkers* markers = main.graph->markers();
    markers->place_marker(t - 1);
    markers->place_marker(t + 1);
    ASSERT_TRUE(markers->packet_statistics());
    EXPECT_GT(markers->packet_statistics()->packets, 0u);
    EXPECT_TRUE(markers->readout()->text().contains(QString("数据包 %1 个").arg(markers->packet_statistics()->packets)));
    const auto file = dir / "selection.csv";
    markers->export_selection(file);
    std::ifstream in(ChartMarkers::packets_file_of(file));
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_EQ(line, qi::CSV_HEADER);
    std::size_t rows = 0;
    while (std::getline(in, line)) {
        const double time = std::stod(line.substr(0, line.find(',')));
        EXPECT_GE(time, t - 1);
        EXPECT_LE(time, t + 1);
        ++rows;
    }
    EXPECT_EQ(rows, markers->packet_statistics()->packets);

    // A tick on the lane → the analyzer, closed meanwhile, opens with that packet's row selected.
    analyzer.close();
    table->clearSelection();
    const PacketSpan packets = main.session()->packets();
    const std::size_t other = *packets.find(monotonic) + 3;
    main.graph->plot()->replot();
    QCPAxisRect* lane = main.packet_lane->axis_rect();
    const QPoint tick(static_cast<int>(std::lround(lane->axis(QCPAxis::atBottom)->coordToPixel(packets[other].time))),
                      lane->rect().center().y());
    EXPECT_FALSE(main.packet_lane->text_at(tick.x()).isEmpty());
    QTest::mouseClick(main.graph->plot(), Qt::LeftButton, {}, tick);
    EXPECT_TRUE(analyzer.isVisible());
    const auto selected = table->selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    const auto selected_index = analyzer.packet_model->store_index(selected[0].row());
    // Packets came meanwhile: the span taken before the click may point at memory since moved.
    const auto clicked = *main.packet_lane->packet_at(tick.x());
    EXPECT_EQ(analyzer.packet_model->store().record(selected_index).monotonic_s,
              main.session()->packets()[clicked].monotonic_s);

    // Hidden from the graphics settings, the lane gives its room back, and the choice is kept.
    windows.graphics_dialog().show();
    form_part<QCheckBox>(windows.graphics_dialog(), "checkBoxPacketLane")->setChecked(false);
    EXPECT_FALSE(main.packet_lane->visible());
    EXPECT_FALSE(setting.packet_lane);
    EXPECT_FALSE(main.graph->plot()->plotLayout()->hasElement(1, 0));
    windows.graphics_dialog().close();
    std::filesystem::remove_all(dir);
}

}  // namespace
