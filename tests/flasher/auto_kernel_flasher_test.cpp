// The kernel flasher: its image path, its single-pass entry with the RX command and the fourth
// send after three failed ones, and an existing bootloader used without any command.

#include <gtest/gtest.h>

#include <cstdlib>

#include "firmware/auto_kernel_flasher.h"
#include "firmware/update_server.h"
#include "support/fast_clock.h"
#include "support/flash_recorder.h"
#include "support/http_test_server.h"
#include "support/pty_pair.h"
#include "support/sim_process.h"

namespace {

using namespace std::chrono_literals;

// A registry with no ports at all, for entries that must find no bootloader.
class NoPorts {
public:
    // Saves the previous value of VESK_VIRTUAL_PORTS so that the destructor can put it back.
    NoPorts() {
        if (const char* old = std::getenv("VESK_VIRTUAL_PORTS")) _old = old;
        // A registry path that does not exist, so no bootloader port is ever listed and every
        // entry attempt times out.
        setenv("VESK_VIRTUAL_PORTS", "/nonexistent/quarn-ports.json", 1);
    }
    ~NoPorts() {
        if (_old) setenv("VESK_VIRTUAL_PORTS", _old->c_str(), 1);
        else unsetenv("VESK_VIRTUAL_PORTS");
    }

private:
    // Left empty when the variable was unset beforehand; the destructor then unsets it again.
    std::optional<std::string> _old;
};

}  // namespace

// The server variable is set only around construction, so the kernel image URL is fixed when the
// flasher is built.
TEST(KernelFlasher, DownloadsTheKernelImage) {
    HttpTestServer server;
    server.route(KERNEL_IMAGE_PATH, {.body = std::string(3000, 'k')});
    setenv(UPDATE_SERVER_ENV, server.base_url().c_str(), 1);
    PtyPair pty;
    AutoKernelFlasher flasher(std::make_shared<SerialPort>(pty.slave_name(), 921600), nullptr);
    unsetenv(UPDATE_SERVER_ENV);
    EXPECT_EQ(flasher.downloader.firmware_url, server.url(KERNEL_IMAGE_PATH));
    // Downloads from the kernel path only; the counts below show that the system image path was
    // never requested.
    ASSERT_TRUE(flasher.downloader.download_firmware());
    EXPECT_EQ(server.count(KERNEL_IMAGE_PATH), 1);
    EXPECT_EQ(server.count(SYSTEM_IMAGE_PATH), 0);
    EXPECT_EQ(*flasher.downloader.get_firmware_data(), std::string(3000, 'k'));
}

// The first three sends throw, making the flasher try to repair the port; the fourth send
// succeeds.
TEST(KernelFlasher, FourthRxCommandAfterThreeFailedSends) {
    NoPorts no_ports;
    PtyPair pty;
    auto port = std::make_shared<SerialPort>(pty.slave_name(), 921600);
    auto codec = std::make_shared<QuarnProtocol>();
    std::vector<Bytes> sent;
    int calls = 0;
    codec->set_send_data_callback([&](const Bytes& frame) {
        // Calls 1 to 3 throw; only later frames are recorded.
        if (++calls <= 3) throw SerialPortError("write failed");
        sent.push_back(frame);
    });
    FastClock fast(100.0);
    AutoKernelFlasher flasher(port, codec, fast.clock());
    FlashRecorder rec(flasher);

    // Fails because the empty registry never shows a bootloader port.
    EXPECT_FALSE(flasher._enter_bootloader());
    ASSERT_TRUE(rec.wait_for("超时: 未检测到Bootloader设备"));
    // Retries 2 and 3 are announced, then the repair step, then a single wait that ends in a
    // time-out.
    EXPECT_EQ(rec.statuses(), (std::vector<std::string>{"检查是否已存在Bootloader设备...", "发送进入Bootloader命令（内核模式）...",
                                                        "重试发送内核Bootloader命令 (第2次)...",
                                                        "重试发送内核Bootloader命令 (第3次)...", "命令发送失败，尝试修复串口连接...",
                                                        "等待设备进入Bootloader模式...", "超时: 未检测到Bootloader设备"}));
    ASSERT_EQ(sent.size(), 1u);
    // Bytes 5 to 7 of the one recorded frame must be 0x04 0x00 0x01.
    EXPECT_EQ(sent[0].substr(5, 3), Bytes("\x04\x00\x01", 3)) << "command 4, payload 0x01";
    // After the repair the shared port is open again.
    EXPECT_TRUE(port->is_open()) << "re-opened between the tries";
}

// When the first send succeeds, there are no retries: one send, then the wait.
TEST(KernelFlasher, OneSuccessfulSendWaitsForTheDevice) {
    NoPorts no_ports;
    PtyPair pty;
    auto port = std::make_shared<SerialPort>(pty.slave_name(), 921600);
    auto codec = std::make_shared<QuarnProtocol>();
    int sends = 0;
    codec->set_send_data_callback([&](const Bytes&) { ++sends; });
    FastClock fast(100.0);
    AutoKernelFlasher flasher(port, codec, fast.clock());
    FlashRecorder rec(flasher);
    EXPECT_FALSE(flasher._enter_bootloader());
    ASSERT_TRUE(rec.wait_for("超时: 未检测到Bootloader设备"));
    EXPECT_EQ(sends, 1);
    // The first recorded sleep is 0.5 s, which comes before the wait for the device.
    EXPECT_EQ(fast.sleeps().front(), 0.5) << "0.5 s after the command, then the wait";
}

// A tester already in its bootloader is flashed on the port it holds, without a command. A
// bootloader port that was there before a tester in normal mode was told to enter its own belongs
// to another tester: it is never taken.
TEST(KernelFlasher, OnlyItsOwnBootloaderIsUsed) {
    SimProcess::Options options;
    options.wait_for = SimProcess::WaitFor::Bootloader;
    // A single simulator in its bootloader serves both cases: as the held port in the first, and
    // as another tester's pre-existing port in the second.
    SimProcess sim({"--start-in-bootloader"}, options);
    for (const bool already_in_bootloader : {true, false}) {
        SCOPED_TRACE(already_in_bootloader ? "held bootloader port" : "another tester's bootloader");
        int sends = 0;
        std::shared_ptr<QuarnProtocol> codec;
        // A codec exists only in the normal-mode case; the held-bootloader case runs with a null
        // one.
        if (!already_in_bootloader) {
            codec = std::make_shared<QuarnProtocol>();
            codec->set_send_data_callback([&](const Bytes&) { ++sends; });
        }
        PtyPair normal_port;
        auto port = std::make_shared<SerialPort>(already_in_bootloader ? sim.port() : normal_port.slave_name(),
                                                 already_in_bootloader ? 115200 : 921600);
        FastClock fast(100.0);
        AutoKernelFlasher flasher(port, codec, fast.clock());
        FlashRecorder rec(flasher);

        // Succeeds only when the held port is the bootloader; the other case times out.
        EXPECT_EQ(flasher._enter_bootloader(), already_in_bootloader);
        if (already_in_bootloader) {
            ASSERT_TRUE(rec.wait_for("成功连接到现有Bootloader设备: " + sim.port()));
            EXPECT_EQ(rec.statuses(), (std::vector<std::string>{"检查是否已存在Bootloader设备...",
                                                                "发现已存在的Bootloader设备: " + sim.port(),
                                                                "设置bootloader波特率: 115200",
                                                                "成功连接到现有Bootloader设备: " + sim.port()}));
            // The held port is kept and set to the bootloader rate of 115200.
            EXPECT_EQ(port->baudrate(), 115200);
        } else {
            ASSERT_TRUE(rec.wait_for("超时: 未检测到Bootloader设备"));
            EXPECT_EQ(sends, 1);
            // The pre-existing bootloader port is never taken, so the port still names the
            // normal-mode pseudo-terminal.
            EXPECT_EQ(port->port(), normal_port.slave_name());
        }
    }
}
