// The session against simulated testers: one connect sequence, the sample path and its observers,
// the codec's packet receiver across reconnections, and the loss of the tester.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/log_capture.h"
#include "support/sim_process.h"
#include "vesk_gui/core/device_session.h"
#include "vesk_gui/core/setting.h"

namespace {

using State = DeviceSession::State;

// Every state the session announces, in order.
struct StateLog {
    explicit StateLog(DeviceSession& session) {
        QObject::connect(&session, &DeviceSession::connection_state_changed, [this](State s) { states.push_back(s); });
    }
    std::vector<State> states;
};

}  // namespace

TEST(DeviceSession, ConnectStreamsIntoTheBuffersAndObserversAndDisconnectStops) {
    SimProcess sim({"--profile", "constant", "--vout-mv", "5000", "--isense-ma", "1200", "--qi-rate", "20"});
    setting = Setting();
    DeviceSession session(1000);
    StateLog log(session);
    QSignalSpy handles(&session, &DeviceSession::handle_changed);
    std::vector<std::string> packets;
    QObject::connect(&session, &DeviceSession::packet_line, [&](const std::string& line) { packets.push_back(line); });
    int samples = 0;
    QObject::connect(&session, &DeviceSession::sample_added, [&](const Sample& s) {
        EXPECT_NEAR(s.voltage, 5.0, 0.2);
        EXPECT_NEAR(s.current, 1.2, 0.1);
        EXPECT_TRUE(s.output_on);
        ++samples;
    });

    session.connect_normal(sim.port());
    EXPECT_EQ(log.states, std::vector<State>{State::Connected});
    EXPECT_EQ(handles.count(), 1);
    EXPECT_EQ(session.port(), sim.port());
    EXPECT_TRUE(sim.wait_for_command([](const auto& c) { return SimProcess::is_frame(c, 8); }));
    EXPECT_TRUE(sim.wait_for_command([](const auto& c) { return SimProcess::is_text(c, "getmsg 20"); }));
    EXPECT_EQ(session.start_packet_stream(), DeviceSession::PacketStreamStart::Started);
    ASSERT_TRUE(QTest::qWaitFor([&] { return samples >= 10 && !packets.empty(); }, 5000));
    {
        const auto r = session.data().read();
        EXPECT_GE(r.update_count(), 10);
        EXPECT_EQ(r.appended_total(), static_cast<unsigned long long>(r.update_count()));
        EXPECT_NEAR(r.voltages()[r.update_count() - 1], 5.0, 0.2);
    }
    EXPECT_GT(session.continuous_energy_counter(), 0);

    session.set_data_ms(50);
    EXPECT_TRUE(sim.wait_for_command([](const auto& c) { return SimProcess::is_text(c, "getmsg 50"); }));
    EXPECT_EQ(session.vesk_thread()->data_timer->interval(), 50);

    session.disconnect_tester();
    EXPECT_EQ(log.states, (std::vector<State>{State::Connected, State::Disconnected}));
    EXPECT_FALSE(session.api());
    EXPECT_FALSE(session.vesk_thread()->api);
    EXPECT_FALSE(session.vesk_thread()->data_timer->isActive());
}

TEST(DeviceSession, FailedConnectionLeavesNoHandleAndNothingPolling) {
    setting = Setting();
    DeviceSession session(100);
    StateLog log(session);
    LogCapture capture;
    EXPECT_THROW(session.connect_normal("/dev/pts/no-such-port"), std::runtime_error);
    EXPECT_FALSE(session.api());
    EXPECT_FALSE(session.vesk_thread()->api);
    EXPECT_FALSE(session.vesk_thread()->data_timer->isActive());
    EXPECT_TRUE(log.states.empty());
    EXPECT_EQ(capture.count(vlog::Level::Error, "Failed to connect"), 1);
    EXPECT_EQ(capture.count(vlog::Level::Error, "device_session_test.cpp\", line "), 1);
}

TEST(DeviceSession, FailingPacketReceiverIsLoggedAndTheTesterStaysConnected) {
    SimProcess sim({"--profile", "constant", "--qi-rate", "20"});
    setting = Setting();
    DeviceSession session(1000);
    QSignalSpy lost(&session, &DeviceSession::connection_lost);
    QObject::connect(&session, &DeviceSession::packet_line,
                     [](const std::string&) { throw std::runtime_error("analyzer table full"); });
    LogCapture capture;
    session.connect_normal(sim.port());
    session.start_packet_stream();
    ASSERT_TRUE(QTest::qWaitFor([&] { return capture.count(vlog::Level::Error, "analyzer table full") >= 2; }, 5000));

    const auto before = session.data().read().appended_total();
    ASSERT_TRUE(QTest::qWaitFor([&] { return session.data().read().appended_total() > before + 5; }, 3000));
    EXPECT_EQ(lost.count(), 0);
    EXPECT_EQ(session.state(), State::Connected);
    EXPECT_TRUE(session.api());
    EXPECT_EQ(capture.count(vlog::Level::Warning, "Device connection lost!"), 0);
}

TEST(DeviceSession, LosingATesterTakesAnotherOneWithAWarningAndAFreshEnergyIntegral) {
    SimProcess first({"--profile", "constant", "--unplug-after", "1", "--qi-rate", "20"});
    SimProcess::Options shared;
    shared.registry = first.registry_path();
    SimProcess second({"--profile", "constant", "--qi-rate", "20"}, shared);
    setting = Setting();
    DeviceSession session(1000);
    StateLog log(session);
    QSignalSpy lost(&session, &DeviceSession::connection_lost);
    QSignalSpy replaced(&session, &DeviceSession::tester_replaced);
    int packets = 0;
    QObject::connect(&session, &DeviceSession::packet_line, [&](const std::string&) { ++packets; });
    LogCapture capture;

    session.connect_normal(first.port());
    session.start_packet_stream();
    ASSERT_TRUE(QTest::qWaitFor([&] { return lost.count() == 1; }, 8000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return session.state() == State::Connected; }, 3000));
    EXPECT_EQ(log.states, (std::vector<State>{State::Connected, State::Lost, State::Connected}));
    ASSERT_EQ(replaced.count(), 1);
    EXPECT_EQ(replaced.at(0).at(0).toString().toStdString(), second.port());
    EXPECT_EQ(session.port(), second.port());
    EXPECT_EQ(capture.count(vlog::Level::Warning, "Reconnected to another tester at " + second.port()), 1);
    // The energy integral restarted with the other tester.
    EXPECT_LT(session.data().read().energy(), 1.0);

    // The loss ended the packet stream; started again, the new controller's packets arrive.
    EXPECT_FALSE(session.packet_stream_on());
    EXPECT_EQ(session.start_packet_stream(), DeviceSession::PacketStreamStart::Started);
    const int packets_then = packets;
    const auto samples_then = session.data().read().appended_total();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return packets > packets_then && session.data().read().appended_total() > samples_then; }, 5000));
}

TEST(DeviceSession, ATesterBackAtItsOwnPortIsTakenBeforeAnotherListedFirst) {
    // The lost tester comes back under the name it had, as a tester behind a stable device link
    // (/dev/serial/by-id) does; another tester is listed before it.
    SimProcess lost({"--profile", "constant"});
    SimProcess back({"--profile", "constant"});
    SimProcess other({"--profile", "constant"});
    QTemporaryDir dir;
    const std::string link = dir.filePath("quarn-tester").toStdString();
    std::filesystem::create_symlink(lost.port(), link);
    const auto tester = [](const std::string& port) {
        return nlohmann::json{{"port", port}, {"description", "Quarn"}, {"vid", 0x0906}, {"pid", 0x5A3E}};
    };
    const std::string registry = dir.filePath("ports.json").toStdString();
    std::ofstream(registry) << nlohmann::json::array({tester(other.port()), tester(link)}).dump();
    ::setenv("VESK_VIRTUAL_PORTS", registry.c_str(), 1);  // the simulators put the previous value back

    setting = Setting();
    DeviceSession session(1000);
    StateLog states(session);
    QSignalSpy replaced(&session, &DeviceSession::tester_replaced);
    session.connect_normal(link);
    ASSERT_TRUE(QTest::qWaitFor([&] { return session.data().read().appended_total() > 5; }, 5000));
    const double energy_before = session.data().read().energy();

    // Unplugged, and back under its name before the worker's next poll.
    LogCapture capture;
    lost.stop();
    std::filesystem::remove(link);
    std::filesystem::create_symlink(back.port(), link);
    ASSERT_TRUE(QTest::qWaitFor([&] { return states.states.size() == 3; }, 5000));
    EXPECT_EQ(states.states, (std::vector<State>{State::Connected, State::Lost, State::Connected}));
    EXPECT_EQ(session.port(), link);
    EXPECT_TRUE(back.wait_for_command([](const auto& c) { return SimProcess::is_text(c, "getmsg 20"); }));
    EXPECT_EQ(replaced.count(), 0);
    EXPECT_EQ(capture.count(vlog::Level::Warning, "Reconnected to another tester"), 0);
    EXPECT_FALSE(capture.contains("Attempting to reconnect to " + other.port()));
    for (const auto& command : other.commands()) EXPECT_EQ(command.value("kind", ""), "event") << command.dump();
    // The same tester: its energy carries on.
    EXPECT_GE(session.data().read().energy(), energy_before);
}
