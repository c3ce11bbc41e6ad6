#include <gtest/gtest.h>

#include <QSignalSpy>

#include "support/event_loop.h"
#include "support/log_capture.h"
#include "vesk_gui/updates/device_reconnector.h"

namespace {

// A bus on which the tester appears at a given attempt, and a clock that only counts its waits.
struct FakeBus {
    int appears_at_attempt = 0;  // 0: never
    bool as_bootloader = false;
    bool listed_by_system = true;
    bool fallback_finds = false;
    int attempts = 0;
    int fallbacks = 0;
    std::vector<std::string> opened;
    std::vector<double> sleeps;

    static FakeBus with(int appears_at_attempt, bool as_bootloader = false, bool listed_by_system = true,
                        bool fallback_finds = false) {
        FakeBus bus;
        bus.appears_at_attempt = appears_at_attempt;
        bus.as_bootloader = as_bootloader;
        bus.listed_by_system = listed_by_system;
        bus.fallback_finds = fallback_finds;
        return bus;
    }
    bool present() const { return appears_at_attempt && attempts >= appears_at_attempt; }
};

UpdateTiming fast_timing(FakeBus& bus) {
    UpdateTiming timing;
    timing.initial_wait_ms = 1;
    timing.attempt_interval_ms = 1;
    timing.clock = {[] { return 0.0; }, [&bus](double s) { bus.sleeps.push_back(s); }};
    return timing;
}

DeviceReconnector::Probe fake_probe(FakeBus& bus) {
    DeviceReconnector::Probe probe;
    probe.normal_devices = [&bus]() -> std::vector<DeviceEntry> {
        ++bus.attempts;
        if (bus.present() && !bus.as_bootloader) return {{"/dev/ttyACM1", "Quarn"}};
        return {};
    };
    probe.bootloader_devices = [&bus]() -> std::vector<DeviceEntry> {
        if (bus.present() && bus.as_bootloader) return {{"/dev/ttyACM2", "Quarn Bootloader"}};
        return {};
    };
    probe.system_ports = [&bus]() -> std::vector<std::string> {
        if (!bus.listed_by_system) return {"/dev/ttyS0"};
        return {"/dev/ttyS0", "/dev/ttyACM1", "/dev/ttyACM2"};
    };
    probe.open = [&bus](const std::string& port) { bus.opened.push_back(port); };
    probe.fallback = [&bus] {
        ++bus.fallbacks;
        return bus.fallback_finds;
    };
    return probe;
}

}  // namespace

TEST(DeviceReconnector, ScheduleByWhereTheTesterComesBack) {
    const struct {
        const char* name;
        FakeBus bus;
        bool success;
        int attempts;  // smart attempts made
        int fallbacks;
        std::vector<std::string> opened;
    } cases[] = {
        {"normal at once", FakeBus::with(1), true, 1, 0, {"/dev/ttyACM1"}},
        {"normal at the 4th", FakeBus::with(4), true, 4, 0, {"/dev/ttyACM1"}},
        {"only bootloader", FakeBus::with(1, true), true, 1, 0, {"/dev/ttyACM2"}},
        {"only at the fallback", FakeBus::with(0, false, true, true), true, 15, 1, {}},
        {"never", FakeBus::with(0), false, 15, 1, {}},
        {"listed but not by the system", FakeBus::with(1, false, false), false, 15, 1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeBus bus = c.bus;
        const UpdateTiming timing = fast_timing(bus);
        LogCapture log;
        DeviceReconnector reconnector(fake_probe(bus), timing);
        QSignalSpy statuses(&reconnector, &DeviceReconnector::status);
        QSignalSpy finished(&reconnector, &DeviceReconnector::finished);
        reconnector.start();
        ASSERT_TRUE(wait_until([&] { return finished.count() > 0; }, 5000));
        QTest::qWait(20);
        EXPECT_EQ(finished.count(), 1);
        EXPECT_FALSE(reconnector.running());
        EXPECT_EQ(finished[0][0].toBool(), c.success);
        EXPECT_EQ(finished[0][1].toString(), c.success ? "设备重连成功！固件更新完成" : "设备重连超时，请手动连接设备");
        EXPECT_EQ(bus.attempts, c.attempts);
        EXPECT_EQ(bus.fallbacks, c.fallbacks);
        EXPECT_EQ(bus.opened, c.opened);
        // Only a port the system lists costs the 2 s release wait.
        EXPECT_EQ(bus.sleeps, std::vector<double>(c.opened.size(), 2.0));
        EXPECT_TRUE(statuses[0][0].toString().startsWith("等待设备完全重启 ("));
        EXPECT_EQ(statuses[1][0].toString(), "正在尝试重新连接设备 (1/15)...");
        EXPECT_EQ(statuses.count(), 1 + c.attempts);
        EXPECT_EQ(log.contains("is in bootloader mode - may need firmware recovery"), c.bus.as_bootloader);
    }
}

TEST(DeviceReconnector, FailedOpenIsLoggedAndTheNextPortTried) {
    FakeBus bus = FakeBus::with(1);
    const UpdateTiming timing = fast_timing(bus);
    auto probe = fake_probe(bus);
    probe.normal_devices = [&bus]() -> std::vector<DeviceEntry> {
        ++bus.attempts;
        return {{"/dev/ttyACM0", "Quarn"}, {"/dev/ttyACM1", "Quarn"}};
    };
    probe.system_ports = [] { return std::vector<std::string>{"/dev/ttyACM0", "/dev/ttyACM1"}; };
    probe.open = [&bus](const std::string& port) {
        if (port == "/dev/ttyACM0") throw std::runtime_error("busy");
        bus.opened.push_back(port);
    };
    LogCapture log;
    DeviceReconnector reconnector(probe, timing);
    QSignalSpy finished(&reconnector, &DeviceReconnector::finished);
    reconnector.start();
    ASSERT_TRUE(wait_until([&] { return finished.count() > 0; }, 5000));
    EXPECT_TRUE(finished[0][0].toBool());
    EXPECT_EQ(bus.opened, std::vector<std::string>{"/dev/ttyACM1"});
    EXPECT_TRUE(log.contains("Silent connect to /dev/ttyACM0 in normal mode failed with exception: busy"));
}

TEST(DeviceReconnector, StopEndsTheScheduleWithoutAResult) {
    FakeBus bus;
    UpdateTiming timing = fast_timing(bus);
    timing.attempt_interval_ms = 50;
    DeviceReconnector reconnector(fake_probe(bus), timing);
    QSignalSpy finished(&reconnector, &DeviceReconnector::finished);
    reconnector.start();
    ASSERT_TRUE(wait_until([&] { return bus.attempts >= 1; }, 2000));
    reconnector.stop();
    const int attempts = bus.attempts;
    QTest::qWait(150);
    EXPECT_EQ(bus.attempts, attempts);
    EXPECT_EQ(finished.count(), 0);
}
