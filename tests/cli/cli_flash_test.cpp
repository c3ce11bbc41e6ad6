// quarn-cli flash against a simulated tester: the image sent through the bootloader and the tester
// back in normal mode, with a bar on a terminal; a tester that never enters its bootloader.

#include <gtest/gtest.h>

#include <fstream>

#include "cli_process.h"
#include "support/firmware_image.h"
#include "support/sim_process.h"

namespace {

using namespace std::chrono_literals;

// Exit status quarn-cli returns when flashing fails, here because the tester never enters its
// bootloader.
constexpr int EXIT_FLASH_FAILED = 4;

TEST(CliFlash, SendsTheImageAndEndsWithTheTesterBackInNormalModeWithABarOnATerminal) {
    SimProcess sim;
    // 40 × 1024 + 123 = 41083 bytes, a size that is not a multiple of 1024.
    const std::string image = firmware_image(40 * 1024 + 123);
    const auto file = sim.dir() / "cli-image.bin";
    std::ofstream(file, std::ios::binary) << image;

    // Standard output is a pseudo-terminal, so quarn-cli sees a terminal and draws its bar;
    // read_all gathers everything until the program ends or 120 s pass.
    CliProcess cli({"flash", file.string()}, CliProcess::Output::Terminal);
    const std::string shown = cli.read_all(120s);
    ASSERT_EQ(cli.wait_exit(5s), 0) << shown << cli.err();

    // The simulator reports the image it received, and its SHA-256 must equal that of the bytes
    // written to the file.
    const auto report = sim.wait_for_report("cli-image.bin");
    ASSERT_TRUE(report);
    EXPECT_EQ((*report)["sha256"], sha256_hex(image));
    EXPECT_TRUE(sim.wait_for_command([](const auto& c) { return SimProcess::is_frame(c, 3); })) << "enter bootloader";
    // A carriage return followed by the erase-to-end-of-line escape before "[" shows the bar is
    // redrawn on the same line.
    EXPECT_NE(shown.find("\r\x1b[K["), std::string::npos) << "a bar redrawn in place";
    EXPECT_NE(shown.find("] 100%"), std::string::npos) << shown;
    EXPECT_NE(shown.find("back in normal mode on " + sim.wait_for_port(SimProcess::NORMAL_VID, SimProcess::NORMAL_PID)),
              std::string::npos)
        << shown;
}

// Two testers on the bench, B listed first: only A is flashed, and the command waits for A itself
// (by serial number) to come back, not for whichever tester is listed.
TEST(CliFlash, OnlyTheTesterOfPortIsFlashedAndAwaited) {
    SimProcess b({"--serial", "QB2412000002"});
    // A shares B's registry, so both testers are listed with B first, and A restarts after a
    // delay, so the command must really wait for A.
    SimProcess a({"--serial", "QA2412000001", "--restart-delay", "3"}, SimProcess::Options{.registry = b.registry_path()});
    const auto file = a.dir() / "a-image.bin";
    std::ofstream(file, std::ios::binary) << firmware_image(20 * 1024);

    CliProcess cli({"flash", file.string(), "--port", a.port()});
    ASSERT_EQ(cli.wait_exit(120s), 0) << cli.out() << cli.err();
    ASSERT_TRUE(a.wait_for_report("a-image.bin"));
    const std::string a_back = a.wait_for_port(SimProcess::NORMAL_VID, SimProcess::NORMAL_PID);
    EXPECT_NE(cli.out().find("back in normal mode on " + a_back), std::string::npos) << cli.out();
    // B must have received no frame of kind 3 or 4 and no ymodem transfer.
    for (const auto& c : b.commands()) {
        EXPECT_FALSE(SimProcess::is_frame(c, 3) || SimProcess::is_frame(c, 4)) << c.dump();
        EXPECT_NE(c.value("kind", ""), "ymodem") << c.dump();
    }
}

TEST(CliFlash, ATesterThatNeverEntersItsBootloaderExitsFourWithTheReason) {
    SimProcess sim({"--bootloader-never"});
    const auto file = sim.dir() / "never.bin";
    std::ofstream(file, std::ios::binary) << firmware_image(2048);

    CliProcess cli({"flash", file.string()});
    ASSERT_EQ(cli.wait_exit(120s), EXIT_FLASH_FAILED) << cli.out() << cli.err();
    EXPECT_NE(cli.err().find("进入Bootloader模式失败"), std::string::npos) << cli.err();
    const std::string out = cli.out();
    // Standard output is a file here, so progress comes as whole lines such as "progress 25%" with
    // no carriage returns.
    EXPECT_EQ(out.find('\r'), std::string::npos) << "plain lines when the output is not a terminal";
    EXPECT_NE(out.find("超时: 未检测到Bootloader设备"), std::string::npos) << out;
    EXPECT_NE(out.find("progress 25%\n"), std::string::npos) << out;
}

TEST(CliFlash, AMissingOrEmptyImageFailsBeforeTheTesterIsTouched) {
    SimProcess sim;
    const auto empty = sim.dir() / "empty.bin";
    // Creates a zero-byte file; the unnamed stream closes at the end of this statement.
    std::ofstream{empty};
    for (const auto& image : {sim.dir() / "missing.bin", empty}) {
        const auto r = CliProcess::run({"flash", image.string()});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(image.string()), std::string::npos) << r.err;
    }
    // No frame reached the simulator, so both failures happen before any contact with the tester.
    for (const auto& c : sim.commands()) EXPECT_NE(c.value("kind", ""), "frame") << c.dump();
}

}  // namespace
