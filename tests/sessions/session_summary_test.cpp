// Summaries against figures worked out by hand, in one part and in several merged, and through
// quarn-cli as a script runs it.

#include <gtest/gtest.h>

#include <QProcess>

#include <nlohmann/json.hpp>

#include "sessions/session_summary.h"
#include "sessions/session_files_fixture.h"

namespace {

// The field order matches the brace lists in the cases below: means, minimums and maximums for
// voltage, current and power, then joules and mAh.
struct Expected {
    std::uint64_t rows;
    double duration, v_mean, v_min, v_max, i_mean, i_min, i_max, p_mean, p_min, p_max, energy_j, charge_mah;
    std::uint64_t malformed;
};

// Three rows at 2, 4 and 10 ms with powers of 5, 10 and 4 W.
const std::string SMALL = "time/s,voltage/V,current/A\n0.002000,5.000000,1.000000\n0.004000,5.000000,2.000000\n"
                          "0.010000,4.000000,1.000000\n";

}  // namespace

TEST(SessionSummary, FiguresWorkedOutByHand) {
    const struct {
        const char* what;
        std::string text;
        TimeWindow window;
        Expected expected;
    } cases[] = {
        // Energy: 5 V x 2 A x 2 ms + 4 V x 1 A x 6 ms; the first row adds nothing.
        {"three rows", SMALL, {}, {3, 0.008, 14.0 / 3, 4, 5, 4.0 / 3, 1, 2, 19.0 / 3, 4, 10, 0.044, 0.010 / 3.6, 0}},
        {"from: the first row inside adds nothing", SMALL, {0.003, {}}, {2, 0.006, 4.5, 4, 5, 1.5, 1, 2, 7, 4, 10, 0.024, 0.006 / 3.6, 0}},
        {"to: one row", SMALL, {{}, 0.003}, {1, 0, 5, 5, 5, 1, 1, 1, 5, 5, 5, 0, 0, 0}},
        {"a malformed row between: the interval runs from the row before it",
         "time/s,voltage/V,current/A\n1,10,1\n2,x,1\n3,10,1\n", {}, {2, 2, 10, 10, 10, 1, 1, 1, 10, 10, 10, 20, 2 / 3.6, 1}},
        {"export", "time/s,voltage/V,current/A,power/W,resistance/ohm\n0,5,1,5,5\n1,5,-1,-5,-5\n", {},
         {2, 1, 5, 5, 5, 0, -1, 1, 0, -5, 5, -5, -1 / 3.6, 0}},
    };
    // One file name is rewritten for every case, so each case reads only its own text.
    SessionFolder folder;
    for (const auto& c : cases) {
        const auto file = folder.write("s.csv", c.text);
        // Each case is read whole and again split into 3 parts. The merged sums must match the
        // whole-file figures to 1e-12.
        for (std::size_t parts : {1, 3}) {
            const SessionSummary s = summarize_session(file, c.window, nullptr, parts);
            const Expected& e = c.expected;
            // The sums hold totals, so each mean is the total divided by the row count.
            const auto n = static_cast<double>(s.sums.rows);
            SCOPED_TRACE(testing::Message() << c.what << ", " << parts << " parts");
            EXPECT_EQ(s.sums.rows, e.rows);
            EXPECT_NEAR(s.duration_s(), e.duration, 1e-12);
            EXPECT_NEAR(s.sums.voltage.sum / n, e.v_mean, 1e-12);
            EXPECT_EQ(s.sums.voltage.min, e.v_min);
            EXPECT_EQ(s.sums.voltage.max, e.v_max);
            EXPECT_NEAR(s.sums.current.sum / n, e.i_mean, 1e-12);
            EXPECT_EQ(s.sums.current.min, e.i_min);
            EXPECT_EQ(s.sums.current.max, e.i_max);
            EXPECT_NEAR(s.sums.power.sum / n, e.p_mean, 1e-12);
            EXPECT_EQ(s.sums.power.min, e.p_min);
            EXPECT_EQ(s.sums.power.max, e.p_max);
            EXPECT_NEAR(s.sums.energy_j, e.energy_j, 1e-12);
            // Watt-hours are joules divided by 3600. For SMALL that is 0.044 / 3600.
            EXPECT_NEAR(s.energy_wh(), e.energy_j / 3600, 1e-15);
            EXPECT_NEAR(s.charge_mah(), e.charge_mah, 1e-12);
            // In the malformed case the row "2,x,1" is counted and skipped. The row at 3 s then
            // spans the 2 s back to the row at 1 s: 10 W × 2 s = 20 J.
            EXPECT_EQ(s.malformed.count, e.malformed);
        }
    }
}

// Runs the built quarn-cli as a child process and checks its exit status, stdout and stderr for a
// JSON summary, an empty window, text output, a binary file and an inverted window.
TEST(SessionSummary, CommandLinePrintsTheJsonObjectAndRefusesWrongFiles) {
    SessionFolder folder;
    const auto file = folder.write("s.csv", SMALL);
    const auto run = [](const QStringList& args) {
        QProcess cli;
        // QUARN_BUILD_DIR is pasted onto the literal, so the path points at the binary in the
        // build tree. A run that takes longer than 15 s fails the check.
        cli.start(QUARN_BUILD_DIR "/quarn-cli", args);
        EXPECT_TRUE(cli.waitForFinished(15000));
        return std::tuple{cli.exitCode(), cli.readAllStandardOutput().toStdString(), cli.readAllStandardError().toStdString()};
    };
    const QString path = QString::fromStdString(file.string());

    // The same window as the "from" case: rows at 4 and 10 ms, so mean voltage is 4.5 and energy
    // is 4 W × 0.006 s = 0.024 J.
    const auto [status, out, err] = run({"summary", path, "--json", "--from", "0.003"});
    ASSERT_EQ(status, 0) << err;
    const auto json = nlohmann::json::parse(out);
    EXPECT_EQ(json["rows"], 2);
    EXPECT_NEAR(json["duration_s"].get<double>(), 0.006, 1e-12);
    EXPECT_EQ(json["voltage"], (nlohmann::json{{"mean", 4.5}, {"min", 4.0}, {"max", 5.0}}));
    EXPECT_EQ(json["power"]["max"], 10.0);
    EXPECT_NEAR(json["energy_j"].get<double>(), 0.024, 1e-12);
    EXPECT_NEAR(json["energy_wh"].get<double>(), 0.024 / 3600, 1e-15);
    EXPECT_NEAR(json["charge_mah"].get<double>(), 0.006 / 3.6, 1e-12);
    EXPECT_EQ(json["malformed_rows"], 0);

    // A window past every row still exits 0. With no rows, the means are JSON null rather than a
    // division by zero.
    const auto [empty_status, empty_out, empty_err] = run({"summary", path, "--json", "--from", "100"});
    EXPECT_EQ(empty_status, 0) << empty_err;
    EXPECT_TRUE(nlohmann::json::parse(empty_out)["current"]["mean"].is_null()) << empty_out;

    // Without --json the CLI prints labelled lines, and the energy is printed with six decimals.
    const auto [text_status, text_out, text_err] = run({"summary", path});
    EXPECT_EQ(text_status, 0);
    EXPECT_NE(text_out.find("rows: 3\n"), std::string::npos) << text_out;
    EXPECT_NE(text_out.find("energy: 0.044000 J"), std::string::npos) << text_out;

    // Bytes with an embedded NUL are refused with status 1, an empty stdout and a reason on
    // stderr.
    const auto binary = folder.write("b.csv", std::string("\x01\x00\x02", 3));
    const auto [bad_status, bad_out, bad_err] = run({"summary", QString::fromStdString(binary.string())});
    EXPECT_EQ(bad_status, 1);
    EXPECT_TRUE(bad_out.empty());
    EXPECT_NE(bad_err.find("not a text file"), std::string::npos) << bad_err;

    // A --from after --to is refused with status 64, which is kept apart from the status 1 for an
    // unreadable file.
    EXPECT_EQ(std::get<0>(run({"summary", path, "--from", "2", "--to", "1"})), 64);
}
