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
#include "support/sim_process.h"
#include "ymodem_update/ymodem.h"

namespace {

using namespace std::chrono_literals;

// Discards every device event, so the project's YMODEM sender can run without a display.
class NoView : public TextView {
    void append(const DeviceEvent&) override {}
};

// Sends through YmodemFromMemoryStable, so the simulator is tested against the same sender routine
// the host uses.
bool send_image(SerialPort& port, const std::string& name, const std::string& image) {
    NoView view;
    return YmodemFromMemoryStable(image, name, port, view);
}

// Lets a test send a header whose second byte is 0xFF, which the receiver must also accept.
Bytes header(const std::string& name, std::size_t size, char second = 0x00) {
    Bytes block = _build_initial_packet(name, size);
    block[2] = second;  // outside the CRC, which covers the data field only
    return block;
}

// Splits the image into numbered project data packets starting at 1. ReceiverDialect expects 2 of
// them for a 1500-byte image.
std::vector<Bytes> data_blocks(const std::string& image) {
    std::vector<Bytes> blocks;
    for (std::size_t at = 0; at < image.size(); at += ymodem::DATA_BLOCK_SIZE)
        blocks.push_back(_build_data_packet(static_cast<int>(at / ymodem::DATA_BLOCK_SIZE) + 1, std::string_view(image).substr(at, ymodem::DATA_BLOCK_SIZE)));
    return blocks;
}

// The next `n` bytes, or fewer when `timeout_s` passes first.
std::string read_n(SerialPort& port, std::size_t n, double timeout_s) {
    std::string out;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
    while (out.size() < n && std::chrono::steady_clock::now() < end) {
        port.set_timeout(std::chrono::duration<double>(end - std::chrono::steady_clock::now()).count());
        out += port.read(1);
    }
    return out;
}

// Everything that arrives within `window_s` (or until the device goes away).
std::string read_for(SerialPort& port, double window_s) {
    std::string out;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(window_s);
    try {
        while (std::chrono::steady_clock::now() < end) {
            // One byte at a time, so nothing read is held back when the device goes away.
            port.set_timeout(std::chrono::duration<double>(end - std::chrono::steady_clock::now()).count());
            const Bytes got = port.read(1);
            if (got.empty()) break;
            out += got;
            if (const auto more = port.in_waiting()) out += port.read(more);
        }
    } catch (const SerialDeviceGone&) {
        // The device restarts right after its last answer.
    }
    return out;
}

// Shortened bootloader and restart delays keep each test's waits short. quick puts them in front
// of the test's own switches.
const std::vector<std::string> QUICK{"--bootloader-delay", "0.2", "--restart-delay", "0.2"};

std::vector<std::string> quick(std::vector<std::string> more) {
    more.insert(more.begin(), QUICK.begin(), QUICK.end());
    return more;
}

std::string test_image(std::size_t size) {
    std::string image(size, '\0');
    // A repeating byte pattern: byte 0 is 7 and byte 1 is (131 + 7) % 251 = 138.
    for (std::size_t i = 0; i < size; ++i) image[i] = static_cast<char>((i * 131 + 7) % 251);
    if (size > 100) image[100] = 0x1A;  // fill bytes inside the image must survive the cut to size
    return image;
}

// The hex digest is compared with the sha256 string in the simulator's report.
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

// Makes SimProcess wait for the bootloader port instead of the normal one, for runs started with
// --start-in-bootloader.
SimProcess::Options in_bootloader() {
    SimProcess::Options o;
    o.wait_for = SimProcess::WaitFor::Bootloader;
    return o;
}

}  // namespace

// The parameter picks how the bootloader is entered. 3 uses quarn_enter_bootloader and 4 the
// codec's enter_bootloader_rx_cmd, and the report's entered_by must equal it.
class SimFirmwareUpdate : public testing::TestWithParam<int> {};

TEST_P(SimFirmwareUpdate, BootloaderCommandTransferAndRestart) {
    const int command = GetParam();
    SimProcess sim(quick({}));
    const std::string normal_port = sim.port();
    {
        Pimlo pimlo(normal_port, 921600, true);
        if (command == 3) pimlo.quarn_enter_bootloader();
        else pimlo.codec()->enter_bootloader_rx_cmd();
        EXPECT_TRUE(sim.wait_for_port_gone(SimProcess::NORMAL_VID, SimProcess::NORMAL_PID, 3s));
        pimlo.close();
    }
    // Discovery must find the bootloader port, and it must be the one the simulator announces.
    // find_all_devices then lists no normal-mode tester.
    const auto boot_port = wait_for_bootloader_device(10.0, 0.05);
    ASSERT_TRUE(boot_port) << "no bootloader port appeared";
    EXPECT_EQ(*boot_port, sim.wait_for_port(SimProcess::BOOTLOADER_VID, SimProcess::BOOTLOADER_PID, 2s));
    EXPECT_TRUE(find_all_devices().empty());

    // 3000 bytes gives the 3 blocks the report must count.
    const std::string image = test_image(3000);
    {
        SerialPort port(*boot_port, 115200);
        ASSERT_TRUE(send_image(port, "Quarn_MPP_V2.bin", image));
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
    // Each reading is one frame, handed out once.
    bool streams = false;
    // Polls up to 50 times with 10 ms pauses, stopping at the first frame that parses.
    for (int i = 0; i < 50 && !streams; ++i) {
        again.read();
        streams = again.parse_message().has_value();
        if (!streams) std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(streams);
}

INSTANTIATE_TEST_SUITE_P(EnterByCommand, SimFirmwareUpdate, testing::Values(3, 4));

TEST(SimBootloader, ReceiverDialectRetriesAndCutToSize) {
    SimProcess sim(quick({"--start-in-bootloader"}), in_bootloader());
    SerialPort port(sim.port(), 115200);

    // 'C' about once a second while no header comes.
    const std::string idle = read_for(port, 2.3);
    EXPECT_GE(std::count(idle.begin(), idle.end(), 'C'), 2);
    EXPECT_LE(std::count(idle.begin(), idle.end(), 'C'), 4);

    // A header numbered 0x00 0xFF is accepted too: ACK, then C.
    const std::string image = test_image(1500);
    port.write(header("fw.bin", image.size(), 0xFF));
    // A header numbered 0x00 0xFF is answered with ACK (0x06) and then 'C'.
    EXPECT_EQ(read_n(port, 2, 1.0), "\x06" "C");

    auto blocks = data_blocks(image);
    ASSERT_EQ(blocks.size(), 2u);
    std::string broken = blocks[0];
    // Flipping one bit in the data field breaks the CRC. The report counts it as one bad block.
    broken[500] ^= 0x01;
    port.write(broken);
    EXPECT_EQ(read_n(port, 1, 1.0), "\x15") << "a CRC error is answered with NAK";
    port.write(blocks[0]);
    EXPECT_EQ(read_n(port, 1, 1.0), "\x06");
    port.write(blocks[0]);
    // The repeat is acknowledged again, and the stored size stays 1500.
    EXPECT_EQ(read_n(port, 1, 1.0), "\x06") << "a repeated block is acknowledged and not stored twice";
    port.write(blocks[1]);
    EXPECT_EQ(read_n(port, 1, 1.0), "\x06");

    port.write(std::string(1, ymodem::EOT));
    EXPECT_EQ(read_n(port, 2, 1.0), "\x15" "C") << "EOT gets NAK, then C";
    port.write(_build_closing_packet());
    // After the closing ACK nothing more arrives within 0.3 s, neither another 'C' nor any other
    // byte.
    EXPECT_EQ(read_for(port, 0.3), "\x06") << "the closing block is acknowledged, nothing more";

    const auto report = sim.wait_for_report("fw.bin");
    ASSERT_TRUE(report);
    EXPECT_EQ((*report)["size"], 1500);
    // The stored size follows the announced size, not the 2048 bytes that two padded blocks carry.
    EXPECT_EQ((*report)["announced_size"], 1500);
    EXPECT_EQ((*report)["sha256"], sha256(image));
    EXPECT_EQ((*report)["bad_blocks"], 1);
    EXPECT_EQ((*report)["header_second_byte"], 255);
    // entered_by is 0 because the bootloader was entered at start-up rather than by a command.
    EXPECT_EQ((*report)["entered_by"], 0);
    // After the transfer the simulator restarts in normal mode.
    EXPECT_FALSE(sim.wait_for_port(SimProcess::NORMAL_VID, SimProcess::NORMAL_PID, 5s).empty());
}

// The sender's name, with "../" and a space, is stored inside the received folder as
// evil_name.bin. The report keeps the name as it was sent.
TEST(SimBootloader, FileNameFromTheSenderCannotLeaveTheFolder) {
    SimProcess sim(quick({"--start-in-bootloader"}), in_bootloader());
    SerialPort port(sim.port(), 115200);
    ASSERT_TRUE(send_image(port, "../../etc/evil name.bin", test_image(10)));
    const auto report = sim.wait_for_report("evil_name.bin");
    ASSERT_TRUE(report);
    EXPECT_EQ((*report)["name"], "../../etc/evil name.bin");
    EXPECT_EQ((*report)["size"], 10);
}

// With --stall-after-blocks 2, blocks 1 and 2 are acknowledged. After that, the third block and
// the EOT get no answer.
TEST(SimBootloader, StallAfterBlocksStopsAnswering) {
    SimProcess sim(quick({"--start-in-bootloader", "--stall-after-blocks", "2"}), in_bootloader());
    SerialPort port(sim.port(), 115200);
    ASSERT_TRUE(_wait_for_char(port, 'C', 3.0));
    const std::string image = test_image(5000);
    port.write(header("fw.bin", image.size()));
    ASSERT_TRUE(_wait_for_char(port, 'C', 1.0));
    const auto blocks = data_blocks(image);
    for (int i = 0; i < 2; ++i) {
        port.write(blocks[static_cast<std::size_t>(i)]);
        EXPECT_TRUE(_wait_for_char(port, ymodem::ACK, 1.0)) << "block " << i + 1;
    }
    port.write(blocks[2]);
    EXPECT_EQ(read_for(port, 1.5), "") << "silence after the stall";
    port.write(std::string(1, ymodem::EOT));
    EXPECT_EQ(read_for(port, 0.5), "");
    // The bootloader port stays up, and no fw.bin.json report is written for the stalled transfer.
    EXPECT_TRUE(sim.find_port(SimProcess::BOOTLOADER_VID, SimProcess::BOOTLOADER_PID));
    EXPECT_FALSE(std::filesystem::exists(sim.received_dir() / "fw.bin.json"));
}

// With --bootloader-never, the command frame arrives but the device stays on its normal port and
// keeps streaming.
TEST(SimBootloader, BootloaderNeverIgnoresTheCommand) {
    SimProcess sim(quick({"--bootloader-never"}));
    Pimlo pimlo(sim.port(), 921600, true);
    pimlo.quarn_start_protocol();
    pimlo.quarn_enter_bootloader();
    ASSERT_TRUE(sim.wait_for_command([](const auto& c) { return SimProcess::is_frame(c, 3); }));
    // 600 ms is well past the 0.2 s bootloader delay, so a switch would have shown by now.
    std::this_thread::sleep_for(600ms);
    EXPECT_EQ(sim.find_port(SimProcess::NORMAL_VID, SimProcess::NORMAL_PID), sim.port());
    EXPECT_FALSE(sim.find_port(SimProcess::BOOTLOADER_VID, SimProcess::BOOTLOADER_PID));
    pimlo.read();
    EXPECT_TRUE(pimlo.parse_message()) << "still streaming";
}
