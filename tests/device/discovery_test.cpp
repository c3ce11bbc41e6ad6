/*
 * Tests port discovery against a JSON registry file named by the virtual-ports environment
 * variable: which entries count as testers or bootloaders, how every port is listed with its
 * identifiers, how a broken registry is handled, and how the bootloader wait polls. The Registry
 * fixture points the variable at a file of its own for each test and deletes that file afterwards.
 * FakeClock replaces real time, so the number of sleeps in a wait can be checked exactly, and its
 * on_sleep hook lets a test rewrite the registry partway through a wait.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "controller/discovery.h"
#include "controller/virtual_ports.h"
#include "support/log_capture.h"

using vlog::Level;

namespace {

// Points VESK_VIRTUAL_PORTS at a registry file of the test's own for the test's lifetime.
class Registry : public testing::Test {
protected:
    // The process id and the test name go into the file name, so concurrent test processes and
    // separate tests never share a registry.
    std::filesystem::path path = std::filesystem::temp_directory_path() /
                                 ("vesk-ports-" + std::to_string(::getpid()) + "-" +
                                  testing::UnitTest::GetInstance()->current_test_info()->name() + ".json");

    void SetUp() override { setenv(VIRTUAL_PORTS_ENV, path.c_str(), 1); }
    // The variable is unset here, not restored. A test that never writes leaves no file, and
    // remove then just returns false.
    void TearDown() override {
        unsetenv(VIRTUAL_PORTS_ENV);
        std::filesystem::remove(path);
    }
    // Truncating makes each write replace the whole registry, so a later write in the same test
    // fully replaces the earlier entry list.
    void write(const std::string& text) { std::ofstream(path, std::ios::trunc) << text; }

    // Builds one JSON entry whose description is "Quarn " plus the port. Ids go in as decimal
    // numbers: 0x0906 and 0x5A3E become 2310 and 23102.
    static std::string tester(const std::string& port, int vid, int pid) {
        return R"({"port": ")" + port + R"(", "description": "Quarn )" + port + R"(", "vid": )" + std::to_string(vid) +
               R"(, "pid": )" + std::to_string(pid) + "}";
    }
    // These two id pairs are the ones discovery is expected to sort into normal testers and
    // bootloaders.
    static std::string normal(const std::string& port) { return tester(port, 0x0906, 0x5A3E); }
    static std::string bootloader(const std::string& port) { return tester(port, 0x07E7, 0x5A42); }

    // The registry's entries in the full list (system ports come first and vary by machine).
    static std::vector<SerialDeviceInfo> registry_tail(std::size_t n) {
        const auto all = get_all_serial_devices_info();
        // With fewer entries than asked for, the whole list comes back, so the comparison fails
        // visibly instead of slicing out of range.
        if (all.size() < n) return all;
        return {all.end() - static_cast<std::ptrdiff_t>(n), all.end()};
    }
};

// A clock that only moves when the wait sleeps; `on_sleep` lets a test change the world then.
struct FakeClock {
    // Starts at 100 so that now - 100 gives the seconds elapsed since the wait began.
    double now = 100.0;
    int sleeps = 0;
    std::function<void(double)> on_sleep = [](double) {};
    DiscoveryClock clock() {
        return {[this] { return now; }, [this](double s) {
                    now += s;
                    ++sleeps;
                    on_sleep(now - 100.0);
                }};
    }
};

}  // namespace

// Only entries carrying the normal id pair count as testers. Identifiers print as four upper-case
// hex digits, with "N/A" for a missing or null value and for vid 0 (pid 255 shows as 00FF). A
// missing description becomes "".
TEST_F(Registry, ListsTestersByModeAndEveryPortWithItsIdentifiers) {
    write("[" + normal("/dev/pts/71") + "," + bootloader("/dev/pts/72") + "," +
          R"({"port": "/dev/pts/73", "description": "id-less"},)" +
          R"({"port": "/dev/pts/74", "description": "vendor only", "vid": 2310, "pid": null},)" +
          R"({"port": "/dev/pts/75", "vid": 0, "pid": 255}, )" + normal("/dev/pts/76") + "]");

    EXPECT_EQ(find_all_devices(),
              (std::vector<DeviceEntry>{{"/dev/pts/71", "Quarn /dev/pts/71"}, {"/dev/pts/76", "Quarn /dev/pts/76"}}));
    EXPECT_EQ(find_bootloader_devices(), (std::vector<DeviceEntry>{{"/dev/pts/72", "Quarn /dev/pts/72"}}));
    EXPECT_EQ(registry_tail(6), (std::vector<SerialDeviceInfo>{
                                    {"/dev/pts/71", "Quarn /dev/pts/71", "0906", "5A3E"},
                                    {"/dev/pts/72", "Quarn /dev/pts/72", "07E7", "5A42"},
                                    {"/dev/pts/73", "id-less", "N/A", "N/A"},
                                    {"/dev/pts/74", "vendor only", "0906", "N/A"},
                                    {"/dev/pts/75", "", "N/A", "00FF"},
                                    {"/dev/pts/76", "Quarn /dev/pts/76", "0906", "5A3E"},
                                }));
    // Two testers make the port lookup throw, with a message listing each tester numbered from 1.
    try {
        _find_port_name();
        FAIL() << "two testers accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "发现多台Quarn设备，请选择要连接的设备:\n1. /dev/pts/71: Quarn /dev/pts/71\n"
                  "2. /dev/pts/76: Quarn /dev/pts/76\n");
    }
    write("[" + normal("/dev/pts/9") + "]");  // read again on every call
    EXPECT_EQ(_find_port_name(), "/dev/pts/9");
}

// Each broken variant must yield no virtual ports, must not throw, and must log exactly one debug
// line naming the registry file.
TEST_F(Registry, UnusableRegistryMeansNoVirtualPortsAndOneDebugLine) {
    const struct {
        const char* name;
        const char* content;  // nullptr: no file at all
    } cases[] = {
        {"missing", nullptr},
        {"empty", ""},
        {"not JSON", "{ports: ["},
        {"object instead of array", R"({"port": "/dev/pts/1"})"},
        {"port is a number", R"([{"port": 7, "vid": 2310, "pid": 23102}])"},
        {"vid is text", R"([{"port": "/dev/pts/1", "vid": "0906", "pid": 23102}])"},
        {"entry is a list", R"([["/dev/pts/1", 2310, 23102]])"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the file first makes the "missing" case truly file-less and keeps one case from
        // inheriting the previous case's content.
        std::filesystem::remove(path);
        if (c.content) write(c.content);
        LogCapture log;
        EXPECT_TRUE(read_virtual_ports().empty());
        EXPECT_TRUE(find_all_devices().empty());
        EXPECT_NO_THROW(get_all_serial_devices_info());
        EXPECT_EQ(log.count(Level::Debug, path.string()), 1);
        EXPECT_EQ(log.entries().size(), 1u);
    }
    // A valid file read after the failures is still accepted, so nothing from them sticks.
    write("[" + normal("/dev/pts/5") + "]");
    EXPECT_EQ(read_virtual_ports().size(), 1u);
}

TEST_F(Registry, FindPortNameWithoutATester) {
    // A bootloader alone does not count as a tester.
    write("[" + bootloader("/dev/pts/72") + "]");
    try {
        _find_port_name();
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Cannot find Quarn\n请检查连接是否正确");
    }
}

TEST_F(Registry, WaitReturnsTheBootloaderAtTheFirstCheckAfterItAppears) {
    write("[]");
    FakeClock fake;
    fake.on_sleep = [&](double elapsed) {
        if (elapsed >= 2.5) write("[" + normal("/dev/pts/3") + "," + bootloader("/dev/pts/4") + "]");
    };
    LogCapture log(Level::Info);
    EXPECT_EQ(wait_for_bootloader_device_with_callback(8.0, 0.3, {}, fake.clock()), "/dev/pts/4");
    // The clock runs 0.3 s per sleep: after 8 sleeps 2.4 s have passed, still under 2.5 s. The 9th
    // sleep brings it to 2.7 s and writes the bootloader, and the next check finds it. The normal
    // tester listed with it is ignored.
    EXPECT_EQ(fake.sleeps, 9);  // 9 × 0.3 s = 2.7 s: the first check after 2.5 s
    EXPECT_EQ(log.count(Level::Info, "Found bootloader device: /dev/pts/4 - Quarn /dev/pts/4"), 1);
}

TEST_F(Registry, WaitTimesOutAfterAboutTimeoutOverIntervalChecks) {
    write("[" + normal("/dev/pts/3") + "]");
    for (int variant = 0; variant < 2; ++variant) {
        FakeClock fake;
        LogCapture log(Level::Warning);
        const auto found = variant ? wait_for_bootloader_device(8.0, 0.3, fake.clock())
                                   : wait_for_bootloader_device_with_callback(8.0, 0.3, {}, fake.clock());
        EXPECT_EQ(found, std::nullopt);
        // 8.0 / 0.3 is about 26.7, so the 27th sleep reaches 8.1 s, past the timeout. Both entry
        // points must agree.
        EXPECT_EQ(fake.sleeps, 27);
        EXPECT_EQ(log.count(Level::Warning, "Timeout waiting for bootloader device after 8.0s"), 1);
    }
}

// When several bootloaders are present at once, the callback gets the whole list. Returning
// nullopt cancels, returning a port picks it, and with no callback the first one listed wins.
TEST_F(Registry, SeveralBootloadersAreChosenByCallbackOrFirst) {
    write("[" + bootloader("/dev/pts/11") + "," + bootloader("/dev/pts/12") + "]");
    FakeClock fake;
    std::vector<DeviceEntry> offered;
    auto cancel = [&](const std::vector<DeviceEntry>& devices) -> std::optional<std::string> {
        offered = devices;
        return std::nullopt;
    };
    {
        LogCapture log(Level::Info);
        EXPECT_EQ(wait_for_bootloader_device_with_callback(8.0, 0.3, cancel, fake.clock()), std::nullopt);
        EXPECT_EQ(fake.sleeps, 0);  // a cancel ends the wait at once
        EXPECT_EQ(offered.size(), 2u);
        EXPECT_EQ(log.count(Level::Info, "Found 2 bootloader devices"), 1);
        EXPECT_EQ(log.count(Level::Info, "User cancelled bootloader device selection"), 1);
    }
    {
        LogCapture log(Level::Info);
        auto second = [](const std::vector<DeviceEntry>& d) { return std::optional<std::string>(d[1].first); };
        EXPECT_EQ(wait_for_bootloader_device_with_callback(8.0, 0.3, second, fake.clock()), "/dev/pts/12");
        EXPECT_EQ(log.count(Level::Info, "User selected bootloader device: /dev/pts/12"), 1);
    }
    {
        LogCapture log(Level::Info);
        EXPECT_EQ(wait_for_bootloader_device_with_callback(8.0, 0.3, {}, fake.clock()), "/dev/pts/11");
        EXPECT_EQ(log.count(Level::Info, "No callback provided, using first bootloader device: /dev/pts/11"), 1);
    }
    {
        LogCapture log(Level::Info);
        EXPECT_EQ(wait_for_bootloader_device(8.0, 0.3, fake.clock()), "/dev/pts/11");
        EXPECT_EQ(log.count(Level::Info, "Found 2 bootloader devices, using first one: /dev/pts/11"), 1);
        EXPECT_EQ(log.count(Level::Info, "  2. /dev/pts/12: Quarn /dev/pts/12"), 1);
    }
}
