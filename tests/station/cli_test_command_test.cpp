// quarn-cli test against the simulated tester: the exit status tells the verdict, a missing or lost
// tester and a bad command line apart; the report, the session folder and the results database
// hold the run, also one cut short by an unplug.

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <fstream>
#include <regex>

#include "cli/cli_process.h"
#include "sessions/opened_session.h"
#include "station/results_database.h"
#include "support/sim_process.h"

namespace {

// Exit statuses the command must return; a pass exits with 0.
constexpr int EXIT_FAIL = 1, EXIT_NO_TESTER = 2, EXIT_TESTER_LOST = 3, EXIT_USAGE = 64;

// A 3 s plan for the simulator's steady 5 V and 1 A with Qi packets; `floor_v` is the voltage
// floor, above 5 V for a failing unit.
std::string plan_json(double floor_v) {
    // std::to_string writes six decimals, such as 4.750000, which is still a JSON number. A floor
    // of 4.75 passes the simulator's 5 V, and 5.5 fails it.
    return R"({"name": "bench check", "duration_s": 3, "rules": [
        {"name": "transfer starts", "kind": "transfer_starts_within", "seconds": 2},
        {"name": "mean power", "kind": "mean", "quantity": "power", "min": 4.5, "max": 5.5, "from_s": 0.5},
        {"name": "voltage floor", "kind": "min", "quantity": "voltage", "min": )" +
           std::to_string(floor_v) + R"(},
        {"name": "clean packets", "kind": "no_checksum_errors"}]})";
}

// Runs in a folder of its own, which the program's results.db and session folders go to.
class CliTestCommand : public testing::Test {
protected:
    void SetUp() override {
        _previous = QDir::currentPath();
        // The program writes results.db and session folders to the current folder, so the test
        // moves into the temporary one.
        QDir::setCurrent(_dir.path());
    }
    // Restores the previous folder before the QTemporaryDir member deletes its folder on
    // destruction.
    void TearDown() override { QDir::setCurrent(_previous); }

    std::string path(const std::string& name) const { return (_dir.path() + "/").toStdString() + name; }
    std::string write_plan(const std::string& name, const std::string& json) const {
        // The temporary stream is flushed and closed at the end of this statement, so the file is
        // complete before its path is returned.
        std::ofstream(path(name)) << json;
        return path(name);
    }
    std::vector<StoredRun> stored_runs() const {
        // Reads the runs stored in the temporary folder's results.db.
        return ResultsDatabase(ResultsTarget::parse(path("results.db")), path("results.db")).runs({});
    }

    QTemporaryDir _dir;
    QString _previous;
};

std::string pdf_text(const std::string& file) {
    QProcess pdftotext;
    // -layout keeps table columns on one line, and - sends the text to standard output.
    pdftotext.start("pdftotext", {"-layout", QString::fromStdString(file), "-"});
    // A timeout returns a marker string, so the text checks fail and print it instead of the test
    // hanging.
    if (!pdftotext.waitForFinished(20000)) return "(pdftotext did not finish)";
    // The PDF's fonts join "fi" and "fl" into ligatures, which come back as single characters.
    return QString::fromUtf8(pdftotext.readAllStandardOutput()).replace(QChar(0xFB01), "fi").replace(QChar(0xFB02), "fl").toStdString();
}

TEST_F(CliTestCommand, PassingUnitExitsZeroWithReportSessionAndResult) {
    // 5 V at 1 A is 5 W, inside the plan's 4.5 to 5.5 W. The Qi packets let the transfer-start and
    // checksum rules pass.
    SimProcess sim({"--vout-mv", "5000", "--isense-ma", "1000", "--qi-rate", "50"});
    const auto result = CliProcess::run({"test", write_plan("plan.json", plan_json(4.75)), "--dut", "SN-0001", "--report",
                                         path("SN-0001.html"), "--operator", "Li"});
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("PASS: SN-0001 (bench check"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("  voltage floor: pass (measured 5 V; limit min voltage >= 4.75 V)"), std::string::npos)
        << result.out;

    std::ifstream html(path("SN-0001.html"));
    const std::string report((std::istreambuf_iterator<char>(html)), {});
    EXPECT_NE(report.find("<span class=\"pass\">PASS</span>"), std::string::npos);
    // The report must show the serial number that the simulator reports when no --serial is given.
    EXPECT_NE(report.find("<td>QT2412000017</td>"), std::string::npos);  // the tester's serial number
    EXPECT_NE(report.find("data:image/png;base64,"), std::string::npos);

    const auto runs = stored_runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_TRUE(runs[0].passed);
    EXPECT_EQ(runs[0].dut, "SN-0001");
    EXPECT_EQ(runs[0].operator_name, "Li");
    EXPECT_EQ(runs[0].report_path, path("SN-0001.html"));
    // The run's session opens as any recording does: rows, packets on the rows' clock, metadata.
    const OpenedSession session = open_session(std::filesystem::path(runs[0].session_path) / "record.csv");
    // More than 50 rows over a 3 s run at the 20 ms period checked below.
    EXPECT_GT(session.data.rows.time.size(), 50u);
    EXPECT_NEAR(session.data.rows.voltage.front(), 5.0, 0.05);
    EXPECT_EQ(session.packets.malformed.count, 0u);
    ASSERT_GT(session.packets.packets.size(), 20u);
    EXPECT_GE(session.packets.packets.front().time, 0.0);
    // Packet times are on the session's clock, so they fall between 0 and a little over the 3 s
    // run.
    EXPECT_LT(session.packets.packets.back().time, 3.5);
    ASSERT_TRUE(session.metadata.metadata);
    EXPECT_EQ(session.metadata.metadata->tester_serial, "QT2412000017");
    EXPECT_EQ(session.metadata.metadata->period_ms, 20);
    EXPECT_NE(session.metadata.metadata->note.find("plan \"bench check\", unit SN-0001, operator Li"), std::string::npos)
        << session.metadata.metadata->note;
    EXPECT_NE(session.metadata.metadata->note.find(": PASS; report " + path("SN-0001.html")), std::string::npos);
}

TEST_F(CliTestCommand, FailingUnitExitsOneAndThePdfNamesTheRule) {
    SimProcess sim({"--vout-mv", "5000", "--isense-ma", "1000", "--qi-rate", "50"});
    const auto result = CliProcess::run({"test", write_plan("plan.json", plan_json(5.5)), "--dut", "SN-0002", "--report",
                                         path("SN-0002.pdf"), "--results", path("line.db")});
    ASSERT_EQ(result.status, EXIT_FAIL) << result.out << result.err;
    EXPECT_NE(result.out.find("FAIL: SN-0002"), std::string::npos) << result.out;

    const std::string text = pdf_text(path("SN-0002.pdf"));
    EXPECT_NE(text.find("Verdict: FAIL"), std::string::npos) << text;
    for (const char* rule : {"transfer starts", "mean power", "clean packets"})
        EXPECT_NE(text.find(rule), std::string::npos) << rule << "\n" << text;
    // The failing rule's row: limit, measured value, verdict and the time of the first failure.
    const auto row = text.find("voltage floor");
    ASSERT_NE(row, std::string::npos) << text;
    // Compared without blanks, which the text's layout spreads at will.
    std::string line = text.substr(row, text.find('\n', row) - row);
    // Blanks are removed, so the regex joins limit, measured value, verdict and a time with three
    // decimals at the end of the line.
    std::erase(line, ' ');
    EXPECT_TRUE(std::regex_search(line, std::regex(R"(minvoltage>=5\.5V5Vfail0\.\d{3}s$)"))) << line;

    const auto runs = ResultsDatabase(ResultsTarget::parse(path("line.db")), path("results.db")).runs({});
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_FALSE(runs[0].passed);
    // The session viewer marks the failure where it happened.
    const auto metadata = read_session_metadata(std::filesystem::path(runs[0].session_path) / "record.meta.json").metadata;
    ASSERT_TRUE(metadata);
    ASSERT_EQ(metadata->markers.size(), 1u);
    EXPECT_EQ(metadata->markers[0].label, "FAIL voltage floor");
    // The 5 V floor is broken from the first samples on, so the marker lands within the first
    // second.
    EXPECT_LT(metadata->markers[0].time, 1.0);
}

TEST_F(CliTestCommand, LostTesterExitsThreeAndTheRunIsKept) {
    // The tester vanishes after 1 s of a 3 s plan.
    SimProcess sim({"--qi-rate", "50", "--unplug-after", "1"});
    const auto result = CliProcess::run({"test", write_plan("plan.json", plan_json(4.75)), "--dut", "SN-0003", "--report",
                                         path("SN-0003.pdf")});
    ASSERT_EQ(result.status, EXIT_TESTER_LOST) << result.out << result.err;
    EXPECT_NE(result.err.find("the tester was lost"), std::string::npos) << result.err;
    const auto runs = stored_runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_FALSE(runs[0].passed);
    // The stored run lasts only until the tester was lost, and the report is still written.
    EXPECT_LT(runs[0].duration_s, 3.0);
    EXPECT_TRUE(std::filesystem::exists(path("SN-0003.pdf")));
}

TEST_F(CliTestCommand, NoTesterExitsTwo) {
    const auto result = CliProcess::run({"test", write_plan("plan.json", plan_json(4.75)), "--dut", "SN-0004", "--report",
                                         path("r.pdf"), "--port", "/dev/quarn-no-such-tester"});
    EXPECT_EQ(result.status, EXIT_NO_TESTER) << result.err;
    EXPECT_FALSE(std::filesystem::exists(path("results.db")));
}

TEST_F(CliTestCommand, WrongCommandLinesAndBadPlansExitSixtyFour) {
    const std::string plan = write_plan("plan.json", plan_json(4.75));
    const std::string bad_plan =
        write_plan("bad.json", R"({"name": "b", "duration_s": 3, "rules": [{"name": "floor", "kind": "min", "quantity": "voltage", "min": 4, "typo": 1}]})");
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"test", bad_plan, "--dut", "A", "--report", path("r.pdf")}, "rule \"floor\": unknown key \"typo\""},
        {{"test", plan, "--report", path("r.pdf")}, "test needs --dut LABEL"},
        {{"test", plan, "--dut", "A"}, "test needs --report FILE"},
        {{"test", plan, "--dut", "A", "--report", path("r.txt")}, "the name must end in .html or .pdf"},
        {{"test", plan, "--dut", "A", "--report", path("r.pdf"), "--duration", "1.5"},
         "rule \"transfer starts\": \"seconds\" must be above 0 and at most the 1.5 s of the run"},
        {{"test", plan, "--dut", "A", "--report", path("r.pdf"), "--results", "postgresql://u:pw@h/db"},
         "a password in the address would be stored in clear"},
        {{"test", path("missing.json"), "--dut", "A", "--report", path("r.pdf")}, "cannot read the plan"},
    };
    // Each case must exit with 64 and print its own message on stderr.
    for (const auto& [args, message] : cases) {
        const auto result = CliProcess::run(args);
        EXPECT_EQ(result.status, EXIT_USAGE) << message;
        EXPECT_NE(result.err.find(message), std::string::npos) << result.err;
    }
}

}  // namespace
