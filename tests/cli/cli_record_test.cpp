// quarn-cli record against a simulated tester: the recorder's file, written as the samples come,
// with the summary at the end; kept when the tester is unplugged.

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "cli_process.h"
#include "support/sim_process.h"
#include "vesk_gui/core/record_csv.h"

namespace {

constexpr int EXIT_TESTER_LOST = 3;

std::vector<std::string> file_lines(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The record rows (time, voltage, current) of `file`; fails on any line not in the form of the
// application's recorder (its header, "%f" numbers).
std::vector<std::array<double, 3>> record_rows(const std::filesystem::path& file) {
    static const std::regex row(R"(^(-?\d+\.\d{6}),(-?\d+\.\d{6}),(-?\d+\.\d{6})$)");
    const auto lines = file_lines(file);
    std::vector<std::array<double, 3>> rows;
    EXPECT_FALSE(lines.empty());
    if (lines.empty()) return rows;
    EXPECT_EQ(lines.front(), RECORD_CSV_HEADER);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::smatch m;
        if (!std::regex_match(lines[i], m, row)) {
            ADD_FAILURE() << "line " << i << ": \"" << lines[i] << "\"";
            continue;
        }
        rows.push_back({std::stod(m[1]), std::stod(m[2]), std::stod(m[3])});
    }
    return rows;
}

// A value of the summary's "name: value" line.
double summary_value(const std::string& out, const std::string& name) {
    const auto at = out.find(name + ": ");
    if (at == std::string::npos) {
        ADD_FAILURE() << "no \"" << name << "\" in the summary:\n" << out;
        return 0;
    }
    return std::stod(out.substr(at + name.size() + 2));
}

TEST(CliRecord, WritesTheRecordersFormatAndSummarises) {
    SimProcess sim({"--vout-mv", "5000", "--isense-ma", "1200"});
    const auto file = sim.dir() / "bench-run.csv";
    CliProcess cli({"record", file.string(), "--duration", "1", "--period", "10"});
    ASSERT_EQ(cli.wait_exit(), 0) << cli.err();

    const auto rows = record_rows(file);
    EXPECT_GE(rows.size(), 80u);
    // The first frame only fixed the origin; frames that came in one read share its time stamp.
    double previous_time = 0.0;
    for (const auto& r : rows) {
        EXPECT_GE(r[0], previous_time);
        previous_time = r[0];
        EXPECT_DOUBLE_EQ(r[1], 5.0);
        EXPECT_DOUBLE_EQ(r[2], 1.2);
    }
    EXPECT_GT(rows.back()[0], 0.8);
    const std::string out = cli.out();
    EXPECT_EQ(summary_value(out, "samples"), static_cast<double>(rows.size()));
    EXPECT_NEAR(summary_value(out, "mean power"), 6.0, 1e-6);
    EXPECT_NEAR(summary_value(out, "energy"), 6.0 * rows.back()[0], 1e-3);
    ASSERT_TRUE(sim.wait_for_command([](const auto& c) { return SimProcess::is_text(c, "getmsg 0"); }));
}

TEST(CliRecord, AnUnplugKeepsTheRowsRecorded) {
    SimProcess sim({"--unplug-after", "1.5"});
    const auto file = sim.dir() / "unplugged.csv";
    CliProcess cli({"record", file.string(), "--duration", "30", "--period", "10"});
    ASSERT_EQ(cli.wait_exit(), EXIT_TESTER_LOST) << cli.err();
    EXPECT_GE(record_rows(file).size(), 80u);
}

TEST(CliRecord, RefusesToReplaceAFileOrWriteWhereItCannot) {
    SimProcess sim;
    const auto existing = sim.dir() / "earlier.csv";
    std::ofstream(existing) << "keep me\n";
    const auto r = CliProcess::run({"record", existing.string(), "--duration", "1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("already exists"), std::string::npos) << r.err;
    EXPECT_EQ(file_lines(existing), std::vector<std::string>{"keep me"});

    const auto unwritable = CliProcess::run({"record", "/nonexistent-folder/run.csv", "--duration", "1"});
    EXPECT_EQ(unwritable.status, 1);
    EXPECT_NE(unwritable.err.find("/nonexistent-folder/run.csv"), std::string::npos) << unwritable.err;
}

}  // namespace
