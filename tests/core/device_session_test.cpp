// The session against simulated testers: one connect sequence, the sample path and its observers,
// the codec's packet receiver across reconnections, and the loss of the tester.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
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
    // Records each announced state in arrival order, so tests compare whole sequences such as
    // Connected, Lost, Connected rather than only the latest state.
    explicit StateLog(DeviceSession& session) {
        QObject::connect(&session, &DeviceSession::connection_state_changed, [this](State s) { states.push_back(s); });
    }
    // Only the signal handler appends here; an empty vector means the session announced nothing,
    // as after a failed connect.
    std::vector<State> states;
};

}  // namespace

TEST(DeviceSession, ConnectStreamsIntoTheBuffersAndObserversAndDisconnectStops) {
    // The simulator reports a fixed 5000 mV and 1200 mA, which the sample handler below checks as
    // 5.0 V and 1.2 A within a tolerance.
    SimProcess sim({"--profile", "constant", "--vout-mv", "5000", "--isense-ma", "1200", "--qi-rate", "20"});
    // The shared setting is reset to defaults so that values left by an earlier test cannot change
    // this session's behaviour.
    setting = Setting();
    DeviceSession session(1000);
    StateLog log(session);
    QSignalSpy handles(&session, &DeviceSession::handle_changed);
    std::vector<std::string> packets;
    QObject::connect(&session, &DeviceSession::packet_line, [&](const std::string& line) { packets.push_back(line); });
    int samples = 0;
    // Runs for every sample the session takes in; a sample outside the simulator's fixed values
    // fails the test at the point where it arrives.
    QObject::connect(&session, &DeviceSession::sample_added, [&](const Sample& s) {
        EXPECT_NEAR(s.voltage, 5.0, 0.2);
        EXPECT_NEAR(s.current, 1.2, 0.1);
        EXPECT_TRUE(s.output_on);
        ++samples;
    });

    // connect_normal is synchronous: the Connected state and the single handle change are already
    // there when it returns.
    session.connect_normal(sim.port());
    EXPECT_EQ(log.states, std::vector<State>{State::Connected});
    EXPECT_EQ(handles.count(), 1);
    EXPECT_EQ(session.port(), sim.port());
    // Starting the packet stream makes the tester receive a frame of kind 8, and the sample stream
    // runs at "getmsg 20".
    ASSERT_EQ(session.start_packet_stream(), DeviceSession::PacketStreamStart::Started);
    EXPECT_TRUE(sim.wait_for_command([](const auto& c) { return SimProcess::is_frame(c, 8); }));
    EXPECT_TRUE(sim.wait_for_command([](const auto& c) { return SimProcess::is_text(c, "getmsg 20"); }));
    // Waits up to 5 s for at least ten samples and at least one packet line, so both paths are
    // proven live.
    ASSERT_TRUE(QTest::qWaitFor([&] { return samples >= 10 && !packets.empty(); }, 5000));
    {
        const auto r = session.data().read();
        EXPECT_GE(r.update_count(), 10);
        // The two counts agree only while no sample has yet been dropped from the history.
        EXPECT_EQ(r.appended_total(), static_cast<unsigned long long>(r.update_count()));
        // The history is oldest first, so the newest voltage sits at index update_count - 1.
        EXPECT_NEAR(r.voltages()[r.update_count() - 1], 5.0, 0.2);
    }
    EXPECT_GT(session.continuous_energy_counter(), 0);

    // One call both sends the new rate to the tester and sets the worker's data timer to the same
    // 50 ms.
    session.set_data_ms(50);
    EXPECT_TRUE(sim.wait_for_command([](const auto& c) { return SimProcess::is_text(c, "getmsg 50"); }));
    EXPECT_EQ(session.vesk_thread()->data_timer->interval(), 50);

    // Disconnecting is synchronous: Disconnected is announced and the handles on both sides are
    // cleared before the checks below run.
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
    // A port that does not exist makes connect_normal throw std::runtime_error rather than report
    // failure through a state.
    EXPECT_THROW(session.connect_normal("/dev/pts/no-such-port"), std::runtime_error);
    EXPECT_FALSE(session.api());
    EXPECT_FALSE(session.vesk_thread()->api);
    EXPECT_FALSE(session.vesk_thread()->data_timer->isActive());
    // A failed connect announces no state at all, not even Disconnected.
    EXPECT_TRUE(log.states.empty());
    EXPECT_EQ(capture.count(vlog::Level::Error, "Failed to connect"), 1);
    // The error is logged once, and its log line names the test's own source file, so the location
    // recorded is that of the caller.
    EXPECT_EQ(capture.count(vlog::Level::Error, "device_session_test.cpp\", line "), 1);
}

// The connection the update centre makes while its window must stay responsive: the call returns
// at once, the tester's settle times pass as timer steps, and only then is it connected (or why
// not is told, with nothing left open or polling).
TEST(DeviceSession, StepwiseConnectionEndsConnectedOrWithTheReason) {
    SimProcess sim({"--profile", "constant"});
    // One case uses the simulator's port and connects; the other uses a port that does not exist
    // and must report why it failed.
    const struct {
        std::string port;
        bool connects;
    } cases[] = {{sim.port(), true}, {"/dev/pts/no-such-port", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        setting = Setting();
        DeviceSession session(1000);
        StateLog log(session);
        std::optional<std::string> result;
        // The callback receives an empty string on success and the reason otherwise; result stays
        // empty until the callback runs.
        session.connect_normal_stepwise(c.port, [&](const std::string& error) { result = error; });
        // When the connect can succeed, the callback has not yet run on return, because the settle
        // times have to pass on the event loop first.
        if (c.connects) {
            EXPECT_FALSE(result) << "the settle times pass on the event loop";
            EXPECT_TRUE(log.states.empty());
        }
        // Both outcomes wait up to 3 s for the callback.
        ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 3000));
        EXPECT_EQ(result->empty(), c.connects) << *result;
        if (!c.connects) {
            EXPECT_FALSE(session.api());
            EXPECT_FALSE(session.vesk_thread()->data_timer->isActive());
            EXPECT_TRUE(log.states.empty());
            continue;
        }
        EXPECT_EQ(log.states, std::vector<State>{State::Connected});
        EXPECT_EQ(session.port(), sim.port());
        // After a stepwise connect the tester streams at "getmsg 20" without a call to
        // start_packet_stream.
        EXPECT_TRUE(sim.wait_for_command([](const auto& command) { return SimProcess::is_text(command, "getmsg 20"); }));
        // More than three appended samples show that data is flowing before the serial number is
        // checked.
        ASSERT_TRUE(QTest::qWaitFor([&] { return session.data().read().appended_total() > 3; }, 5000));
        // The serial number's answer comes with the stream, not before its first frames.
        EXPECT_TRUE(QTest::qWaitFor([&] { return session.serial_number() == "QT2412000017"; }, 3000));
    }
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
    ASSERT_EQ(session.start_packet_stream(), DeviceSession::PacketStreamStart::Started);
    // Two or more logged errors show the exception was caught and the stream went on to the next
    // packet line.
    ASSERT_TRUE(QTest::qWaitFor([&] { return capture.count(vlog::Level::Error, "analyzer table full") >= 2; }, 5000));

    const auto before = session.data().read().appended_total();
    // Samples keep arriving after the failures: at least six more within 3 s.
    ASSERT_TRUE(QTest::qWaitFor([&] { return session.data().read().appended_total() > before + 5; }, 3000));
    EXPECT_EQ(lost.count(), 0);
    EXPECT_EQ(session.state(), State::Connected);
    EXPECT_TRUE(session.api());
    EXPECT_EQ(capture.count(vlog::Level::Warning, "Device connection lost!"), 0);
}

// After a loss the worker takes the lost tester back by its serial number, wherever it shows up,
// and never another tester listed beside it.
TEST(DeviceSession, ReconnectionAfterALossTakesOnlyTheLostTester) {
    const struct {
        const char* name;
        bool back_elsewhere;
    } cases[] = {
        {"only another tester is left: none is taken", false},
        {"the lost tester is back at another port, another listed first", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Started last, so that its unplug a second on comes after the connection.
        SimProcess other({"--serial", "QT0000000002"});
        SimProcess::Options shared;
        // The simulators share one port registry, so the session sees all the testers listed
        // together.
        shared.registry = other.registry_path();
        std::optional<SimProcess> back;
        // When present, the returning tester has the lost tester's serial at a different port, and
        // it is created before the lost one.
        if (c.back_elsewhere) back.emplace(std::vector<std::string>{"--serial", "QT0000000001", "--qi-rate", "20"}, shared);
        // This tester unplugs after 1 s, so the loss comes after the connection and after the
        // packet stream has started.
        SimProcess lost_tester({"--serial", "QT0000000001", "--unplug-after", "1", "--qi-rate", "20"}, shared);
        setting = Setting();
        DeviceSession session(1000);
        StateLog log(session);
        QSignalSpy lost(&session, &DeviceSession::connection_lost);
        QSignalSpy replaced(&session, &DeviceSession::tester_replaced);
        double energy_at_loss = 0;
        QObject::connect(&session, &DeviceSession::connection_lost,
                         [&] { energy_at_loss = session.data().read().energy(); });
        int packets = 0;
        QObject::connect(&session, &DeviceSession::packet_line, [&](const std::string&) { ++packets; });
        LogCapture capture;

        session.connect_normal(lost_tester.port());
        ASSERT_EQ(session.start_packet_stream(), DeviceSession::PacketStreamStart::Started);
        // Waits up to 8 s for exactly one loss.
        ASSERT_TRUE(QTest::qWaitFor([&] { return lost.count() == 1; }, 8000));
        // The other tester is examined, refused by its serial number, and the refusal is logged
        // exactly once.
        EXPECT_EQ(capture.count(vlog::Level::Warning,
                                other.port() + " holds tester QT0000000002, not the lost tester QT0000000001: not taken"),
                  1);
        // The refused tester never received the rate command, so it was never made to stream.
        for (const auto& command : other.commands()) EXPECT_FALSE(SimProcess::is_text(command, "getmsg 20")) << command.dump();
        if (!back) {
            // With no matching tester, the session stays Lost with no handle after one failed
            // reconnection round.
            EXPECT_EQ(capture.count(vlog::Level::Debug, "Failed to reconnect to any available device"), 1);
            EXPECT_EQ(log.states, (std::vector<State>{State::Connected, State::Lost}));
            EXPECT_FALSE(session.api());
            continue;
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return session.state() == State::Connected; }, 3000));
        EXPECT_EQ(log.states, (std::vector<State>{State::Connected, State::Lost, State::Connected}));
        // The session now reports the returning tester's own port, not the port that was lost.
        EXPECT_EQ(session.port(), back->port());
        // The same tester at another port: not a replacement, and its energy carries on.
        EXPECT_EQ(replaced.count(), 0);
        EXPECT_GT(energy_at_loss, 0);
        EXPECT_GE(session.data().read().energy(), energy_at_loss);
        // The loss ended the packet stream; started again, the tester streams both.
        EXPECT_FALSE(session.packet_stream_on());
        ASSERT_EQ(session.start_packet_stream(), DeviceSession::PacketStreamStart::Started);
        const int packets_then = packets;
        const auto samples_then = session.data().read().appended_total();
        // Both counters must grow, which shows that packets and samples both flow after the
        // restart.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return packets > packets_then && session.data().read().appended_total() > samples_then; }, 5000));
    }
}

TEST(DeviceSession, ATesterBackAtItsOwnPortIsTakenBeforeAnotherListedFirst) {
    // The lost tester comes back under the name it had, as a tester behind a stable device link
    // (/dev/serial/by-id) does; another tester is listed before it.
    SimProcess lost({"--profile", "constant"});
    SimProcess back({"--profile", "constant"});
    SimProcess other({"--profile", "constant"});
    QTemporaryDir dir;
    const std::string link = dir.filePath("quarn-tester").toStdString();
    // The link stands for the lost tester's stable name and first points at the simulator that
    // will be unplugged.
    std::filesystem::create_symlink(lost.port(), link);
    const auto tester = [](const std::string& port) {
        return nlohmann::json{{"port", port}, {"description", "Quarn"}, {"vid", 0x0906}, {"pid", 0x5A3E}};
    };
    const std::string registry = dir.filePath("ports.json").toStdString();
    // The registry lists the other tester before the link, so taking the link shows that the lost
    // tester's own name is preferred over list order.
    std::ofstream(registry) << nlohmann::json::array({tester(other.port()), tester(link)}).dump();
    ::setenv("VESK_VIRTUAL_PORTS", registry.c_str(), 1);  // the simulators put the previous value back

    setting = Setting();
    DeviceSession session(1000);
    StateLog states(session);
    QSignalSpy replaced(&session, &DeviceSession::tester_replaced);
    // The session connects by the link's name, and that name is what it keeps as its port.
    session.connect_normal(link);
    ASSERT_TRUE(QTest::qWaitFor([&] { return session.data().read().appended_total() > 5; }, 5000));
    const double energy_before = session.data().read().energy();

    // Unplugged, and back under its name before the worker's next poll.
    LogCapture capture;
    // The old simulator stops and the link is pointed at the new one at once, so the next poll
    // finds the same name alive again.
    lost.stop();
    std::filesystem::remove(link);
    std::filesystem::create_symlink(back.port(), link);
    // Waits up to 5 s for the third state, which is the reconnection after the loss.
    ASSERT_TRUE(QTest::qWaitFor([&] { return states.states.size() == 3; }, 5000));
    EXPECT_EQ(states.states, (std::vector<State>{State::Connected, State::Lost, State::Connected}));
    EXPECT_EQ(session.port(), link);
    EXPECT_TRUE(back.wait_for_command([](const auto& c) { return SimProcess::is_text(c, "getmsg 20"); }));
    EXPECT_EQ(replaced.count(), 0);
    EXPECT_EQ(capture.count(vlog::Level::Warning, "Reconnected to another tester"), 0);
    // The other tester is not even tried, because the lost tester's own port answered first.
    EXPECT_FALSE(capture.contains("Attempting to reconnect to " + other.port()));
    // Every record the other simulator holds has kind "event", so nothing was sent to it.
    for (const auto& command : other.commands()) EXPECT_EQ(command.value("kind", ""), "event") << command.dump();
    // The same tester: its energy carries on.
    EXPECT_GE(session.data().read().energy(), energy_before);
}
