// quarn-sim in normal mode, driven as a separate process through the project's own controller
// and serial port.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <thread>

#include "controller/discovery.h"
#include "controller/pimlo.h"
#include "controller/serial_port.h"
#include "support/sim_process.h"
#include "tester_stream.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Each option is followed by its value in millivolts or milliamperes; the tests expect them back
// from the controller as exactly 5.0 V, 1.2 A and a vrect_data of 5500.
const std::vector<std::string> FIXED_VALUES{"--vout-mv", "5000", "--isense-ma", "1200", "--vrect-mv", "5500"};

// Polls the controller as the acquisition worker would, a little faster.
void poll_for(Pimlo& pimlo, std::chrono::milliseconds duration) {
    // The loop checks the deadline before each read, so the last read can start just before the
    // deadline. A 200 ms poll gives about 40 reads, and frame counts are taken between such polls.
    const auto end = Clock::now() + duration;
    while (Clock::now() < end) {
        pimlo.read();
        std::this_thread::sleep_for(5ms);
    }
}

// Volts and amperes of the newest frame read so far; the older ones are passed over.
std::optional<std::pair<double, double>> newest(Pimlo& pimlo) {
    // Drains every frame parsed so far and keeps only the last one. A test that polls for 200 ms
    // therefore sees the value in effect at the end, not one buffered before a command.
    std::optional<FrameReading> last;
    while (auto reading = pimlo.parse_message()) last = reading;
    // No frame since the previous drain gives nullopt. Comparing that with a pair fails, which is
    // how a stopped stream would show.
    if (!last) return std::nullopt;
    return std::pair(last->vout, last->iout);
}

// Counts the measurement frames the codec accepts.
struct FrameCounter {
    explicit FrameCounter(Pimlo& pimlo) {
        // The lambda captures this, so the counter must stay where it was constructed, and the
        // pimlo must not be read after the counter is gone.
        pimlo.codec()->set_realtime_data_callback([this](int, int, int, int) { ++count; });
    }
    // Tests reset this to zero to start a fresh counting window, after a settling poll whenever
    // the interval has just changed.
    int count = 0;
};

// One read's worth of bytes and the time in seconds since collect began at which its first byte
// arrived.
struct Chunk {
    double at_s;
    std::string bytes;
};

// Everything that arrives within `duration`, one entry per read.
std::vector<Chunk> collect(SerialPort& port, std::chrono::milliseconds duration) {
    std::vector<Chunk> out;
    const auto start = Clock::now();
    const auto end = start + duration;
    while (Clock::now() < end) {
        // The timeout is set to the time left each round, so read(1) never blocks past the
        // deadline.
        port.set_timeout(std::chrono::duration<double>(end - Clock::now()).count());
        std::string first = port.read(1);
        // An empty read means the timeout ran out with nothing sent, so collection stops early.
        if (first.empty()) break;
        const double at = std::chrono::duration<double>(Clock::now() - start).count();
        // Everything already buffered is taken together with the first byte, so a chunk holds what
        // the simulator sent in one go. This lets the burst test find chunks with several frames.
        if (const auto more = port.in_waiting()) first += port.read(more);
        out.push_back({at, first});
    }
    return out;
}

}  // namespace

TEST(SimNormalMode, StreamsSamplesOnlyAfterStartAndAtTheLastGetmsgInterval) {
    SimProcess sim(FIXED_VALUES);
    Pimlo pimlo(sim.port(), 921600, true);
    FrameCounter frames(pimlo);

    // The interval is requested before the start-protocol frame, and the stream must stay silent
    // until that frame arrives.
    pimlo.request_message(50);
    poll_for(pimlo, 200ms);
    EXPECT_EQ(frames.count, 0) << "frames before the start-protocol frame";
    EXPECT_FALSE(pimlo.parse_message());

    pimlo.quarn_start_protocol();
    // Bounds wide enough for a loaded machine, narrow enough to tell 50 ms from 20 or 100 ms.
    poll_for(pimlo, 1000ms);
    // At 50 ms, a 1000 ms poll expects about 20 frames. A 20 ms interval would give about 50 and a
    // 100 ms interval about 10, both outside 12 to 26.
    EXPECT_GE(frames.count, 12);
    EXPECT_LE(frames.count, 26);
    EXPECT_EQ(newest(pimlo), std::pair(5.0, 1.2));
    EXPECT_EQ(pimlo.codec()->vrect_data, 5500);

    pimlo.request_message(10);
    // This 100 ms poll lets frames at the old interval drain before counting restarts.
    poll_for(pimlo, 100ms);
    frames.count = 0;
    poll_for(pimlo, 500ms);
    // At 10 ms, the 500 ms window expects about 50 frames, bounded by 27 and 62.
    EXPECT_GE(frames.count, 27);
    EXPECT_LE(frames.count, 62);

    pimlo.request_message(0);
    poll_for(pimlo, 100ms);
    frames.count = 0;
    poll_for(pimlo, 300ms);
    EXPECT_EQ(frames.count, 0) << "getmsg 0 must stop the stream";

    // The host's next getmsg starts it again, and SIGUSR1 stops it as getmsg 0 does.
    pimlo.request_message(10);
    // No settling poll is needed here, because the stream was silent before this getmsg.
    frames.count = 0;
    poll_for(pimlo, 300ms);
    // About 30 frames are expected at 10 ms in 300 ms, so 10 is a loose floor.
    EXPECT_GE(frames.count, 10);
    sim.signal(SIGUSR1);
    poll_for(pimlo, 100ms);
    frames.count = 0;
    poll_for(pimlo, 300ms);
    EXPECT_EQ(frames.count, 0) << "SIGUSR1 must stop the stream";
}

TEST(SimNormalMode, OutputOffZeroesTheCurrentUntilOutputOnAndEveryCommandIsLogged) {
    SimProcess sim(FIXED_VALUES);
    Pimlo pimlo(sim.port(), 921600, true);
    pimlo.quarn_start_protocol();
    // quarn_start_protocol is a frame, not text, so getmsg 20 is the first entry in texts().
    pimlo.request_message(20);
    poll_for(pimlo, 200ms);
    EXPECT_EQ(newest(pimlo), std::pair(5.0, 1.2));

    pimlo.set_output(false);
    poll_for(pimlo, 200ms);
    // newest() compares exactly, so the current must read 0.0 and not merely a small value.
    EXPECT_EQ(newest(pimlo), std::pair(5.0, 0.0)) << "the voltage stays, the current goes";

    pimlo.set_output(true);
    poll_for(pimlo, 200ms);
    EXPECT_EQ(newest(pimlo), std::pair(5.0, 1.2));

    // A query without a line end, then a frame right behind it.
    EXPECT_THROW(pimlo.get_output_voltage(), ResponseTimeout);
    pimlo.quarn_check_sn();
    // Waits until the simulator has logged the serial-number frame (cmd 5). Because it was sent
    // after the query, the query's log entry must already be present when the log is read.
    ASSERT_TRUE(sim.wait_for_command([](const auto& c) { return SimProcess::is_frame(c, 5); }));

    // Only text commands appear here, in order; frames such as the start protocol are logged
    // separately.
    const std::vector<std::string> expected{"getmsg 20", "OUTP OFF", "OUTP ON", "MEAS:VOLT?"};
    EXPECT_EQ(sim.texts(), expected);
    const auto log = sim.commands();
    // The cmd 8 frame is the start protocol. Its raw bytes match host_frame(8, 1), and it is the
    // host's first frame, so seq is 1.
    const auto start = std::find_if(log.begin(), log.end(), [](const auto& c) { return SimProcess::is_frame(c, 8); });
    ASSERT_NE(start, log.end());
    EXPECT_EQ((*start)["raw"], "ee0100010a0800000000");
    EXPECT_EQ((*start)["seq"], 1);
    EXPECT_TRUE(start->contains("t"));
    const auto meas = std::find_if(log.begin(), log.end(), [](const auto& c) { return SimProcess::is_text(c, "MEAS:VOLT?"); });
    // The query was sent without a line end, which is why get_output_voltage timed out above.
    EXPECT_EQ((*meas)["eol"], false);
}

TEST(SimNormalMode, AnswersSerialNumberAndVersionQueries) {
    SimProcess sim({"--serial", "QT0000004711", "--sw-version", "V3.01", "--hw-version", "HW_2.0"});
    Pimlo pimlo(sim.port(), 921600, true);
    pimlo.quarn_check_sn();
    pimlo.quarn_check_version();
    poll_for(pimlo, 300ms);
    EXPECT_EQ(pimlo.quarn_get_sn_info()->sn, "QT0000004711");
    EXPECT_EQ(pimlo.quarn_get_version_info()->software_version, "V3.01");
    EXPECT_EQ(pimlo.quarn_get_version_info()->hardware_version, "HW_2.0");
}

TEST(SimNormalMode, QiPacketsAndBurstsKeepEveryFrameWhole) {
    // A 200 Qi-packet rate with bursts mixes Qi frames with the 5 ms measurement frames, and a
    // fixed seed keeps the run the same each time.
    SimProcess sim({"--qi-rate", "200", "--burst", "--seed", "3"});
    SerialPort port(sim.port(), 921600);
    // The raw port is used instead of Pimlo, so every byte the simulator sends stays available to
    // split_frames.
    port.write("getmsg 5\r\n");
    port.write(host_frame(8, 1));
    const auto chunks = collect(port, 1000ms);
    std::string all;
    for (const auto& c : chunks) all += c.bytes;
    // Split over all chunks joined together, so a frame divided between two reads still counts as
    // whole.
    const auto frames = split_frames(all);
    ASSERT_TRUE(frames) << "the stream is not a sequence of whole frames";

    std::set<int> commands;
    for (const auto& f : *frames) {
        commands.insert(f.cmd);
        if (f.cmd == 9 || f.cmd == 10) {
            EXPECT_GE(f.payload.size(), 3u + 2u);  // 3 to 8 packet bytes and 2 bytes not shown
            EXPECT_LE(f.payload.size(), 8u + 2u);
        } else {
            EXPECT_EQ(f.cmd, 1);
            // A data_length of 17 means a 15-byte payload plus the two trailing bytes.
            EXPECT_EQ(f.data_length, 17);
        }
    }
    // All three kinds must appear within the second, so each kind is checked at least once.
    EXPECT_EQ(commands, (std::set<int>{1, 9, 10}));
    for (std::size_t i = 1; i < frames->size(); ++i)
        ASSERT_EQ((*frames)[i].seq, static_cast<std::uint8_t>((*frames)[i - 1].seq + 1)) << "frame lost at " << i;
    const auto two_in_one = std::count_if(chunks.begin(), chunks.end(), [](const Chunk& c) {
        // A chunk that does not split into whole frames counts as zero frames through value_or.
        return split_frames(c.bytes).value_or(std::vector<TesterFrame>{}).size() >= 2;
    });
    // At least one read must have delivered two or more frames together, which is what the burst
    // option is checked by.
    EXPECT_GT(two_in_one, 0);
}

TEST(SimNormalMode, RegistryEntriesComeAndGoWithTheProcess) {
    SimProcess first;
    SimProcess::Options shared;
    // Both simulators write to the same registry, so one discovery call sees both.
    shared.registry = first.registry_path();
    SimProcess second({}, shared);

    // The application's discovery lists both, with the identity of a tester.
    const auto devices = find_all_devices();
    for (const auto* sim : {&first, &second})
        EXPECT_NE(std::find(devices.begin(), devices.end(), DeviceEntry{sim->port(), "Quarn Tester (simulated)"}),
                  devices.end());
    // With two testers listed, _find_port_name cannot pick one and throws.
    EXPECT_THROW(_find_port_name(), std::runtime_error);

    // Ctrl-C removes only the simulator's own entry.
    second.signal(SIGINT);
    EXPECT_EQ(second.wait_exit(5s), 0);
    // After the second exits cleanly, its entry is gone and the remaining one is found on its own.
    EXPECT_EQ(_find_port_name(), first.port());
    EXPECT_EQ(first.stop(), 0);
    EXPECT_TRUE(first.registry_entries().empty());
}

TEST(SimNormalMode, UnplugAfterMakesThePortVanish) {
    SimProcess sim({"--unplug-after", "0.5"});
    Pimlo pimlo(sim.port(), 921600, true);
    const auto start = Clock::now();
    // read must raise SerialDeviceGone within 3 s of opening. If it never does, the loop ends and
    // the expectation fails.
    EXPECT_THROW(
        {
            while (Clock::now() - start < 3s) {
                pimlo.read();
                std::this_thread::sleep_for(10ms);
            }
        },
        SerialDeviceGone);
    // The port must not vanish well before the 0.5 s set above; 400 ms leaves room for timing
    // jitter.
    EXPECT_GE(Clock::now() - start, 400ms);
    EXPECT_TRUE(sim.wait_for_port_gone(SimProcess::NORMAL_VID, SimProcess::NORMAL_PID, 2s));
    EXPECT_TRUE(sim.registry_entries().empty());
    EXPECT_EQ(sim.wait_exit(3s), 0);
}

TEST(SimNormalMode, HelpAndBadArguments) {
    SimProcess::Options no_wait;
    // These processes are expected to exit at once, so construction waits for nothing.
    no_wait.wait_for = SimProcess::WaitFor::Nothing;
    SimProcess help({"--help"}, no_wait);
    EXPECT_EQ(help.wait_exit(5s), 0);
    // The help text goes to stderr and must name each of these options.
    for (const char* flag : {"--profile", "--qi-rate", "--burst", "--bootloader-never", "--stall-after-blocks",
                             "--unplug-after", "--start-in-bootloader", "--received-dir", "--restart-delay"})
        EXPECT_NE(help.stderr_text().find(flag), std::string::npos) << flag;

    SimProcess bad({"--profile", "zigzag"}, no_wait);
    // Exit status 2 for a bad argument, and the message must repeat the rejected value.
    EXPECT_EQ(bad.wait_exit(5s), 2);
    EXPECT_NE(bad.stderr_text().find("zigzag"), std::string::npos);
}

TEST(SimNormalMode, RampAndChargingProfilesMoveTheCurrent) {
    SimProcess ramp({"--profile", "ramp", "--isense-ma", "1000", "--period", "1"});
    SimProcess charging({"--profile", "charging", "--isense-ma", "1000", "--period", "2"});
    struct Trace {
        Pimlo pimlo;
        std::vector<std::pair<double, int>> current;  // (seconds, mA)
    };
    // Each Trace owns its controller. The callbacks below capture each element by reference, so
    // the array must not move afterwards.
    Trace traces[2] = {{Pimlo(ramp.port(), 921600, true), {}}, {Pimlo(charging.port(), 921600, true), {}}};
    const auto start = Clock::now();
    for (auto& t : traces) {
        t.pimlo.codec()->set_realtime_data_callback([&t, start](int, int, int isense, int) {
            t.current.emplace_back(std::chrono::duration<double>(Clock::now() - start).count(), isense);
        });
        t.pimlo.quarn_start_protocol();
    }
    // 2.3 s covers the charging profile's 2 s period, with margin for the checks after 2.1 s.
    while (Clock::now() - start < 2300ms) {
        for (auto& t : traces) t.pimlo.read();
        std::this_thread::sleep_for(5ms);
    }

    // Ramp: sweeps from about 0 to the set current and starts over.
    const auto& r = traces[0].current;
    ASSERT_GT(r.size(), 50u);
    int wraps = 0;
    for (std::size_t i = 1; i < r.size(); ++i) {
        // A drop of more than 500 mA counts as the ramp starting over. Any other step must not go
        // down.
        if (r[i].second < r[i - 1].second - 500) ++wraps;
        else EXPECT_GE(r[i].second, r[i - 1].second) << "at " << r[i].first << " s";
    }
    EXPECT_GE(wraps, 1);
    // The peak must come close to the set 1000 mA, within 100 mA.
    EXPECT_GT(std::max_element(r.begin(), r.end(), [](auto a, auto b) { return a.second < b.second; })->second, 900);

    // Charging: constant current first, then it falls as the battery fills.
    const auto& c = traces[1].current;
    ASSERT_GT(c.size(), 50u);
    for (const auto& [t, ma] : c) {
        // Only the first second and the end after 2.1 s are checked; the fall in between is not
        // bounded.
        if (t < 1.0) {
            EXPECT_NEAR(ma, 1000, 30) << "at " << t << " s";
        } else if (t > 2.1) {
            EXPECT_LT(ma, 80) << "at " << t << " s";
        }
    }
}
