// quarn-sim in normal mode, driven as a separate process over its pseudo-terminal.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <set>
#include <thread>

#include "raw_port.h"
#include "support/sim_process.h"
#include "tester_stream.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Port = RawPort;

struct Chunk {
    double at_s;
    std::string bytes;
};

// Everything that arrives within `duration`, one entry per read.
std::vector<Chunk> collect(Port& port, std::chrono::milliseconds duration) {
    std::vector<Chunk> out;
    const auto start = Clock::now();
    const auto end = start + duration;
    while (Clock::now() < end) {
        const double left = std::chrono::duration<double>(end - Clock::now()).count();
        port.set_timeout(std::max(left, 0.001));
        std::string first = port.read(1);
        if (first.empty()) break;
        const double at = std::chrono::duration<double>(Clock::now() - start).count();
        if (const auto more = port.in_waiting()) first += port.read(more);
        out.push_back({at, first});
    }
    return out;
}

std::vector<TesterFrame> frames_of(const std::vector<Chunk>& chunks) {
    std::string all;
    for (const auto& c : chunks) all += c.bytes;
    const auto frames = split_frames(all);
    EXPECT_TRUE(frames.has_value()) << "the stream is not a sequence of whole frames";
    return frames.value_or(std::vector<TesterFrame>{});
}

const std::vector<std::string> FIXED_VALUES{"--vout-mv", "5000", "--isense-ma", "1200", "--vrect-mv", "5500"};

}  // namespace

TEST(SimNormalMode, StreamsMeasurementFramesOnlyAfterStartAndAtTheLastGetmsgInterval) {
    SimProcess sim(FIXED_VALUES);
    Port port(sim.port(), 921600);

    port.write("getmsg 50\r\n");
    EXPECT_TRUE(collect(port, 200ms).empty()) << "frames before the start-protocol frame";

    port.write(host_frame(8, 1));
    const auto chunks = collect(port, 1000ms);
    const auto frames = frames_of(chunks);
    EXPECT_GE(frames.size(), 17u);
    EXPECT_LE(frames.size(), 22u);
    for (const auto& f : frames) {
        ASSERT_EQ(f.cmd, 1);
        ASSERT_EQ(f.data_length, 17);
        ASSERT_EQ(f.payload.size(), 15u);
        EXPECT_EQ(f.u16(0), 5500);  // vrect
        EXPECT_EQ(f.u16(2), 5000);  // vout
        EXPECT_EQ(f.u16(4), 1200);  // isense
    }
    // One frame per write: with a reader this fast, one frame per read.
    for (const auto& c : chunks) EXPECT_EQ(split_frames(c.bytes).value_or(std::vector<TesterFrame>{}).size(), 1u);
    for (std::size_t i = 1; i < frames.size(); ++i) EXPECT_EQ(frames[i].seq, static_cast<std::uint8_t>(frames[i - 1].seq + 1));

    port.write("getmsg 10\r\n");
    collect(port, 100ms);
    const auto fast = frames_of(collect(port, 500ms));
    EXPECT_GE(fast.size(), 40u);
    EXPECT_LE(fast.size(), 55u);

    port.write("getmsg 0\r\n");
    collect(port, 100ms);
    EXPECT_TRUE(collect(port, 300ms).empty()) << "getmsg 0 must stop the stream";
}

TEST(SimNormalMode, OutputOffZeroesTheCurrentUntilOutputOnAndEveryCommandIsLogged) {
    SimProcess sim(FIXED_VALUES);
    Port port(sim.port(), 921600);
    port.write(host_frame(8, 1));
    port.write("getmsg 20\r\n");
    const auto on = frames_of(collect(port, 200ms));
    ASSERT_FALSE(on.empty());
    EXPECT_EQ(on.back().u16(4), 1200);

    port.write("OUTP OFF\r\n");
    collect(port, 100ms);
    const auto off = frames_of(collect(port, 200ms));
    ASSERT_FALSE(off.empty());
    for (const auto& f : off) {
        EXPECT_EQ(f.u16(4), 0);     // current
        EXPECT_EQ(f.u16(2), 5000);  // the voltage stays
    }

    port.write("OUTP ON\r\n");
    collect(port, 100ms);
    const auto back = frames_of(collect(port, 200ms));
    ASSERT_FALSE(back.empty());
    EXPECT_EQ(back.back().u16(4), 1200);

    // A query without a line end, then a frame right behind it in the same write.
    port.write("MEAS:VOLT?" + host_frame(5, 2));
    ASSERT_TRUE(sim.wait_for_command([](const auto& c) { return SimProcess::is_frame(c, 5); }));
    const std::vector<std::string> expected{"getmsg 20", "OUTP OFF", "OUTP ON", "MEAS:VOLT?"};
    EXPECT_EQ(sim.texts(), expected);
    const auto log = sim.commands();
    const auto start = std::find_if(log.begin(), log.end(), [](const auto& c) { return SimProcess::is_frame(c, 8); });
    ASSERT_NE(start, log.end());
    EXPECT_EQ((*start)["raw"], "ee0100010a0800000000");
    EXPECT_EQ((*start)["seq"], 1);
    EXPECT_TRUE(start->contains("t"));
    const auto meas = std::find_if(log.begin(), log.end(), [](const auto& c) { return SimProcess::is_text(c, "MEAS:VOLT?"); });
    EXPECT_EQ((*meas)["eol"], false);
}

TEST(SimNormalMode, AnswersSerialNumberAndVersionQueries) {
    SimProcess sim({"--serial", "QT0000004711", "--sw-version", "V3.01", "--hw-version", "HW_2.0"});
    Port port(sim.port(), 921600);
    port.write(host_frame(5, 1));
    port.write(host_frame(6, 2));
    const auto frames = frames_of(collect(port, 300ms));
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].cmd, 5);
    EXPECT_EQ(frames[0].payload, "QT0000004711");
    EXPECT_EQ(frames[1].cmd, 6);
    ASSERT_GE(frames[1].payload.size(), 14u);
    EXPECT_EQ(frames[1].payload.substr(0, 5), "V3.01");
    EXPECT_EQ(frames[1].payload.substr(8, 6), "HW_2.0");
}

TEST(SimNormalMode, QiPacketsAndBurstsKeepEveryFrameWhole) {
    SimProcess sim({"--qi-rate", "200", "--burst", "--seed", "3"});
    Port port(sim.port(), 921600);
    port.write("getmsg 5\r\n");
    port.write(host_frame(8, 1));
    const auto chunks = collect(port, 1000ms);
    const auto frames = frames_of(chunks);

    std::set<int> commands;
    for (const auto& f : frames) {
        commands.insert(f.cmd);
        if (f.cmd == 9 || f.cmd == 10) {
            EXPECT_GE(f.payload.size(), 3u + 2u);  // 3 to 8 packet bytes and 2 bytes not shown
            EXPECT_LE(f.payload.size(), 8u + 2u);
        } else {
            EXPECT_EQ(f.cmd, 1);
        }
    }
    EXPECT_EQ(commands, (std::set<int>{1, 9, 10}));
    for (std::size_t i = 1; i < frames.size(); ++i)
        ASSERT_EQ(frames[i].seq, static_cast<std::uint8_t>(frames[i - 1].seq + 1)) << "frame lost at " << i;
    const auto two_in_one = std::count_if(chunks.begin(), chunks.end(), [](const Chunk& c) {
        return split_frames(c.bytes).value_or(std::vector<TesterFrame>{}).size() >= 2;
    });
    EXPECT_GT(two_in_one, 0);
}

TEST(SimNormalMode, RegistryEntriesComeAndGoWithTheProcess) {
    SimProcess first;
    SimProcess::Options shared;
    shared.registry = first.registry_path();
    SimProcess second({}, shared);
    ASSERT_EQ(first.registry_entries().size(), 2u);
    const auto entry = first.registry_entries().front();
    EXPECT_EQ(entry["description"], "Quarn Tester (simulated)");
    EXPECT_EQ(entry["vid"], 0x0906);
    EXPECT_EQ(entry["pid"], 0x5A3E);

    // Ctrl-C removes only the simulator's own entry.
    second.signal(SIGINT);
    EXPECT_EQ(second.wait_exit(5s), 0);
    const auto left = first.registry_entries();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0]["port"], first.port());
    EXPECT_EQ(first.stop(), 0);
    EXPECT_TRUE(first.registry_entries().empty());
}

TEST(SimNormalMode, UnplugAfterMakesThePortVanish) {
    SimProcess sim({"--unplug-after", "0.5"});
    Port port(sim.port(), 921600);
    EXPECT_THROW(
        {
            port.set_timeout(3.0);
            port.read(1);
        },
        std::runtime_error);
    EXPECT_TRUE(sim.wait_for_port_gone(SimProcess::NORMAL_VID, SimProcess::NORMAL_PID, 2s));
    EXPECT_TRUE(sim.registry_entries().empty());
    EXPECT_EQ(sim.wait_exit(3s), 0);
}

TEST(SimNormalMode, HelpAndBadArguments) {
    SimProcess::Options no_wait;
    no_wait.wait_for = SimProcess::WaitFor::Nothing;
    SimProcess help({"--help"}, no_wait);
    EXPECT_EQ(help.wait_exit(5s), 0);
    for (const char* flag : {"--profile", "--qi-rate", "--burst", "--bootloader-never", "--stall-after-blocks",
                             "--unplug-after", "--start-in-bootloader", "--received-dir", "--restart-delay"})
        EXPECT_NE(help.stderr_text().find(flag), std::string::npos) << flag;

    SimProcess bad({"--profile", "zigzag"}, no_wait);
    EXPECT_EQ(bad.wait_exit(5s), 2);
    EXPECT_NE(bad.stderr_text().find("zigzag"), std::string::npos);
}
