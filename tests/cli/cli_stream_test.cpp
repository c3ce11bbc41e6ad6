// quarn-cli stream against a simulated tester: the CSV lines, and the stream stopped on the
// tester ("getmsg 0") however the run ends: duration, Ctrl-C, a reader that goes away, an unplug.

#include <gtest/gtest.h>
#include <signal.h>

#include <regex>

#include "cli_process.h"
#include "support/sim_process.h"

namespace {

using namespace std::chrono_literals;

constexpr int EXIT_TESTER_LOST = 3;
const std::string HEADER = "time/s,voltage/V,current/A,power/W";
const std::vector<std::string> FIXED_VALUES{"--vout-mv", "5000", "--isense-ma", "1200"};

struct CsvRow {
    double time, voltage, current, power;
};

// Every line after the header as a row; fails the test on a line that is not four "%f" numbers.
std::vector<CsvRow> rows_of(const std::vector<std::string>& lines) {
    static const std::regex row(R"(^(-?\d+\.\d{6}),(-?\d+\.\d{6}),(-?\d+\.\d{6}),(-?\d+\.\d{6})$)");
    std::vector<CsvRow> rows;
    EXPECT_FALSE(lines.empty());
    if (lines.empty()) return rows;
    EXPECT_EQ(lines.front(), HEADER);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::smatch m;
        if (!std::regex_match(lines[i], m, row)) {
            ADD_FAILURE() << "line " << i << " is not a CSV row: \"" << lines[i] << "\"";
            continue;
        }
        rows.push_back({std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4])});
    }
    return rows;
}

// The last text command the tester received is "getmsg 0": its stream was stopped.
void expect_stream_stopped(const SimProcess& sim) {
    ASSERT_TRUE(sim.wait_for_command([](const auto& c) { return SimProcess::is_text(c, "getmsg 0"); }));
    EXPECT_EQ(sim.texts().back(), "getmsg 0");
}

TEST(CliStream, OneSecondAtTenMillisecondsGivesAboutAHundredWellFormedLines) {
    SimProcess sim(FIXED_VALUES);
    CliProcess cli({"stream", "--period", "10", "--duration", "1"});
    ASSERT_EQ(cli.wait_exit(), 0) << cli.err();
    EXPECT_EQ(cli.err(), "");

    const auto rows = rows_of(cli.out_lines());
    EXPECT_GE(rows.size(), 85u);
    EXPECT_LE(rows.size(), 105u);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.front().time, 0.0);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_DOUBLE_EQ(rows[i].voltage, 5.0);
        EXPECT_DOUBLE_EQ(rows[i].current, 1.2);
        EXPECT_DOUBLE_EQ(rows[i].power, 6.0);
        // Frames that came in one read share its time stamp.
        if (i > 0) EXPECT_GE(rows[i].time, rows[i - 1].time);
    }
    EXPECT_LT(rows.back().time, 1.0);

    expect_stream_stopped(sim);
    EXPECT_EQ(sim.texts(), (std::vector<std::string>{"getmsg 10", "getmsg 0"}));
    EXPECT_TRUE(sim.wait_for_command([](const auto& c) { return SimProcess::is_frame(c, 8); })) << "start protocol";
}

TEST(CliStream, CtrlCStopsTheStreamAndExitsZero) {
    SimProcess sim(FIXED_VALUES);
    CliProcess cli({"stream", "--period", "10"});
    // The interrupt meets a running stream.
    ASSERT_TRUE(cli.wait_for_output_lines(6, 5000ms)) << cli.err();
    cli.signal(SIGINT);
    ASSERT_EQ(cli.wait_exit(), 0) << cli.err();
    EXPECT_GE(rows_of(cli.out_lines()).size(), 5u);
    expect_stream_stopped(sim);
}

TEST(CliStream, AReaderThatGoesAwayEndsTheRunAndTheTestersStream) {
    SimProcess sim(FIXED_VALUES);
    CliProcess cli({"stream", "--period", "10"}, CliProcess::Output::Pipe);
    const auto lines = cli.read_lines(3, 5000ms);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines.front(), HEADER);
    cli.close_pipe();
    ASSERT_EQ(cli.wait_exit(), 0) << cli.err();
    expect_stream_stopped(sim);
}

TEST(CliStream, UnplugExitsThreeAndKeepsTheLinesWritten) {
    SimProcess sim({"--unplug-after", "1"});
    CliProcess cli({"stream", "--period", "10"});
    ASSERT_EQ(cli.wait_exit(), EXIT_TESTER_LOST) << cli.err();
    EXPECT_NE(cli.err().find("quarn-cli: the tester was lost"), std::string::npos) << cli.err();
    EXPECT_GE(rows_of(cli.out_lines()).size(), 50u);
    EXPECT_EQ(cli.out().back(), '\n');
}

TEST(CliStream, APortThatSendsNoMeasurementsEndsWithThreeAfterAFewSeconds) {
    SimProcess::Options in_bootloader;
    in_bootloader.wait_for = SimProcess::WaitFor::Bootloader;
    SimProcess sim({"--start-in-bootloader"}, in_bootloader);
    CliProcess cli({"stream", "--port", sim.port()});
    ASSERT_EQ(cli.wait_exit(), EXIT_TESTER_LOST) << cli.err();
    EXPECT_EQ(cli.err(), "quarn-cli: the tester sent no measurement for 3 s\n");
    EXPECT_EQ(cli.out_lines(), std::vector<std::string>{HEADER});
}

}  // namespace
