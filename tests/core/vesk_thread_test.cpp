// The acquisition worker against a pseudo-terminal and the simulated tester: streaming interval and
// polling period, rounding, the loss of the device and the reconnection.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "controller/pimlo.h"
#include "support/log_capture.h"
#include "support/pty_pair.h"
#include "support/sim_process.h"
#include "vesk_gui/core/setting.h"
#include "vesk_gui/core/vesk_thread.h"

using namespace std::chrono_literals;

namespace {

std::string text_of(const std::vector<unsigned char>& bytes) { return {bytes.begin(), bytes.end()}; }

// Points the port registry at a file of our own for the fixture's life and keeps the stored port
// name out of the way.
class RegistryScope {
public:
    explicit RegistryScope(const nlohmann::json& entries = nlohmann::json::array()) {
        path = dir.filePath("ports.json").toStdString();
        write(entries);
        if (const char* old = std::getenv("VESK_VIRTUAL_PORTS")) _previous = old;
        ::setenv("VESK_VIRTUAL_PORTS", path.c_str(), 1);
        _comport = setting.comport;
        setting.comport.clear();
    }
    ~RegistryScope() {
        if (_previous) ::setenv("VESK_VIRTUAL_PORTS", _previous->c_str(), 1);
        else ::unsetenv("VESK_VIRTUAL_PORTS");
        setting.comport = _comport;
    }
    void write(const nlohmann::json& entries) { std::ofstream(path) << entries.dump(); }

    QTemporaryDir dir;
    std::string path;

private:
    std::optional<std::string> _previous;
    std::string _comport;
};

// A worker holding a controller on a pseudo-terminal whose master side the test plays; it records
// every handle the worker hands to the main window.
struct PtyWorker {
    PtyPair pty;
    std::shared_ptr<Pimlo> api = std::make_shared<Pimlo>(pty.slave_name(), 921600, true);
    VeskThread worker;
    std::vector<std::shared_ptr<Pimlo>> replaced;
    PtyWorker() {
        worker.set_api(api);
        QObject::connect(&worker, &VeskThread::api_changed_signal,
                         [this](const std::shared_ptr<Pimlo>& a) { replaced.push_back(a); });
    }
    // Polls every 20 ms, with the tester's copy of the request read away.
    void start_polling() {
        worker.set_data_freq(20);
        pty.read(200ms);
    }
};

}  // namespace

TEST(VeskThread, PeriodIsRoundedHalfToEvenAndRequestedFromTheTester) {
    PtyWorker w;
    EXPECT_TRUE(w.api->async_mode());
    EXPECT_EQ(w.worker.data_timer->timerType(), Qt::PreciseTimer);
    const struct {
        double period;
        const char* sent;
        int interval;  // 0: timer stopped
    } cases[] = {
        {20, "getmsg 20\r\n", 20},   {20.5, "getmsg 20\r\n", 20}, {21.5, "getmsg 22\r\n", 22},
        {2.4, "getmsg 2\r\n", 2},    {2.5, "getmsg 2\r\n", 2},    {0, "getmsg 0\r\n", 0},
        {0.4, "getmsg 0\r\n", 0},    {1000, "getmsg 1000\r\n", 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.period);
        w.worker.set_data_freq(c.period);
        EXPECT_EQ(text_of(w.pty.read(500ms)), c.sent);
        EXPECT_EQ(w.worker.data_timer->isActive(), c.interval > 0);
        if (c.interval > 0) EXPECT_EQ(w.worker.data_timer->interval(), c.interval);
    }
}

TEST(VeskThread, RefusedIntervalKeepsTheTimerAndNoHandleTouchesNothing) {
    PtyWorker w;
    w.start_polling();
    {
        LogCapture log;
        w.worker.set_data_freq(70000);  // beyond what the tester accepts
        EXPECT_EQ(log.count(vlog::Level::Warning, "Failed to set data frequency (device may be disconnected): "), 1);
        EXPECT_TRUE(w.worker.data_timer->isActive());
        EXPECT_EQ(w.worker.data_timer->interval(), 20);
    }

    // Without a handle (after a lost device) neither the tester nor the timer is touched.
    auto held = w.worker.api;
    w.worker.api.reset();
    w.worker.set_data_freq(0);
    EXPECT_TRUE(w.worker.data_timer->isActive());
    EXPECT_TRUE(w.pty.read(100ms).empty());

    // A new handle stops polling until the next period is set.
    w.worker.set_api(held);
    EXPECT_FALSE(w.worker.data_timer->isActive());
}

TEST(VeskThread, OutputAndSetPointQueriesReachTheTester) {
    PtyWorker w;
    QSignalSpy state(&w.worker, &VeskThread::state_signal);
    w.worker.set_output(true);
    EXPECT_EQ(text_of(w.pty.read(500ms)), "OUTP ON\r\n");
    w.worker.set_output(false);
    EXPECT_EQ(text_of(w.pty.read(500ms)), "OUTP OFF\r\n");

    // The tester never answers text queries: the worker logs the time-out and emits nothing.
    LogCapture log;
    w.worker.get_state();
    EXPECT_EQ(text_of(w.pty.read(500ms)), "get vset\r\n");
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return log.count(vlog::Level::Warning, "Error getting state: Timeout waiting for response") == 1; }, 2000));
    EXPECT_EQ(state.count(), 0);
}

TEST(VeskThread, NoMeasurementYetMeansNoSampleAndNoFailure) {
    RegistryScope registry;
    PtyWorker w;
    QSignalSpy data(&w.worker, &VeskThread::data_signal);
    QSignalSpy changed(&w.worker, &VeskThread::connection_changed_signal);
    for (int n = 0; n < 5; ++n) w.worker.data_callback();
    EXPECT_EQ(data.count(), 0);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(w.worker.api, w.api);
}

TEST(VeskThread, UnplugIsSignalledOnceAndLeavesTheWorkerIdle) {
    RegistryScope registry;  // no tester anywhere
    PtyWorker w;
    QSignalSpy changed(&w.worker, &VeskThread::connection_changed_signal);
    w.start_polling();

    LogCapture log;
    w.pty.close_master();
    ASSERT_TRUE(QTest::qWaitFor([&] { return changed.count() > 0; }, 3000));
    // The timer keeps running; nothing more may follow.
    EXPECT_FALSE(QTest::qWaitFor([&] { return changed.count() > 1; }, 150));

    ASSERT_EQ(changed.count(), 1);
    EXPECT_FALSE(changed.at(0).at(0).toBool());
    EXPECT_EQ(w.worker.api, nullptr);
    ASSERT_EQ(w.replaced.size(), 1u);
    EXPECT_EQ(w.replaced[0], nullptr);
    EXPECT_EQ(log.count(vlog::Level::Warning, "Device connection lost!"), 1);
    EXPECT_EQ(log.count(vlog::Level::Warning, "Device connection lost, attempting reconnection... (attempt #0)"), 1);
    EXPECT_EQ(log.count(vlog::Level::Debug, "No serial devices found during reconnection attempt"), 1);
    EXPECT_FALSE(w.api->serial_port()->is_open());
}

TEST(VeskThread, ReconnectionGoesToTheLostTesterNeverToAStrangersPort) {
    // Listed before the tester: a stranger's device, and a tester entry whose port has vanished.
    PtyPair stranger;
    auto entry = [](const std::string& port, const char* description, int vid, int pid) {
        return nlohmann::json{{"port", port}, {"description", description}, {"vid", vid}, {"pid", pid}};
    };
    RegistryScope registry(nlohmann::json::array({
        entry(stranger.slave_name(), "USB-SERIAL CH340", 0x1A86, 0x7523),
        entry("/dev/pts/no-such-port", "Quarn", 0x0906, 0x5A3E),
    }));
    SimProcess::Options listed;
    listed.registry = registry.path;
    SimProcess tester({"--serial", "QT0000000009"}, listed);

    PtyWorker w;
    QSignalSpy changed(&w.worker, &VeskThread::connection_changed_signal);
    w.start_polling();
    // The lost tester told its serial number (a frame of command 5, checksums not checked).
    Bytes sn_frame{'\xEE', 14, 0, 1, 0, 5, 0};
    sn_frame += "QT0000000009";
    sn_frame += std::string(2, '\0');
    w.pty.write(std::vector<unsigned char>(sn_frame.begin(), sn_frame.end()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.api->quarn_get_sn_info()->sn == "QT0000000009"; }, 2000));

    LogCapture log;
    w.pty.close_master();
    ASSERT_TRUE(QTest::qWaitFor([&] { return changed.count() >= 2; }, 3000));
    EXPECT_FALSE(changed.at(0).at(0).toBool());
    EXPECT_TRUE(changed.at(1).at(0).toBool());
    ASSERT_TRUE(w.worker.api);
    EXPECT_EQ(w.worker.api->serial_port()->port(), tester.port());
    EXPECT_TRUE(w.worker.api->async_mode());
    ASSERT_EQ(w.replaced.size(), 2u);
    EXPECT_EQ(w.replaced[0], nullptr);
    EXPECT_EQ(w.replaced[1], w.worker.api);
    EXPECT_TRUE(w.worker.data_timer->isActive());

    EXPECT_EQ(log.count(vlog::Level::Debug, "Error connecting to /dev/pts/no-such-port"), 1);
    EXPECT_EQ(log.count(vlog::Level::Info, "Successfully reconnected to device at " + tester.port()), 1);
    EXPECT_FALSE(log.contains("Attempting to reconnect to " + stranger.slave_name()));
    EXPECT_TRUE(stranger.read(100ms).empty());
    // The tester is told to stream again, at the polling period.
    EXPECT_TRUE(tester.wait_for_command([](const auto& c) { return SimProcess::is_text(c, "getmsg 20"); }));
}

TEST(VeskThread, StoredPortIsTriedWhenNoTesterIsListed) {
    PtyPair stored;
    RegistryScope registry;
    setting.comport = stored.slave_name();
    PtyWorker w;
    QSignalSpy changed(&w.worker, &VeskThread::connection_changed_signal);
    w.pty.close_master();
    w.worker.data_callback();
    ASSERT_EQ(changed.count(), 2);
    ASSERT_TRUE(w.worker.api);
    EXPECT_EQ(w.worker.api->serial_port()->port(), stored.slave_name());
    // No period was set yet: only the start-protocol frame goes out.
    EXPECT_EQ(stored.read(300ms).at(0), 0xEE);
}

TEST(VeskThread, SimulatedTesterStreamsSamplesAtTheRequestedPeriod) {
    SimProcess sim({"--vout-mv", "5000", "--isense-ma", "1200"});
    auto api = std::make_shared<Pimlo>(sim.port(), 921600, true);
    VeskThread worker;
    worker.set_api(api);
    api->quarn_start_protocol();
    worker.set_data_freq(20);
    EXPECT_TRUE(sim.wait_for_command([](const auto& c) { return SimProcess::is_text(c, "getmsg 20"); }));
    EXPECT_EQ(worker.data_timer->interval(), 20);

    std::vector<double> stamps;
    QObject::connect(&worker, &VeskThread::data_signal, [&](const Sample& s) {
        EXPECT_NEAR(s.voltage, 5.0, 0.2);
        EXPECT_NEAR(s.current, 1.2, 0.1);
        EXPECT_TRUE(s.output_on);
        stamps.push_back(s.time);
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return stamps.size() >= 15; }, 5000));
    // One sample per frame: the median gap is the streaming period.
    std::vector<double> gaps;
    for (std::size_t k = 1; k < stamps.size(); ++k) gaps.push_back(stamps[k] - stamps[k - 1]);
    std::nth_element(gaps.begin(), gaps.begin() + gaps.size() / 2, gaps.end());
    EXPECT_NEAR(gaps[gaps.size() / 2], 0.020, 0.008);

    worker.set_data_freq(0);
    EXPECT_TRUE(sim.wait_for_command([](const auto& c) { return SimProcess::is_text(c, "getmsg 0"); }));
    EXPECT_FALSE(worker.data_timer->isActive());
    const std::size_t before = stamps.size();
    EXPECT_FALSE(QTest::qWaitFor([&] { return stamps.size() > before; }, 100));
}
