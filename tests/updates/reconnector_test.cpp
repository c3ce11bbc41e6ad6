/*
 * Runs DeviceReconnector over a fake bench whose Probe callbacks list ports, answer serial-number
 * questions and record every open, with all waits shrunk to milliseconds. The reconnector is
 * started with the identity of the tester being updated and ends with one finished signal that
 * says whether it took a tester. The tests check which ports were opened, the order of questions,
 * how ports known before the update are treated, that a failed open does not end the search, and
 * that stop ends it without a result.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <algorithm>
#include <atomic>
#include <map>

#include "support/event_loop.h"
#include "support/log_capture.h"
#include "vesk_gui/updates/device_reconnector.h"

namespace {

// A bench of testers: port -> serial number ("" : a tester that never answers), listed from a
// given attempt on; bootloader ports likewise.
struct FakeBench {
    // Port to serial number; an empty serial makes that tester never answer.
    std::map<std::string, std::string> normal;
    std::vector<std::string> bootloader;
    // Attempts count from 1; normal ports are listed only once the attempt count reaches this
    // value.
    int listed_from_attempt = 1;
};

// What the search did on the bench.
struct Seen {
    // Incremented by each listing of normal devices, so it counts the search's attempts.
    std::atomic<int> attempts{0};
    std::vector<std::string> asked, opened_normal, opened_bootloader;
};

// One-millisecond waits keep the full 15-attempt searches short; the 20 ms answer window still
// leaves room for polling at 1 ms.
UpdateTiming fast_timing() {
    UpdateTiming timing;
    timing.initial_wait_ms = 1;
    timing.attempt_interval_ms = 1;
    timing.serial_answer_ms = 20;
    timing.serial_poll_ms = 1;
    return timing;
}

// The callbacks hold references to bench and seen, so both must outlive the reconnector.
DeviceReconnector::Probe fake_probe(const FakeBench& bench, Seen& seen) {
    DeviceReconnector::Probe probe;
    probe.normal_devices = [&bench, &seen] {
        std::vector<DeviceEntry> listed;
        // Each listing is one attempt; bootloader ports, below, are listed at every call whatever
        // the attempt.
        if (++seen.attempts >= bench.listed_from_attempt)
            for (const auto& [port, serial] : bench.normal) listed.emplace_back(port, "Quarn");
        return listed;
    };
    probe.bootloader_devices = [&bench] {
        std::vector<DeviceEntry> listed;
        for (const auto& port : bench.bootloader) listed.emplace_back(port, "Quarn Bootloader");
        return listed;
    };
    // Records the port and returns a function the reconnector calls for the answer: nullopt for an
    // empty serial, the serial otherwise. at() requires the port to be on the bench.
    probe.ask_serial = [&bench, &seen](const std::string& port) -> DeviceReconnector::SerialAnswer {
        seen.asked.push_back(port);
        const std::string serial = bench.normal.at(port);
        return [serial]() -> std::optional<std::string> {
            if (serial.empty()) return std::nullopt;
            return serial;
        };
    };
    // Opening always succeeds at once, reported by an empty error to done.
    probe.open_normal = [&seen](const std::string& port, auto done) {
        seen.opened_normal.push_back(port);
        done({});
    };
    probe.open_bootloader = [&seen](const std::string& port) { seen.opened_bootloader.push_back(port); };
    return probe;
}

// Serial, the port before the update, other testers' ports known then, and bootloader ports known
// then.
TesterIdentity tester_a(std::set<std::string> other_ports = {}, std::set<std::string> bootloader_ports = {},
                        std::string serial = "A-0001") {
    return {std::move(serial), "/dev/ttyACM0", std::move(other_ports), std::move(bootloader_ports)};
}

}  // namespace

// Only the updated tester is taken, whatever else the bench lists and in whichever order.
TEST(DeviceReconnector, TakesOnlyTheUpdatedTester) {
    // A row gives the bench, the identity, whether a tester is taken, the ports opened in each
    // mode and the order of the first questions.
    const struct {
        const char* name;
        FakeBench bench;
        TesterIdentity tester;
        bool found;
        std::vector<std::string> opened_normal, opened_bootloader, asked_first;
    } cases[] = {
        {"A back, B listed first", {{{"/dev/ttyACM1", "B-0002"}, {"/dev/ttyACM3", "A-0001"}}, {}}, tester_a(),
         true, {"/dev/ttyACM3"}, {}, {"/dev/ttyACM1", "/dev/ttyACM3"}},
        {"B known from the start is never asked", {{{"/dev/ttyACM1", "B-0002"}, {"/dev/ttyACM3", "A-0001"}}, {}},
         tester_a({"/dev/ttyACM1"}), true, {"/dev/ttyACM3"}, {}, {"/dev/ttyACM3"}},
        {"A back at the 4th attempt", {{{"/dev/ttyACM3", "A-0001"}}, {}, 4}, tester_a(), true, {"/dev/ttyACM3"}, {},
         {"/dev/ttyACM3"}},
        {"only B: waits to the limit", {{{"/dev/ttyACM1", "B-0002"}}, {}}, tester_a(), false, {}, {}, {"/dev/ttyACM1"}},
        {"silent tester is not taken", {{{"/dev/ttyACM1", ""}}, {}}, tester_a(), false, {}, {}, {"/dev/ttyACM1"}},
        {"no serial number, lone candidate", {{{"/dev/ttyACM3", "A-0001"}}, {}}, tester_a({}, {}, ""), true,
         {"/dev/ttyACM3"}, {}, {}},
        {"no serial number, two candidates", {{{"/dev/ttyACM1", "B"}, {"/dev/ttyACM3", "A"}}, {}},
         tester_a({}, {}, ""), false, {}, {}, {}},
        {"left in its bootloader: the new port, at the end", {{}, {"/dev/ttyACM7", "/dev/ttyACM9"}}, tester_a({}, {"/dev/ttyACM7"}),
         true, {}, {"/dev/ttyACM9"}, {}},
        {"two new bootloader ports: none", {{}, {"/dev/ttyACM8", "/dev/ttyACM9"}}, tester_a(), false, {}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Seen bench;
        const UpdateTiming timing = fast_timing();
        LogCapture log;
        DeviceReconnector reconnector(fake_probe(c.bench, bench), timing);
        QSignalSpy statuses(&reconnector, &DeviceReconnector::status);
        QSignalSpy finished(&reconnector, &DeviceReconnector::finished);
        reconnector.start(c.tester);
        // 20 s covers the rows that wait through all 15 attempts.
        ASSERT_TRUE(wait_until([&] { return finished.count() > 0; }, 20000));
        // A short wait after the first finish lets a second finished signal show up if one were
        // sent.
        QTest::qWait(20);
        EXPECT_EQ(finished.count(), 1);
        EXPECT_FALSE(reconnector.running());
        EXPECT_EQ(finished[0][0].toBool(), c.found);
        EXPECT_EQ(bench.opened_normal, c.opened_normal);
        EXPECT_EQ(bench.opened_bootloader, c.opened_bootloader);
        // Only the leading questions are compared, since a silent tester is asked again at every
        // attempt.
        const std::vector<std::string> asked_first(bench.asked.begin(),
                                                   bench.asked.begin() + std::min(bench.asked.size(), c.asked_first.size()));
        EXPECT_EQ(asked_first, c.asked_first);
        EXPECT_TRUE(statuses[0][0].toString().startsWith("等待设备完全重启 ("));
        // The first status is the initial wait, the second the first of 15 attempts.
        EXPECT_EQ(statuses[1][0].toString(), "正在尝试重新连接设备 (1/15)...");
        // A tester found to be another one is set apart: asked once, never again (a silent one
        // is asked at every attempt: it may answer yet).
        if (c.bench.normal.contains("/dev/ttyACM1") && !c.bench.normal.at("/dev/ttyACM1").empty()) {
            EXPECT_LE(std::count(bench.asked.begin(), bench.asked.end(), "/dev/ttyACM1"), 1);
        }
        // The step reaches 15 exactly when no normal tester is taken: when the search fails, or
        // when the bootloader fallback is taken at its end.
        EXPECT_EQ(reconnector.reconnect_step == 15, !c.found || !c.opened_bootloader.empty());
        EXPECT_EQ(log.contains("is in bootloader mode - may need firmware recovery"), !c.opened_bootloader.empty());
    }
}

TEST(DeviceReconnector, FailedOpenIsLoggedAndTheSearchGoesOn) {
    const FakeBench a_back{{{"/dev/ttyACM3", "A-0001"}}, {}};
    Seen bench;
    const UpdateTiming timing = fast_timing();
    auto probe = fake_probe(a_back, bench);
    int opens = 0;
    probe.open_normal = [&](const std::string& port, auto done) {
        // The first open reports "busy"; the search keeps going and the next open succeeds, so one
        // port is recorded.
        if (++opens == 1) return done("busy");
        bench.opened_normal.push_back(port);
        done({});
    };
    LogCapture log;
    DeviceReconnector reconnector(probe, timing);
    QSignalSpy finished(&reconnector, &DeviceReconnector::finished);
    reconnector.start(tester_a());
    ASSERT_TRUE(wait_until([&] { return finished.count() > 0; }, 5000));
    EXPECT_TRUE(finished[0][0].toBool());
    EXPECT_EQ(bench.opened_normal, std::vector<std::string>{"/dev/ttyACM3"});
    EXPECT_TRUE(log.contains("Silent connect to /dev/ttyACM3 in normal mode failed with exception: busy"));
}

TEST(DeviceReconnector, StopEndsTheSearchWithoutAResult) {
    const FakeBench empty;
    Seen bench;
    UpdateTiming timing = fast_timing();
    // A 50 ms interval leaves time to stop the search between attempts.
    timing.attempt_interval_ms = 50;
    DeviceReconnector reconnector(fake_probe(empty, bench), timing);
    QSignalSpy finished(&reconnector, &DeviceReconnector::finished);
    reconnector.start(tester_a());
    ASSERT_TRUE(wait_until([&] { return bench.attempts >= 1; }, 2000));
    reconnector.stop();
    const int attempts = bench.attempts;
    // Three intervals with no new attempt and no finished signal show the search ended for good.
    QTest::qWait(150);
    EXPECT_EQ(bench.attempts, attempts);
    EXPECT_EQ(finished.count(), 0);
}
