// Firmware updates end to end with the real timings: the simulated tester on pseudo-terminals,
// the image from an HTTP server on loopback, the flasher as the update centre drives it. Each
// case takes 10-40 s (the bootloader's draining alone is about 6 s), so they stay few.

#include <gtest/gtest.h>

#include <cstdlib>

#include "controller/discovery.h"
#include "controller/pimlo.h"
#include "firmware/auto_kernel_flasher.h"
#include "firmware/update_server.h"
#include "support/firmware_image.h"
#include "support/flash_recorder.h"
#include "support/http_test_server.h"
#include "support/sim_process.h"

namespace {

using namespace std::chrono_literals;



class FirmwareUpdate : public testing::Test {
protected:
    void SetUp() override {
        server.route(SYSTEM_IMAGE_PATH, {.body = system_image});
        server.route(KERNEL_IMAGE_PATH, {.body = kernel_image});
        setenv(UPDATE_SERVER_ENV, server.base_url().c_str(), 1);
    }
    void TearDown() override { unsetenv(UPDATE_SERVER_ENV); }

    // Connects as the update centre does: the controller's port attached to its codec.
    std::shared_ptr<Pimlo> connect(const std::string& port) {
        auto pimlo = std::make_shared<Pimlo>(port, 921600, true);
        return pimlo;
    }

    const std::string system_image = firmware_image(48 * 1024 + 17, 3);
    const std::string kernel_image = firmware_image(20 * 1024 + 5, 9);
    HttpTestServer server;
};

}  // namespace

TEST_F(FirmwareUpdate, SystemAndKernelImagesReachTheTesterWhichComesBack) {
    struct Case {
        bool kernel;
        int command;
    };
    for (const Case c : {Case{false, 3}, Case{true, 4}}) {
        SCOPED_TRACE(c.kernel ? "kernel" : "system");
        SimProcess sim;
        auto pimlo = connect(sim.port());
        std::unique_ptr<AutoFirmwareFlasher> flasher =
            c.kernel ? std::make_unique<AutoKernelFlasher>(pimlo->serial_port(), pimlo->codec())
                     : std::make_unique<AutoFirmwareFlasher>(pimlo->serial_port(), pimlo->codec());
        FlashRecorder rec(*flasher);
        ASSERT_TRUE(flasher->start_auto_flash());
        ASSERT_EQ(rec.wait_complete(90s), true);

        EXPECT_TRUE(sim.wait_for_command([&](const auto& l) { return SimProcess::is_frame(l, c.command); }, 0ms));
        EXPECT_EQ(server.count(c.kernel ? KERNEL_IMAGE_PATH : SYSTEM_IMAGE_PATH), 1);
        const auto statuses = rec.statuses();
        EXPECT_NE(std::find_if(statuses.begin(), statuses.end(),
                               [](const std::string& s) { return s.rfind("设备稳定性验证通过，已清理 ", 0) == 0; }),
                  statuses.end())
            << "the bootloader port was drained";
        const auto report = sim.wait_for_report("Quarn_MPP_V2.bin");
        ASSERT_TRUE(report);
        EXPECT_EQ((*report)["sha256"], sha256_hex(c.kernel ? kernel_image : system_image));
        EXPECT_EQ((*report)["entered_by"], c.command);
        EXPECT_EQ((*report)["bad_blocks"], 0);

        // The tester restarts in normal mode, where the application finds it again.
        EXPECT_FALSE(sim.wait_for_port(SimProcess::NORMAL_VID, SimProcess::NORMAL_PID, 10s).empty());
        EXPECT_EQ(find_all_devices().size(), 1u);
        EXPECT_EQ(rec.completions(), 1);
    }
}

TEST_F(FirmwareUpdate, TesterThatNeverEntersItsBootloaderFailsAfterThreeAttempts) {
    SimProcess sim({"--bootloader-never"});
    auto pimlo = connect(sim.port());
    AutoFirmwareFlasher flasher(pimlo->serial_port(), pimlo->codec());
    FlashRecorder rec(flasher);
    ASSERT_TRUE(flasher.start_auto_flash());
    ASSERT_EQ(rec.wait_complete(120s), false);
    ASSERT_TRUE(rec.wait_for("进入Bootloader模式失败"));
    EXPECT_EQ(rec.count("超时: 未检测到Bootloader设备"), 3);
    EXPECT_TRUE(rec.has("[第3次尝试] 进入Bootloader模式"));
    EXPECT_EQ(rec.completions(), 1);
}
