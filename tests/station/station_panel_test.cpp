// The test panel against a simulated tester: a scanned label starts the run, the rules show their
// live states, the banner the verdict with the failed rules and their times, and the result
// reaches the results database; the Results window lists it with the pass rate.

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <fstream>

#include "postgres_server.h"
#include "station/results_database.h"
#include "support/sim_process.h"
#include "vesk_gui/core/app_paths.h"
#include "vesk_gui/core/device_session.h"
#include "vesk_gui/core/setting.h"
#include "vesk_gui/station/results_window.h"
#include "vesk_gui/station/station_panel.h"

namespace {

constexpr int STATE_COLUMN = 3;

// Grabs a window into $QUARN_STATION_SCREENSHOTS/NAME.png when that folder is given (for the README
// and reviews; the tests do not need it).
void screenshot(QWidget& window, const char* name) {
    if (const char* dir = std::getenv("QUARN_STATION_SCREENSHOTS"))
        window.grab().save(QString("%1/%2.png").arg(dir, name));
}

class StationPanelTest : public testing::Test {
protected:
    void SetUp() override {
        set_start_directory(_dir.path().toStdString());
        setting = Setting();
    }

    // A 3 s plan for the simulator's steady 5 V and 1 A; `floor_v` above 5 V fails the unit.
    QString write_plan(double floor_v) {
        const std::string file = (_dir.path() + "/plan.json").toStdString();
        std::ofstream(file) << R"({"name": "bench check", "duration_s": 3, "rules": [
            {"name": "transfer starts", "kind": "transfer_starts_within", "seconds": 2},
            {"name": "mean power", "kind": "mean", "quantity": "power", "min": 4.5, "max": 5.5, "from_s": 0.5},
            {"name": "voltage floor", "kind": "min", "quantity": "voltage", "min": )"
                            << floor_v << R"(},
            {"name": "clean packets", "kind": "no_checksum_errors"},
            {"name": "output on", "kind": "output_stays_on"}]})";
        return QString::fromStdString(file);
    }

    std::vector<StoredRun> stored_runs() const {
        const auto file = start_directory() / "results.db";
        return ResultsDatabase(ResultsTarget::parse(file.string()), file).runs({});
    }

    QTemporaryDir _dir;
};

QString state_of(StationPanel& panel, int row) {
    return panel.findChild<QTableWidget*>("rules")->item(row, STATE_COLUMN)->text();
}

TEST_F(StationPanelTest, ScannedLabelRunsThePlanToPassAndStoresTheResult) {
    SimProcess sim({"--vout-mv", "5000", "--isense-ma", "1000", "--qi-rate", "50"});
    DeviceSession session(1000);
    session.connect_normal(sim.port());
    StationPanel panel(session);
    panel.show();
    ASSERT_TRUE(panel.load_plan(write_plan(4.75)));

    // A barcode reader: the label's keys, then Enter.
    QLineEdit* dut = panel.findChild<QLineEdit*>("dut");
    QTest::keyClicks(dut, "SN-4711");
    QTest::keyClick(dut, Qt::Key_Return);
    ASSERT_TRUE(panel.running());

    // The voltage floor holds so far, but is decided only at the end.
    ASSERT_TRUE(QTest::qWaitFor([&] { return state_of(panel, 0) == "通过"; }, 3000));  // transfer started
    EXPECT_EQ(state_of(panel, 2), "进行中");
    screenshot(panel, "station-running");

    QLabel* banner = panel.findChild<QLabel*>("banner");
    ASSERT_TRUE(QTest::qWaitFor([&] { return banner->text() == "PASS"; }, 8000)) << banner->text().toStdString();
    for (int row = 0; row < 5; ++row) EXPECT_EQ(state_of(panel, row), "通过") << row;
    EXPECT_FALSE(session.packet_stream_on());  // the run's own packet stream ends with it
    screenshot(panel, "station-pass");

    ASSERT_TRUE(QTest::qWaitFor([&] { return stored_runs().size() == 1; }, 5000));
    const StoredRun run = stored_runs().front();
    EXPECT_TRUE(run.passed);
    EXPECT_EQ(run.dut, "SN-4711");
    EXPECT_TRUE(std::filesystem::exists(run.report_path)) << run.report_path;
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(run.session_path) / "record.csv"));
}

TEST_F(StationPanelTest, FailingRuleAndStopShowFailWithTheRulesAndTimes) {
    SimProcess sim({"--vout-mv", "5000", "--isense-ma", "1000", "--qi-rate", "50"});
    DeviceSession session(1000);
    session.connect_normal(sim.port());
    StationPanel panel(session);
    panel.show();
    ASSERT_TRUE(panel.load_plan(write_plan(5.5)));
    // The analyzer's packet stream is shared, and left running after the runs.
    ASSERT_EQ(session.start_packet_stream(), DeviceSession::PacketStreamStart::Started);
    QLineEdit* dut = panel.findChild<QLineEdit*>("dut");
    dut->setText("SN-0815");
    QTest::keyClick(dut, Qt::Key_Return);

    // The floor is broken by the first sample: failed at once, long before the end.
    ASSERT_TRUE(QTest::qWaitFor([&] { return state_of(panel, 2) == "失败"; }, 3000));
    EXPECT_TRUE(panel.running());
    QLabel* banner = panel.findChild<QLabel*>("banner");
    QLabel* failures = panel.findChild<QLabel*>("failures");
    ASSERT_TRUE(QTest::qWaitFor([&] { return banner->text() == "FAIL"; }, 8000));
    EXPECT_TRUE(failures->text().contains(QRegularExpression(R"(voltage floor \(0\.\d\d s\))"))) << failures->text().toStdString();
    screenshot(panel, "station-fail");

    // A stopped run: judged on what came, undecided rules named as such.
    dut->setText("SN-0816");
    QTest::keyClick(dut, Qt::Key_Return);
    ASSERT_TRUE(panel.running());
    QTest::qWait(300);
    QTest::mouseClick(panel.findChild<QPushButton*>("stop"), Qt::LeftButton);
    EXPECT_FALSE(panel.running());
    EXPECT_EQ(banner->text(), "FAIL");
    EXPECT_TRUE(failures->text().contains("测试被停止")) << failures->text().toStdString();
    EXPECT_TRUE(failures->text().contains("mean power (未判定)")) << failures->text().toStdString();

    EXPECT_TRUE(session.packet_stream_on());
    ASSERT_TRUE(QTest::qWaitFor([&] { return stored_runs().size() == 2; }, 5000));
    ResultsWindow results;
    results.show_target(ResultsTarget::parse((start_directory() / "results.db").string()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return results.findChild<QTableWidget*>()->rowCount() == 2; }, 5000));
    screenshot(results, "station-results");
}

// A line's database that is down, or one that takes the connection and never answers: the query
// runs off the GUI thread, so the window says it is querying and stays live, then names the trouble.
TEST_F(StationPanelTest, ResultsWindowStaysLiveWhileTheDatabaseDoesNotAnswer) {
    std::string why_not;
    const auto bin = PostgresServer::bin_dir(why_not);
    if (!bin) GTEST_SKIP() << why_not;
    PostgresServer stopped(*bin);
    stopped.stop();
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));

    for (const std::string& url :
         {stopped.url(), "postgresql://station@127.0.0.1:" + std::to_string(silent.serverPort()) + "/postgres"}) {
        ResultsWindow results;
        results.show_target(ResultsTarget::parse(url));
        QLabel* summary = results.findChild<QLabel*>("summary");
        QPushButton* refresh = results.findChild<QPushButton*>("refresh");
        EXPECT_EQ(summary->text(), "正在查询结果数据库…") << url;
        EXPECT_FALSE(refresh->isEnabled());
        EXPECT_TRUE(QTest::qWaitFor([&] { return summary->text().startsWith("结果数据库无法读取"); }, 15000))
            << url << ": " << summary->text().toStdString();
        EXPECT_TRUE(refresh->isEnabled());
        EXPECT_EQ(results.findChild<QTableWidget*>()->rowCount(), 0);
    }
}

TEST_F(StationPanelTest, BadPlanIsShownAndNothingCanRun) {
    DeviceSession session(1000);
    StationPanel panel(session);
    const std::string file = (_dir.path() + "/bad.json").toStdString();
    std::ofstream(file) << R"({"name": "b", "duration_s": 3, "rules": [{"name": "floor", "kind": "min", "quantity": "volts", "min": 4}]})";
    EXPECT_FALSE(panel.load_plan(QString::fromStdString(file)));
    const QList<QLabel*> labels = panel.findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](QLabel* l) {
        return l->text().contains("rule \"floor\": \"quantity\" must be voltage, current or power, not \"volts\"");
    }));
    panel.findChild<QLineEdit*>("dut")->setText("SN-1");
    panel.start_run();
    EXPECT_FALSE(panel.running());
}

}  // namespace
