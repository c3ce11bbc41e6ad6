// quarn-sim's bootloader: entry by command, the YMODEM receiver, the stored image and its report,
// the restart, and the failure switches.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QCryptographicHash>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "controller/discovery.h"
#include "controller/pimlo.h"
#include "controller/serial_port.h"
#include "mini_ymodem.h"
#include "support/sim_process.h"

namespace {

using namespace std::chrono_literals;
namespace ym = mini_ymodem;

const std::vector<std::string> QUICK{"--bootloader-delay", "0.2", "--restart-delay", "0.2"};

std::vector<std::string> quick(std::vector<std::string> more) {
    more.insert(more.begin(), QUICK.begin(), QUICK.end());
    return more;
}

std::string test_image(std::size_t size) {
    std::string image(size, '\0');
    for (std::size_t i = 0; i < size; ++i) image[i] = static_cast<char>((i * 131 + 7) % 251);
    image[100] = 0x1A;  // fill bytes inside the image must survive the cut to size
    return image;
}

std::string sha256(const std::string& data) {
    return QCryptographicHash::hash(QByteArray(data.data(), static_cast<qsizetype>(data.size())), QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

SimProcess::Options in_bootloader() {
    SimProcess::Options o;
    o.wait_for = SimProcess::WaitFor::Bootloader;
    return o;
}

}  // namespace

class SimFirmwareUpdate : public testing::TestWithParam<int> {};

TEST_P(SimFirmwareUpdate, BootloaderCommandTransferAndRestart) {
    const int command = GetParam();
    SimProcess sim(quick({}));
    const std::string normal_port = sim.port();
    {
        Pimlo pimlo(normal_port, 921600, true);
        if (command == 3) pimlo.quarn_enter_bootloader();
        else pimlo.quarn_protocol->enter_bootloader_rx_cmd();
        EXPECT_TRUE(sim.wait_for_port_gone(SimProcess::NORMAL_VID, SimProcess::NORMAL_PID, 3s));
        pimlo.close();
    }
    const auto boot_port = wait_for_bootloader_device(10.0, 0.05);
    ASSERT_TRUE(boot_port) << "no bootloader port appeared";
    EXPECT_EQ(*boot_port, sim.wait_for_port(SimProcess::BOOTLOADER_VID, SimProcess::BOOTLOADER_PID, 2s));
    EXPECT_TRUE(find_all_devices().empty());

    const std::string image = test_image(3000);
    {
        SerialPort port(*boot_port, 115200);
        ASSERT_TRUE(ym::send_image(port, "Quarn_MPP_V2.bin", image));
    }
    const auto report = sim.wait_for_report("Quarn_MPP_V2.bin");
    ASSERT_TRUE(report);
    EXPECT_EQ((*report)["name"], "Quarn_MPP_V2.bin");
    EXPECT_EQ((*report)["size"], 3000);
    EXPECT_EQ((*report)["sha256"], sha256(image));
    EXPECT_EQ((*report)["bad_blocks"], 0);
    EXPECT_EQ((*report)["blocks"], 3);
    EXPECT_EQ((*report)["header_second_byte"], 0);
    EXPECT_EQ((*report)["complete"], true);
    EXPECT_EQ((*report)["entered_by"], command);
    EXPECT_EQ(read_file(sim.received_dir() / "Quarn_MPP_V2.bin"), image);

    // The tester restarts in normal mode on a new port and streams again.
    const std::string back = sim.wait_for_port(SimProcess::NORMAL_VID, SimProcess::NORMAL_PID, 5s);
    ASSERT_FALSE(back.empty());
    EXPECT_FALSE(sim.find_port(SimProcess::BOOTLOADER_VID, SimProcess::BOOTLOADER_PID));
    Pimlo again(back, 921600, true);
    again.quarn_start_protocol();
    for (int i = 0; i < 50 && !again.parse_message(); ++i) {
        again.read();
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(again.parse_message());
}

INSTANTIATE_TEST_SUITE_P(EnterByCommand, SimFirmwareUpdate, testing::Values(3, 4));

TEST(SimBootloader, ReceiverDialectRetriesAndCutToSize) {
    SimProcess sim(quick({"--start-in-bootloader"}), in_bootloader());
    SerialPort port(sim.port(), 115200);

    // 'C' about once a second while no header comes.
    const std::string idle = ym::read_for(port, 2.3);
    EXPECT_GE(std::count(idle.begin(), idle.end(), 'C'), 2);
    EXPECT_LE(std::count(idle.begin(), idle.end(), 'C'), 4);

    // A header numbered 0x00 0xFF is accepted too: ACK, then C.
    const std::string image = test_image(1500);
    port.write(ym::header("fw.bin", image.size(), 0xFF));
    EXPECT_EQ(ym::read_n(port, 2, 1.0), "\x06" "C");

    auto blocks = ym::data_blocks(image);
    ASSERT_EQ(blocks.size(), 2u);
    std::string broken = blocks[0];
    broken[500] ^= 0x01;
    port.write(broken);
    EXPECT_EQ(ym::read_n(port, 1, 1.0), "\x15") << "a CRC error is answered with NAK";
    port.write(blocks[0]);
    EXPECT_EQ(ym::read_n(port, 1, 1.0), "\x06");
    port.write(blocks[0]);
    EXPECT_EQ(ym::read_n(port, 1, 1.0), "\x06") << "a repeated block is acknowledged and not stored twice";
    port.write(blocks[1]);
    EXPECT_EQ(ym::read_n(port, 1, 1.0), "\x06");

    port.write(std::string(1, ym::EOT));
    EXPECT_EQ(ym::read_n(port, 2, 1.0), "\x15" "C") << "EOT gets NAK, then C";
    port.write(ym::closing_block());
    EXPECT_EQ(ym::read_for(port, 0.3), "\x06") << "the closing block is acknowledged, nothing more";

    const auto report = sim.wait_for_report("fw.bin");
    ASSERT_TRUE(report);
    EXPECT_EQ((*report)["size"], 1500);
    EXPECT_EQ((*report)["announced_size"], 1500);
    EXPECT_EQ((*report)["sha256"], sha256(image));
    EXPECT_EQ((*report)["bad_blocks"], 1);
    EXPECT_EQ((*report)["header_second_byte"], 255);
    EXPECT_EQ((*report)["entered_by"], 0);
    EXPECT_FALSE(sim.wait_for_port(SimProcess::NORMAL_VID, SimProcess::NORMAL_PID, 5s).empty());
}

TEST(SimBootloader, FileNameFromTheSenderCannotLeaveTheFolder) {
    SimProcess sim(quick({"--start-in-bootloader"}), in_bootloader());
    SerialPort port(sim.port(), 115200);
    ASSERT_TRUE(ym::send_image(port, "../../etc/evil name.bin", test_image(10)));
    const auto report = sim.wait_for_report("evil_name.bin");
    ASSERT_TRUE(report);
    EXPECT_EQ((*report)["name"], "../../etc/evil name.bin");
    EXPECT_EQ((*report)["size"], 10);
}

TEST(SimBootloader, StallAfterBlocksStopsAnswering) {
    SimProcess sim(quick({"--start-in-bootloader", "--stall-after-blocks", "2"}), in_bootloader());
    SerialPort port(sim.port(), 115200);
    ASSERT_TRUE(ym::wait_for(port, 'C', 3.0));
    const std::string image = test_image(5000);
    port.write(ym::header("fw.bin", image.size()));
    ASSERT_TRUE(ym::wait_for(port, 'C', 1.0));
    const auto blocks = ym::data_blocks(image);
    for (int i = 0; i < 2; ++i) {
        port.write(blocks[static_cast<std::size_t>(i)]);
        EXPECT_TRUE(ym::wait_for(port, ym::ACK, 1.0)) << "block " << i + 1;
    }
    port.write(blocks[2]);
    EXPECT_EQ(ym::read_for(port, 1.5), "") << "silence after the stall";
    port.write(std::string(1, ym::EOT));
    EXPECT_EQ(ym::read_for(port, 0.5), "");
    EXPECT_TRUE(sim.find_port(SimProcess::BOOTLOADER_VID, SimProcess::BOOTLOADER_PID));
    EXPECT_FALSE(std::filesystem::exists(sim.received_dir() / "fw.bin.json"));
}

TEST(SimBootloader, BootloaderNeverIgnoresTheCommand) {
    SimProcess sim(quick({"--bootloader-never"}));
    Pimlo pimlo(sim.port(), 921600, true);
    pimlo.quarn_start_protocol();
    pimlo.quarn_enter_bootloader();
    ASSERT_TRUE(sim.wait_for_command([](const auto& c) { return SimProcess::is_frame(c, 3); }));
    std::this_thread::sleep_for(600ms);
    EXPECT_EQ(sim.find_port(SimProcess::NORMAL_VID, SimProcess::NORMAL_PID), sim.port());
    EXPECT_FALSE(sim.find_port(SimProcess::BOOTLOADER_VID, SimProcess::BOOTLOADER_PID));
    pimlo.read();
    EXPECT_TRUE(pimlo.parse_message()) << "still streaming";
}
