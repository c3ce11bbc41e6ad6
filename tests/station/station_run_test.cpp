// One run as the panel and quarn-cli drive it: inputs stamped on the monotonic clock, the output
// state taken from the frames, and the run's session written as a recording is.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "sessions/opened_session.h"
#include "station/station_run.h"

namespace {

constexpr double START = 1000.0;  // the run's start on the monotonic clock

TestPlan output_plan() {
    return parse_test_plan(R"({"name": "output", "duration_s": 3, "rules": [
        {"name": "transfer starts", "kind": "transfer_starts_within", "seconds": 1},
        {"name": "output on", "kind": "output_stays_on"}]})");
}

qi::CapturedPacket control_error(double monotonic_s) { return {qi::Direction::Ask, monotonic_s, 0, {0x03, 0x02, 0x01}}; }

TEST(StationRun, OutputStateFromFramesAndTheSessionOnTheRunsClock) {
    QTemporaryDir dir;
    RunSetup setup;
    setup.dut = "SN-1";
    setup.session_folder = dir.filePath("run").toStdString();
    setup.report_file = setup.session_folder / "report.html";
    StationRun run(output_plan(), setup, START);

    run.add_sample({START - 0.5, 5.0, 1.0, false});  // before the start: not part of the run
    run.add_packet(control_error(START - 0.2));
    for (int i = 0; i <= 30; ++i) {
        const double t = i * 0.1;
        // The tester reports its output off from 1.5 s to 2 s, and on again after.
        run.add_sample({START + t, 5.0, 1.0, t < 1.45 || t > 2.05});
        if (i % 5 == 0) run.add_packet(control_error(START + t + 0.01));
    }
    const FinishedRun finished = run.finish(3.0);
    EXPECT_TRUE(finished.problems.empty());
    ASSERT_EQ(finished.record.rules.size(), 2u);
    EXPECT_NEAR(*finished.record.rules[0].measured, 0.01, 1e-9);  // the packet before the start does not count
    const RuleResult& output = finished.record.rules[1];
    EXPECT_EQ(output.state, RuleState::Failed);
    EXPECT_NEAR(*output.first_failure_s, 1.5, 1e-9);
    EXPECT_EQ(output.measured_text, "1");  // one switch-off

    const OpenedSession session = open_session(setup.session_folder / "record.csv");
    ASSERT_EQ(session.data.rows.time.size(), 31u);
    EXPECT_EQ(session.data.rows.time.front(), 0.0);
    EXPECT_NEAR(session.data.rows.time.back(), 3.0, 1e-6);
    ASSERT_EQ(session.packets.packets.size(), 7u);
    EXPECT_NEAR(session.packets.packets.front().time, 0.01, 1e-6);
    EXPECT_EQ(session.packets.packets.front().bytes, (std::vector<std::uint8_t>{0x03, 0x02, 0x01}));
    ASSERT_TRUE(session.metadata.metadata);
    ASSERT_EQ(session.metadata.metadata->markers.size(), 1u);
    EXPECT_EQ(session.metadata.metadata->markers[0], (SessionMarker{1.5, "FAIL output on"}));
}

}  // namespace
