// The analyzer's decoded view: the table of a conversation (fields in words, marked rows), the
// filter as the user types it, the statistics pane, "Export Decoded", and the whole path from a
// simulated tester's scripted session through the codec into the table beside the unchanged log.

#include <gtest/gtest.h>

#include <QBrush>
#include <QTemporaryDir>
#include <QTest>

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

#include "controller/pimlo.h"
#include "support/event_loop.h"
#include "support/sim_process.h"
#include "vesk_gui/core/device_session.h"
#include "qi/qi_text.h"
#include "vesk_gui/windows/qi_decoded_export.h"
#include "vesk_gui/windows/qi_log_window.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Analyzer {
    // The window is bound to this session, so the session is declared first and built before it.
    DeviceSession session{1000};
    QiLogWindow window{session};

    // A packet as the codec hands it over, `t` seconds after an arbitrary start.
    void feed(qi::Direction direction, Bytes bytes, double t) {
        // The first stamp is seconds offset by 1000; the second adds t in milliseconds to a fixed
        // base; the bytes are moved into the packet.
        window.on_packet({direction, 1000.0 + t, 1'700'000'000'000 + static_cast<std::int64_t>(t * 1000), std::move(bytes)});
    }
    // model(), cell() and column() read the text the table shows through the model's data().
    QiPacketModel& model() const { return *window.packet_model; }
    QString cell(int row, int column) const { return model().index(row, column).data().toString(); }
    QStringList column(int column) const {
        QStringList texts;
        for (int row = 0; row < model().rowCount(); ++row) texts << cell(row, column);
        return texts;
    }
};

// A short conversation with one damaged packet.
void feed_conversation(Analyzer& a) {
    using qi::Direction;
    a.feed(Direction::Ask, {0x01, 0x80, 0x81}, 0.0);
    a.feed(Direction::Ask, {0x51, 0x0A, 0x00, 0x00, 0x43, 0x80, 0x98}, 0.1);
    a.feed(Direction::Fsk, {0xFF}, 0.11);
    a.feed(Direction::Ask, {0x03, 0x14, 0x17}, 0.3);
    a.feed(Direction::Ask, {0x03, 0xF7, 0xF4}, 0.5);
    a.feed(Direction::Ask, {0x04, 0x40, 0x00}, 0.6);  // bad checksum
    a.feed(Direction::Ask, {0x03, 0x00, 0x03}, 0.9);
    a.feed(Direction::Ask, {0x02, 0x01, 0x03}, 1.0);
}

std::string read_file(const QString& path) {
    std::ifstream in(path.toStdString(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(QiAnalyzer, TableShowsEachPacketDecodedAndMarksBadAndEndingRows) {
    Analyzer a;
    feed_conversation(a);
    EXPECT_EQ(a.model().rowCount(), 0);  // rows come in batches
    // wait_until polls until all eight packets have been moved into the model.
    ASSERT_TRUE(wait_until([&] { return a.model().rowCount() == 8; }, 2000));

    EXPECT_EQ(a.column(QiPacketModel::Fields),
              QStringList({"SIG 128", "CFG 5.0 W, window 8 × 4 ms, offset 3 × 4 ms, Neg", "ACK", "CE 20", "CE -9",
                           "RP8 64 (2.50 W)", "CE 0", "EPT Charge Complete (0x01)"}));
    EXPECT_EQ(a.column(QiPacketModel::Direction), QStringList({"ASK", "ASK", "FSK", "ASK", "ASK", "ASK", "ASK", "ASK"}));
    EXPECT_EQ(a.cell(4, QiPacketModel::Bytes), "03 F7 F4");
    EXPECT_EQ(a.cell(4, QiPacketModel::Packet), "Control Error");
    EXPECT_EQ(a.cell(4, QiPacketModel::Phase), "Power Transfer");
    EXPECT_EQ(a.cell(7, QiPacketModel::Phase), "Ended");
    // Row 5 is the bad-checksum packet; row 7, the ending one, is in the Ended phase.
    EXPECT_EQ(a.cell(5, QiPacketModel::Checksum), QiPacketModel::checksum_text(qi::ChecksumState::Bad));

    const auto background = [&](int row) { return a.model().index(row, 0).data(Qt::BackgroundRole); };
    const auto foreground = [&](int row) { return a.model().index(row, 0).data(Qt::ForegroundRole); };
    // Only the bad row has a background and only the ending row a foreground, with red component
    // 0xe5; an ordinary control-error row has neither.
    EXPECT_TRUE(background(5).isValid());
    EXPECT_FALSE(background(4).isValid());
    ASSERT_TRUE(foreground(7).isValid());
    EXPECT_EQ(foreground(7).value<QBrush>().color().red(), 0xe5);
    EXPECT_FALSE(foreground(4).isValid());
}

TEST(QiAnalyzer, FilterNarrowsTheTableAsTheUserTypes) {
    Analyzer a;
    a.window.show_log_window();
    feed_conversation(a);
    // "EPT|CE" is an alternation: rows whose fields contain either word remain, four of the eight.
    QTest::keyClicks(a.window.filter_edit, "EPT|CE");
    EXPECT_EQ(a.column(QiPacketModel::Fields),
              QStringList({"CE 20", "CE -9", "CE 0", "EPT Charge Complete (0x01)"}));
    // A half-typed expression keeps the rows of the last valid one.
    QTest::keyClicks(a.window.filter_edit, "(");
    // The unclosed "(" makes the expression invalid; the four rows stay and the tooltip carries a
    // message.
    EXPECT_EQ(a.model().rowCount(), 4);
    EXPECT_FALSE(a.window.filter_edit->toolTip().isEmpty());
    // Packets arriving later are filtered too.
    a.window.filter_edit->setText("0x02");
    a.feed(qi::Direction::Ask, {0x03, 0x01, 0x02}, 1.5);
    a.feed(qi::Direction::Ask, {0x02, 0x03, 0x01}, 1.6);
    // The late packets pass through the same filter as they arrive, so two rows remain.
    ASSERT_TRUE(wait_until([&] { return a.model().rowCount() == 2; }, 2000));
    EXPECT_EQ(a.cell(1, QiPacketModel::Fields), "EPT Over Temperature (0x03)");
    a.window.filter_edit->clear();
    // Clearing the filter shows all ten packets, eight plus two.
    EXPECT_EQ(a.model().rowCount(), 10);
}

TEST(QiAnalyzer, StatisticsPaneCountsTheConversation) {
    Analyzer a;
    a.window.show_log_window();
    feed_conversation(a);
    a.feed(qi::Direction::Ask, {0x01, 0x80, 0x81}, 1.2);
    // The ninth packet is a second SIG at 1.2 s.
    ASSERT_TRUE(wait_until([&] { return a.window.statistics_pane->value_of("数据包总数") == "9"; }, 2000));
    const QiStatisticsPane& pane = *a.window.statistics_pane;
    EXPECT_EQ(pane.value_of("校验错误"), "1");
    // The three control errors are 20, -9 and 0: minimum -9, maximum 20, mean 11 / 3 = 3.67.
    EXPECT_EQ(pane.value_of("控制错误"), "3");
    EXPECT_EQ(pane.value_of("最小"), "-9");
    EXPECT_EQ(pane.value_of("最大"), "20");
    EXPECT_EQ(pane.value_of("平均"), "3.67");
    // Their times 0.3, 0.5 and 0.9 s give gaps of 0.2 and 0.4 s: mean 0.30, longest 0.40.
    EXPECT_EQ(pane.value_of("平均间隔"), "0.30 s");
    EXPECT_EQ(pane.value_of("最长间隔"), "0.40 s");
    // The SIG at 1.2 s puts the conversation back in Ping; Ended spans the 0.20 s from the EPT at
    // 1.0 s, and Power Transfer's 0.70 s matches 0.3 s to 1.0 s.
    EXPECT_EQ(pane.value_of("当前阶段"), "Ping");
    EXPECT_EQ(pane.value_of("Control Error"), "3");
    EXPECT_EQ(pane.value_of("Power Transfer"), "0.70 s");
    EXPECT_EQ(pane.value_of("Ended"), "0.20 s");
}

TEST(QiAnalyzer, ExportWritesTheShownRowsAsCsvOrJsonLines) {
    Analyzer a;
    feed_conversation(a);
    // Moves pending packets into the model at once instead of waiting for the next batch.
    a.window.refresh_decoded();
    QTemporaryDir dir;
    const QString csv = dir.filePath("decoded.csv"), json = dir.filePath("decoded.jsonl");
    // export_format_of picks the format from the extension; this export runs unfiltered, the JSON
    // one after the filter is set.
    ASSERT_TRUE(export_decoded(a.model(), csv, export_format_of(csv)));
    a.window.filter_edit->setText("EPT|CE");
    ASSERT_TRUE(export_decoded(a.model(), json, export_format_of(json)));

    std::istringstream csv_text(read_file(csv));
    std::vector<std::string> rows;
    for (std::string line; std::getline(csv_text, line);) rows.push_back(line);
    ASSERT_EQ(rows.size(), 9u);
    EXPECT_EQ(rows[0], qi::CSV_HEADER);
    EXPECT_EQ(rows[5].rfind("0.500000,", 0), 0u) << rows[5];
    EXPECT_NE(rows[5].find(",ASK,0x03,Control Error,\"CE -9\",good,Power Transfer,03 F7 F4"), std::string::npos) << rows[5];

    std::istringstream json_text(read_file(json));
    std::vector<nlohmann::json> objects;
    for (std::string line; std::getline(json_text, line);) objects.push_back(nlohmann::json::parse(line));
    // The filtered export writes only the four shown rows, one JSON object per line, with decoded
    // fields as values.
    ASSERT_EQ(objects.size(), 4u);
    EXPECT_EQ(objects[1]["fields"]["control_error"], -9);
    EXPECT_EQ(objects[3]["fields"]["reason"], "Charge Complete");

    // Cancelling leaves no file.
    const QString cancelled = dir.filePath("cancelled.csv");
    for (int i = 0; i < 6000; ++i) a.feed(qi::Direction::Ask, {0x03, 0x00, 0x03}, 2.0 + i * 0.01);
    a.window.filter_edit->clear();
    // The callback returning false cancels the export, which then returns false and leaves no
    // file.
    EXPECT_FALSE(export_decoded(a.model(), cancelled, QiExportFormat::Csv, [](int, int) { return false; }));
    EXPECT_FALSE(QFile::exists(cancelled));
}

TEST(QiAnalyzer, ScriptedSessionFromTheTesterFillsTableBesideTheUnchangedLog) {
    SimProcess sim({"--qi-session"});
    Analyzer a;
    // The simulator plays a scripted session; the start button switches the protocol capture on,
    // and the second click switches it off.
    a.session.connect_normal(sim.port());
    a.window.show_log_window();
    a.window.btn_start_protocol->click();
    ASSERT_TRUE(wait_until([&] { return a.column(QiPacketModel::Packet).contains("End Power Transfer"); }, 10000));
    a.window.btn_start_protocol->click();

    const QStringList fields = a.column(QiPacketModel::Fields);
    EXPECT_EQ(fields.first(), "SIG 128");
    EXPECT_TRUE(fields.contains("CE -9"));
    EXPECT_TRUE(fields.contains("CFG 5.0 W, window 8 × 4 ms, offset 3 × 4 ms, Neg"));
    EXPECT_EQ(fields.last(), "EPT Charge Complete (0x01)");
    // A real session through the codec must produce no bad-checksum rows.
    EXPECT_FALSE(a.column(QiPacketModel::Checksum).contains(QiPacketModel::checksum_text(qi::ChecksumState::Bad)));

    // The log shows the same packets as before, line by line.
    QStringList packet_lines;
    // Only lines with a direction arrow are packet lines; there must be at least as many as table
    // rows.
    for (qsizetype i = 0; i < a.window.log_text->line_count(); ++i)
        if (a.window.log_text->line(i).contains("RX-> TX: ") || a.window.log_text->line(i).contains("TX-> RX: "))
            packet_lines << a.window.log_text->line(i);
    ASSERT_GE(packet_lines.size(), a.model().rowCount());
    EXPECT_TRUE(packet_lines[0].endsWith("[ASK] RX-> TX: 01 80 81 ")) << packet_lines[0].toStdString();
    EXPECT_TRUE(packet_lines.filter("[ASK] RX-> TX: 03 F7 F4 ").size() >= 1);
    // Each row's time is its log line's time.
    EXPECT_TRUE(packet_lines[0].startsWith("[" + a.cell(0, QiPacketModel::Time) + "]"));
}

}  // namespace
