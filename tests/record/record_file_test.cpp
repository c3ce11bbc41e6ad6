// The record and dump CSV files byte for byte, the recording's time origin, incremental saving,
// and what a folder that cannot be written or a full disk leave behind.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>
#include <sstream>
#include <vector>

#include "support/file_size_limit.h"
#include "vesk_gui/core/record_csv.h"
#include "vesk_gui/core/record_data.h"

namespace {

// Reads the whole file in binary mode so the byte-for-byte comparisons see line endings exactly as
// written; a file that cannot be opened yields an empty string.
std::string read_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each TempDir is a fresh directory that QTemporaryDir removes with its contents when it goes out
// of scope; the slash operator returns a plain std::filesystem path, so it can be chained as in
// dir / "missing" / "r.csv".
struct TempDir {
    QTemporaryDir dir;
    std::filesystem::path operator/(const char* name) const {
        return std::filesystem::path(dir.path().toStdString()) / name;
    }
};

// The fields are in voltage, current, time order, while add_sample takes time, voltage, current,
// so the loop below reorders them.
struct Reading {
    double v, i, t;
};

}  // namespace

TEST(RecordFile, RowsAreTimedFromTheFirstSampleWhichIsNotRecorded) {
    const struct {
        std::vector<Reading> samples;
        const char* text;
    } cases[] = {
        {{}, "time/s,voltage/V,current/A\n"},
        {{{5, 1, 100}}, "time/s,voltage/V,current/A\n"},
        {{{5, 1, 100}, {5.01, 0.5, 100.25}}, "time/s,voltage/V,current/A\n0.250000,5.010000,0.500000\n"},
        {{{1, 1, 100}, {-0.0000004, 1e7, 101}, {12.3456789, 0, 1e5}},
         "time/s,voltage/V,current/A\n1.000000,-0.000000,10000000.000000\n99900.000000,12.345679,0.000000\n"},
    };
    // Worked case: samples at t = 100 and 100.25 give one row at 0.25 s, because the first sample
    // sets the origin and is not itself written. In the last case the origin is 100, so t = 101
    // and 1e5 become 1 and 99900. Six decimals round 12.3456789 to 12.345679 and keep the sign of
    // -0.0000004 as -0.000000.
    for (const auto& c : cases) {
        // A new directory for each case keeps the files of earlier cases from being read.
        TempDir dir;
        RecordData record(dir / "r.csv");
        for (const Reading& s : c.samples) record.add_sample({s.t, s.v, s.i});
        record.finish();
        EXPECT_EQ(read_file(dir / "r.csv"), c.text) << c.samples.size() << " samples";
        // There is one row fewer than samples, and zero rather than minus one when there were no
        // samples.
        EXPECT_EQ(record.rows_written(), c.samples.empty() ? 0 : c.samples.size() - 1);
    }
}

TEST(RecordFile, EachSaveAppendsOnlyTheRowsSinceTheLastAndHoldsNoneBack) {
    TempDir dir;
    RecordData record(dir / "r.csv");
    EXPECT_EQ(read_file(dir / "r.csv"), "time/s,voltage/V,current/A\n");  // on the disk from the start
    // The sample at t = 10 becomes the origin, so the one at 10.5 is the only row, at 0.5 s. The
    // later samples land at 1.0 and 1.5 s.
    record.add_sample({10, 1, 1});
    record.add_sample({10.5, 2, 0.5});
    record.save();
    // Save writes everything added so far, so nothing is left pending.
    EXPECT_EQ(record.rows_pending(), 0u);
    EXPECT_EQ(read_file(dir / "r.csv"), "time/s,voltage/V,current/A\n0.500000,2.000000,0.500000\n");
    record.save();  // nothing new: nothing written
    record.add_sample({11, 3, 0.25});
    record.add_sample({11.5, 4, 0.125});
    // Finish writes the two rows added since the last save. The count of three covers the rows
    // from both writes.
    record.finish();
    EXPECT_EQ(read_file(dir / "r.csv"),
              "time/s,voltage/V,current/A\n0.500000,2.000000,0.500000\n1.000000,3.000000,0.250000\n"
              "1.500000,4.000000,0.125000\n");
    EXPECT_EQ(record.rows_written(), 3u);
}

TEST(RecordFile, StartingAgainUnderTheSameNameReplacesTheFile) {
    TempDir dir;
    {
        RecordData first(dir / "r.csv");
        first.add_sample({1, 1, 1});
        first.add_sample({2, 1, 1});
        // The inner block ends the first recording's lifetime before the second opens the same
        // path.
        first.finish();
    }
    RecordData second(dir / "r.csv");
    // Only the header remains, so the row of the first recording is gone.
    EXPECT_EQ(read_file(dir / "r.csv"), "time/s,voltage/V,current/A\n");
}

TEST(RecordFile, AFolderThatCannotBeWrittenFailsAtTheStartNamingTheFile) {
    TempDir dir;
    // The parent folder does not exist, so the constructor itself throws, before any sample is
    // added.
    const auto file = dir / "missing" / "r.csv";
    try {
        RecordData record(file);
        FAIL() << "no failure";
    } catch (const std::runtime_error& e) {
        // The message must contain the full path, not just the file name.
        EXPECT_NE(std::string(e.what()).find(file.string()), std::string::npos) << e.what();
    }
}

TEST(RecordFile, AFullDiskKeepsTheWholeRowsWrittenAndThePendingOnes) {
    TempDir dir;
    RecordData record(dir / "r.csv");
    record.add_sample({10, 1, 1});
    record.add_sample({11, 2, 2});
    record.save();
    // Holds the header and the one row at 1.0 s written by the first save.
    const std::string before = read_file(dir / "r.csv");
    for (int n = 0; n < 100; ++n) record.add_sample({12.0 + n, 3, 3});
    {
        FileSizeLimit limit(before.size() + 100);  // room for a row and a half
        // The limit lives only inside this block, so the save after it runs without the limit.
        EXPECT_THROW(record.save(), std::runtime_error);
    }
    EXPECT_EQ(read_file(dir / "r.csv"), before);  // no half row at the end
    // The failed save keeps all 100 rows pending rather than dropping those that did not fit. The
    // next save writes them, which makes 101 rows with the earlier one.
    EXPECT_EQ(record.rows_pending(), 100u);
    record.save();  // room again: nothing was lost
    EXPECT_EQ(record.rows_written(), 101u);
}

TEST(DumpFile, HeaderAndFiveColumnsOfPercentF) {
    // Values are printed as given: 4.9999995 prints as 5.000000 at six decimals, and the
    // resistance column carries whatever it is handed, including 1e7 and a negative value.
    const std::vector<double> t{0, 0.02}, v{5, 4.9999995}, i{0, -0.5}, p{0, -2.5}, r{1e7, -10};
    EXPECT_EQ(dump_csv_text({t, v, i, p, r}),
              "time/s,voltage/V,current/A,power/W,resistance/ohm\n"
              "0.000000,5.000000,0.000000,0.000000,10000000.000000\n"
              "0.020000,5.000000,-0.500000,-2.500000,-10.000000\n");
    // An empty set of columns still gives the header line.
    EXPECT_EQ(dump_csv_text({}), "time/s,voltage/V,current/A,power/W,resistance/ohm\n");
}

TEST(DumpFile, AFailedWriteLeavesTheExistingFileAsItWas) {
    TempDir dir;
    const auto file = dir / "dump.csv";
    const std::vector<double> one{1};
    // This one-row dump is the content that the failed writes below must leave untouched.
    write_dump_csv(file, {one, one, one, one, one});
    const std::string before = read_file(file);
    // Larger and smaller than the writer's buffer: the failure shows at the write or at the flush.
    for (std::size_t rows : {10000, 3}) {
        const std::vector<double> many(rows, 2.0);
        {
            FileSizeLimit limit(before.size() + 10);
            EXPECT_THROW(write_dump_csv(file, {many, many, many, many, many}), std::runtime_error) << rows;
        }
        EXPECT_EQ(read_file(file), before);
        // The temporary directory still holds only dump.csv, so a failed write leaves no other
        // file next to it.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()), {}), 1);  // no leftovers
    }
}

TEST(RecordFileName, LocalStartTimeToTheSecond) {
    std::tm local{};
    // tm_year counts from 1900 and tm_mon from zero, so a month of 2 appears as 03 in the name.
    local.tm_year = 2025 - 1900;
    local.tm_mon = 2;
    local.tm_mday = 7;
    local.tm_hour = 14;
    local.tm_min = 5;
    local.tm_sec = 9;
    // A value of -1 lets mktime work out daylight saving itself, so the name shows the same hour
    // and minute that were set.
    local.tm_isdst = -1;
    EXPECT_EQ(record_file_name(std::mktime(&local)), "record_2025-03-07_14-05-09.csv");
}
