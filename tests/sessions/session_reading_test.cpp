// Reading session CSV files: the three layouts, malformed rows with their line numbers (a torn last
// row at every byte), files that are not sessions, and the same rows whatever the number of ranges
// read side by side.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <bit>
#include <charconv>
#include <random>
#include <string>
#include <vector>

#include "sessions/session_rows.h"
#include "sessions/session_summary.h"
#include "sessions/session_files_fixture.h"

namespace {

constexpr std::string_view RECORD = "time/s,voltage/V,current/A\n";
constexpr std::string_view EXPORT = "time/s,voltage/V,current/A,power/W,resistance/ohm\n";

// Copies every row out through row(i), so results compare as whole rows whatever way the loaded
// columns are stored.
std::vector<SessionRow> rows_of(const LoadedSession& s) {
    std::vector<SessionRow> rows;
    for (std::size_t i = 0; i < s.rows.size(); ++i) rows.push_back(s.rows.row(i));
    return rows;
}

// Exact equality: each parsed value must be the very double the test wrote, not a near one; a size
// mismatch returns false before any indexing.
bool same_rows(const std::vector<SessionRow>& a, const std::vector<SessionRow>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].time != b[i].time || a[i].voltage != b[i].voltage || a[i].current != b[i].current) return false;
    return true;
}

}  // namespace

TEST(SessionReading, LayoutsAndMalformedRowsWithTheirLineNumbers) {
    // Long lines first, then many short ones: a range holds far more rows than its start suggests.
    std::string shortening(RECORD);
    std::vector<SessionRow> shortening_rows;
    for (int i = 0; i < 40000; ++i) {
        // Times of i*0.5 and the voltage 5.25 are exact in binary, so the formatted text parses
        // back equal to the stored row.
        const SessionRow row{i < 4000 ? 100000 + i * 0.5 : i, i < 4000 ? 5.25 : 5, 1};
        shortening += i < 4000 ? fmt::format("{:.9f},{:.12f},1.000000000000\n", row.time, row.voltage)
                               : fmt::format("{},{},1\n", row.time, row.voltage);
        shortening_rows.push_back(row);
    }
    const struct {
        const char* what;
        std::string text;
        std::vector<SessionRow> rows;
        std::vector<std::uint64_t> malformed_lines;
    } cases[] = {
        {"record", std::string(RECORD) + "0.002000,5.000000,1.500000\n0.004000,5.010000,-0.250000\n",
         {{0.002, 5.0, 1.5}, {0.004, 5.01, -0.25}}, {}},
        {"windows line ends and a spreadsheet's BOM", "\xEF\xBB\xBFtime/s,voltage/V,current/A\r\n1,2,3\r\n4,5,6\r\n",
         {{1, 2, 3}, {4, 5, 6}}, {}},
        {"export: power and resistance are checked and dropped",
         std::string(EXPORT) + "0.1,5,0,0,10000000.000000\n0.2,5,1,5,x\n0.3,5,1,5,5\n", {{0.1, 5, 0}, {0.3, 5, 1}}, {3}},
        {"stream", "time/s,voltage/V,current/A,power/W\n0,1,2,2\n", {{0, 1, 2}}, {}},
        {"text, wrong counts, spaces, non-finite numbers, blank lines",
         std::string(RECORD) + "1,2,3\nabc,2,3\n1,2\n1,2,3,4\n\n 1,2,3\n1,2,nan\n1,inf,3\n1,,3\n2,3,4\n",
         {{1, 2, 3}, {2, 3, 4}}, {3, 4, 5, 7, 8, 9, 10}},
        {"torn last row", std::string(RECORD) + "1,2,3\n2,3,4.5", {{1, 2, 3}}, {3}},
        {"lines shorter further on", shortening + "x\n", shortening_rows, {40002}},
    };
    // One file name is rewritten per case, so each case reads only its own text.
    SessionFolder folder;
    for (const auto& c : cases) {
        const auto file = folder.write("s.csv", c.text);
        // Reading in 1, 2 or 5 ranges must give the same rows and the same malformed lines, and
        // the summary path must report the same lines too.
        for (std::size_t parts : {1, 2, 5}) {
            const LoadedSession s = load_session_rows(file, nullptr, parts);
            EXPECT_TRUE(same_rows(rows_of(s), c.rows)) << c.what << ", " << parts << " parts";
            EXPECT_EQ(s.malformed.count, c.malformed_lines.size()) << c.what;
            EXPECT_EQ(s.malformed.lines, c.malformed_lines) << c.what << ", " << parts << " parts";
            EXPECT_EQ(summarize_session(file, {}, nullptr, parts).malformed.lines, c.malformed_lines) << c.what;
        }
    }
}

TEST(SessionReading, ARowTornAtEveryByteIsReportedAndTheRowsBeforeItKept) {
    const std::string whole = std::string(RECORD) + "0.002000,5.000000,1.500000\n0.004000,5.010000,1.490000\n";
    // rfind starting two bytes from the end finds the newline closing the first data row; the byte
    // after it starts the last row.
    const std::size_t last_row = whole.rfind('\n', whole.size() - 2) + 1;
    SessionFolder folder;
    for (std::size_t cut = last_row + 1; cut < whole.size(); ++cut) {
        const auto file = folder.write("torn.csv", whole.substr(0, cut));
        const LoadedSession s = load_session_rows(file);
        ASSERT_EQ(s.rows.size(), 1u) << "cut at " << cut;
        EXPECT_EQ(s.rows.voltage[0], 5.0);
        EXPECT_EQ(s.malformed.lines, std::vector<std::uint64_t>{3}) << "cut at " << cut;
    }
}

// The binary case gives an explicit length because the literal holds NUL bytes that would
// otherwise end the string early.
TEST(SessionReading, FilesThatAreNotSessionsSayWhy) {
    const struct {
        const char* what;
        std::string text;
        SessionFileProblem problem;
    } cases[] = {
        {"empty", "", SessionFileProblem::Empty},
        {"binary", std::string("\x7F" "ELF\x02\x01\x01\0\0\0", 10), SessionFileProblem::Binary},
        {"header only", std::string(RECORD), SessionFileProblem::NoRows},
        {"header without line end", "time/s,voltage/V,current/A", SessionFileProblem::NoRows},
        {"only malformed rows", std::string(RECORD) + "a,b,c\n", SessionFileProblem::NoRows},
        {"another CSV", "date,open,close\n2024-01-01,1,2\n", SessionFileProblem::NotSessionCsv},
        {"a Qi log", "12:00:01.123 -> 01 02 03\n", SessionFileProblem::NotSessionCsv},
    };
    SessionFolder folder;
    for (const auto& c : cases) {
        const auto file = folder.write("wrong.csv", c.text);
        try {
            load_session_rows(file);
            ADD_FAILURE() << c.what << " opened";
        } catch (const SessionFileError& e) {
            EXPECT_EQ(e.problem(), c.problem) << c.what << ": " << e.what();
            // Every error message must name the file it failed on.
            EXPECT_NE(std::string(e.what()).find("wrong.csv"), std::string::npos) << e.what();
        }
    }
    // An empty name yields the folder path itself, which must fail as unreadable just like a
    // missing file.
    for (const auto& missing : {folder.path("absent.csv"), folder.path("")}) {
        try {
            load_session_rows(missing);
            ADD_FAILURE() << missing << " opened";
        } catch (const SessionFileError& e) {
            EXPECT_EQ(e.problem(), SessionFileProblem::Unreadable) << e.what();
        }
    }
}

TEST(SessionReading, CancelStopsTheReading) {
    SessionFolder folder;
    std::string text(RECORD);
    for (int i = 0; i < 1000; ++i) text += std::to_string(i) + ",5,1\n";
    ReadControl control;
    // Cancel is set before reading starts, so the load must throw rather than return any rows.
    control.cancel = true;
    EXPECT_THROW(load_session_rows(folder.write("s.csv", text), &control), ReadCancelled);
}

// Comparing bit patterns catches a one-ulp rounding difference and tells -0 from 0, which plain ==
// would miss.
TEST(SessionReading, NumbersAreTheDoublesFromCharsGives) {
    std::string text(RECORD);
    std::vector<std::string> numbers{"0.000000", "-0.000000", "1", "1.", ".5", "0.1", "0.3", "5.123456",
                                     "86399.998000", "10000000.000000", "123456789.012345", "-4.999999",
                                     "0.000001", "9007199254740993", "1e-3", "2.5E2", "12345678901234567890.5",
                                     "00000000000000000001.25"};
    std::mt19937_64 random(11);
    for (int i = 0; i < 2000; ++i) {
        const double value = std::uniform_real_distribution<double>(-1e6, 1e6)(random);
        // Random values with 0 to 9 decimals widen coverage beyond the fixed list.
        numbers.push_back(fmt::format("{:.{}f}", value, static_cast<int>(random() % 10)));
    }
    for (const auto& n : numbers) text += n + ",0,0\n";
    SessionFolder folder;
    const LoadedSession s = load_session_rows(folder.write("n.csv", text));
    ASSERT_EQ(s.rows.size(), numbers.size());
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        double expected = 0;
        std::from_chars(numbers[i].data(), numbers[i].data() + numbers[i].size(), expected);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(s.rows.time[i]), std::bit_cast<std::uint64_t>(expected)) << numbers[i];
    }
    // What from_chars refuses stays refused.
    const LoadedSession bad = load_session_rows(folder.write("b.csv", std::string(RECORD) + "+1,0,0\n-,0,0\n1.2.3,0,0\n--1,0,0\n0x10,0,0\n2,0,0\n"));
    EXPECT_EQ(bad.malformed.lines, (std::vector<std::uint64_t>{2, 3, 4, 5, 6}));
}
