// The YMODEM sender: CRC, block layouts of the tester's dialect, the text lines and progress of a
// transfer to the simulated tester's bootloader, and a receiver that stops answering.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "support/firmware_image.h"
#include "support/fast_clock.h"
#include "support/pty_pair.h"
#include "support/sim_process.h"
#include "ymodem_update/bin_file.h"
#include "ymodem_update/port_settings.h"
#include "ymodem_update/ymodem.h"

namespace {

using namespace std::chrono_literals;

// Records each event's source text in order, so a test can compare the transfer's whole text
// output line by line.
class RecordingView : public TextView {
public:
    void append(const DeviceEvent& line) override { lines.push_back(source_text(line)); }
    std::vector<std::string> lines;
};



// An independent CRC-16/XMODEM: table driven, table built from the polynomial's bit reversal-free form.
std::uint16_t table_crc(const std::string& data) {
    // The 256-entry table is built once, on the first call. Entry i is the CRC of the single byte
    // i, found by shifting it eight times and XORing in the polynomial 0x1021 whenever the top bit
    // is set.
    static const auto table = [] {
        std::array<std::uint16_t, 256> t{};
        for (int i = 0; i < 256; ++i) {
            std::uint16_t v = static_cast<std::uint16_t>(i << 8);
            for (int b = 0; b < 8; ++b) v = static_cast<std::uint16_t>((v & 0x8000) ? (v << 1) ^ 0x1021 : v << 1);
            t[static_cast<std::size_t>(i)] = v;
        }
        return t;
    }();
    std::uint16_t crc = 0;
    // Each byte is XORed with the top byte of the running CRC to index the table, and the CRC
    // shifts left by 8. The register starts at 0 and has no final XOR.
    for (unsigned char c : data) crc = static_cast<std::uint16_t>((crc << 8) ^ table[((crc >> 8) ^ c) & 0xFF]);
    return crc;
}

// Options with wait_for set to Bootloader, used together with BOOTLOADER_SIM by the transfer tests
// that start the simulator.
SimProcess::Options in_bootloader() {
    SimProcess::Options o;
    o.wait_for = SimProcess::WaitFor::Bootloader;
    return o;
}

const std::vector<std::string> BOOTLOADER_SIM{"--start-in-bootloader", "--restart-delay", "0.2"};

}  // namespace

TEST(YmodemCrc, KnownVectorsAndAnIndependentImplementation) {
    // 0x31C3 is the well-known CRC-16/XMODEM check value for the ASCII digits 1 to 9. All-zero
    // input and empty input both give 0, because the register starts at 0.
    EXPECT_EQ(_crc16_xmodem("123456789"), 0x31C3);
    EXPECT_EQ(_crc16_xmodem(std::string(128, '\0')), 0x0000);
    EXPECT_EQ(_crc16_xmodem(""), 0x0000);
    // A fixed seed gives the same data on every run. The sizes cover a single byte, odd lengths
    // and more than one 1024-byte block.
    std::mt19937 random(7);
    for (std::size_t size : {1u, 2u, 127u, 1024u, 4099u}) {
        std::string data(size, '\0');
        for (auto& c : data) c = static_cast<char>(random());
        EXPECT_EQ(_crc16_xmodem(data), table_crc(data)) << size << " bytes";
    }
}

TEST(YmodemBlocks, HeaderLayoutAndItsLimits) {
    const Bytes header = _build_initial_packet("Quarn_MPP_V2.bin", 65536);
    // 3 bytes of start and block number, 128 data bytes and 2 CRC bytes make 133.
    ASSERT_EQ(header.size(), 133u);
    EXPECT_EQ(header.substr(0, 3), Bytes("\x01\x00\x00", 3)) << "numbered 0x00 0x00, not 0x00 0xFF";
    const Bytes data = header.substr(3, 128);
    EXPECT_EQ(data.substr(0, 16), "Quarn_MPP_V2.bin");
    // The name is followed by a NUL, the decimal size and another NUL: 16 + 7 bytes, leaving 105
    // zero bytes to fill the 128.
    EXPECT_EQ(data.substr(16, 7), Bytes("\0" "65536\0", 7));
    EXPECT_EQ(data.substr(23), Bytes(105, '\0'));
    const std::uint16_t crc = _crc16_xmodem(data);
    // The CRC covers only the 128 data bytes and is stored high byte first.
    EXPECT_EQ(static_cast<unsigned char>(header[131]), crc >> 8);
    EXPECT_EQ(static_cast<unsigned char>(header[132]), crc & 0xFF);

    // Name, NUL, size and NUL must fit in 128 bytes: 120 + 1 + 5 + 1 = 127 fits, while 122 + 7 =
    // 129 does not. A header that cannot be built comes back empty.
    EXPECT_EQ(_build_initial_packet(std::string(120, 'a'), 65536).size(), 133u) << "127 bytes fit";
    EXPECT_TRUE(_build_initial_packet(std::string(122, 'a'), 65536).empty()) << "129 bytes do not";
    EXPECT_TRUE(_build_initial_packet("固件.bin", 10).empty()) << "names are ASCII only";
}

TEST(YmodemBlocks, DataBlockFillNumberingAndClosingBlock) {
    struct Case {
        int number;
        std::size_t length;
        unsigned char wire_number;
    };
    // Block numbers go out modulo 256, so 256 is sent as 0 and 257 as 1. The following byte is the
    // complement, 255 minus the number.
    for (const Case c : {Case{1, 1, 1}, Case{2, 1024, 2}, Case{3, 1500, 3}, Case{255, 10, 255}, Case{256, 10, 0}, Case{257, 10, 1}}) {
        SCOPED_TRACE(c.number);
        const std::string data = firmware_image(c.length);
        const Bytes block = _build_data_packet(c.number, data);
        // Every block here is 1029 bytes: STX, two number bytes, 1024 data bytes and a 2-byte CRC.
        ASSERT_EQ(block.size(), 1029u);
        EXPECT_EQ(block[0], ymodem::STX);
        EXPECT_EQ(static_cast<unsigned char>(block[1]), c.wire_number);
        EXPECT_EQ(static_cast<unsigned char>(block[2]), 255 - c.wire_number);
        const std::size_t kept = std::min<std::size_t>(c.length, 1024);
        EXPECT_EQ(block.substr(3, kept), data.substr(0, kept));
        // Data longer than 1024 bytes is cut to 1024, as the 1500 case shows; shorter data is
        // padded with 0x1A bytes up to 1024.
        EXPECT_EQ(block.substr(3 + kept, 1024 - kept), Bytes(1024 - kept, 0x1A));
        const std::uint16_t crc = _crc16_xmodem(block.substr(3, 1024));
        EXPECT_EQ(static_cast<unsigned char>(block[1027]), crc >> 8);
        EXPECT_EQ(static_cast<unsigned char>(block[1028]), crc & 0xFF);
    }
    const Bytes closing = _build_closing_packet();
    // The closing block has the header's form with all-zero data. The CRC of 128 zeros is 0, so
    // 130 zero bytes follow SOH, 0, 0.
    EXPECT_EQ(closing, Bytes("\x01\x00\x00", 3) + Bytes(130, '\0'));
}

TEST(YmodemTransfer, TenBlocksToTheSimulatedBootloader) {
    SimProcess sim(BOOTLOADER_SIM, in_bootloader());
    SerialPort port(sim.port(), 115200);
    // An unusual read time-out is set, so the later check shows the transfer leaves the port's
    // time-out as it found it.
    port.set_timeout(1.7);
    RecordingView view;
    std::vector<int> progress;
    const std::string image = firmware_image(10 * 1024);

    ASSERT_TRUE(YmodemFromMemoryStable(image, "Quarn_MPP_V2.bin", port, view, [&](int p) { progress.push_back(p); }));
    // Each of the first nine blocks adds 10 percent. The block that completes the data reports 99,
    // and 100 follows only once the transfer has ended.
    EXPECT_EQ(progress, (std::vector<int>{10, 20, 30, 40, 50, 60, 70, 80, 90, 99, 100}));
    EXPECT_EQ(view.lines, (std::vector<std::string>{"=== 新版YModemTransfer函数开始执行 ===",
                                                    "开始YModem传输: Quarn_MPP_V2.bin (10240 字节)", "等待设备请求...",
                                                    "发送文件信息...", "等待设备发送数据传输握手 (CCCCCCCC)...",
                                                    "✓ 检测到数据传输握手，准备发送数据包", "开始数据传输...", "发送结束信号...",
                                                    "EOT确认成功", "收到空包请求，发送空包", "等待空包确认...",
                                                    "YModem传输完成！"}));
    EXPECT_DOUBLE_EQ(port.timeout(), 1.7) << "the read time-out is restored";
    // The simulator reports on the file it received. The SHA-256 and the block count show the
    // image arrived whole, with no bad blocks, a header whose second byte was 0, and the closing
    // block seen.
    const auto report = sim.wait_for_report("Quarn_MPP_V2.bin");
    ASSERT_TRUE(report);
    EXPECT_EQ((*report)["sha256"], sha256_hex(image));
    EXPECT_EQ((*report)["blocks"], 10);
    EXPECT_EQ((*report)["bad_blocks"], 0);
    EXPECT_EQ((*report)["header_second_byte"], 0);
    EXPECT_EQ((*report)["closing_block"], true);
}

TEST(YmodemTransfer, SmallAndOddSizedImagesArriveWhole) {
    // Empty: no data block, only the final 100. One byte: one block of 1023 fill bytes. A file
    // read from disk goes under its own name; 120 blocks pass the "已发送 ... 个包" mark twice.
    struct Case {
        std::size_t size;
        std::vector<int> first_progress;
    };
    for (const Case& c : {Case{0, {100}}, Case{1, {99, 100}}, Case{120 * 1024 + 5, {1, 3}}}) {
        SCOPED_TRACE(c.size);
        SimProcess sim(BOOTLOADER_SIM, in_bootloader());
        SerialPort port(sim.port(), 115200);
        const std::string image = firmware_image(c.size);
        const auto file = sim.dir() / "image-file.bin";
        std::ofstream(file, std::ios::binary) << image;
        RecordingView view;
        std::vector<int> progress;
        ASSERT_TRUE(Ymodem(file.string(), port, view, [&](int p) { progress.push_back(p); }));
        ASSERT_GE(progress.size(), c.first_progress.size());
        EXPECT_TRUE(std::equal(c.first_progress.begin(), c.first_progress.end(), progress.begin()));
        EXPECT_EQ(progress.back(), 100);
        EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
        // Every step except the last is at least 2 points, so the 121 blocks of the large image do
        // not each produce a report.
        for (std::size_t i = 1; i + 1 < progress.size(); ++i) EXPECT_GE(progress[i] - progress[i - 1], 2);
        const auto report = sim.wait_for_report("image-file.bin");
        ASSERT_TRUE(report);
        EXPECT_EQ((*report)["size"], c.size);
        EXPECT_EQ((*report)["sha256"], sha256_hex(image));
        // Only the large image is long enough to reach these marks.
        if (c.size > 100 * 1024) {
            // The lines count packets and bytes: 49 × 1024 = 50176 and 99 × 1024 = 101376, out of
            // 122885 = 120 × 1024 + 5.
            EXPECT_NE(std::find(view.lines.begin(), view.lines.end(), "已发送 49 个包 (50176/122885 字节)"), view.lines.end());
            EXPECT_NE(std::find(view.lines.begin(), view.lines.end(), "已发送 99 个包 (101376/122885 字节)"), view.lines.end());
        }
    }
}

TEST(YmodemTransfer, ReceiverThatStopsAcknowledgingEndsAfterFivePlusTenSeconds) {
    // The simulator stops answering after two blocks, so block 3 is the first one left without an
    // acknowledgement.
    SimProcess sim({"--start-in-bootloader", "--stall-after-blocks", "2"}, in_bootloader());
    SerialPort port(sim.port(), 115200);
    FastClock fast(20.0);
    RecordingView view;
    const double start = fast.now();
    // The transfer runs on fast.clock(), and elapsed time is measured on the same clock, so the
    // waits below are in that clock's seconds.
    EXPECT_FALSE(YModemTransfer(firmware_image(5000), "fw.bin", port, view, {}, fast.clock()));
    const double waited = fast.now() - start;
    // At least 15 s, which by the test's name is 5 s waiting for the block's ACK and then 10 s
    // more. Staying under 30 s shows that no further wait is added on top.
    EXPECT_GE(waited, 15.0);
    EXPECT_LT(waited, 30.0) << "no other wait on top (time runs fast, so allow for a loaded machine)";
    ASSERT_GE(view.lines.size(), 2u);
    // The last two lines are the ACK time-out for block 3 and then the final failure of the block.
    EXPECT_EQ(view.lines[view.lines.size() - 2], "数据包3ACK确认超时");
    EXPECT_EQ(view.lines.back(), "数据包3确认超时");
}

TEST(YmodemTransfer, NoReceiverClosedPortAndUnsendableHeader) {
    // Nobody asks for the transfer: "等待设备请求超时" after 15 s. A port closed under the sender
    // (a stop): the same text at once instead of spinning for 15 s. A name too long for the
    // header: "发送文件信息失败".
    enum class Port { Silent, Closed, RequestsOnce };
    struct Case {
        Port port;
        std::string name;
        std::string last_line;
        double min_wait, max_wait;
    };
    const std::vector<Case> cases{{Port::Silent, "fw.bin", "等待设备请求超时", 15.0, 25.0},
                                  {Port::Closed, "fw.bin", "等待设备请求超时", 0.0, 5.0},
                                  {Port::RequestsOnce, std::string(124, 'a'), "发送文件信息失败", 0.0, 5.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.last_line);
        PtyPair pty;
        SerialPort port(pty.slave_name(), 115200);
        // The port is closed before the transfer, so its first read fails at once.
        if (c.port == Port::Closed) port.close();
        // A single 'C' from the other end of the pty asks for the transfer, so the sender goes on
        // to the header. That header cannot be built: 124 + 1 + 3 + 1 = 129 bytes for the name and
        // the size 100.
        if (c.port == Port::RequestsOnce) pty.write({'C'});
        FastClock fast(10.0);
        RecordingView view;
        EXPECT_FALSE(YModemTransfer(firmware_image(100), c.name, port, view, {}, fast.clock()));
        EXPECT_EQ(view.lines.back(), c.last_line);
        // The silent port waits out the whole 15 s request time-out, while the closed port and the
        // unbuildable header end well within 5 s.
        EXPECT_GE(fast.now(), c.min_wait);
        EXPECT_LT(fast.now(), c.max_wait);
    }
}

TEST(BinFile, UtilitiesAndTheirFailures) {
    // The folder name includes the process id, so concurrent runs do not share files.
    const auto dir = std::filesystem::temp_directory_path() / ("quarn-binfile-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto path = (dir / "Quarn_MPP_V2.bin").string();
    std::ofstream(path, std::ios::binary) << firmware_image(2500);

    // GetFileName splits the base name from the extension and keeps the dot with the extension.
    EXPECT_EQ(GetFileName(path), std::make_pair(std::string("Quarn_MPP_V2"), std::string(".bin")));
    EXPECT_EQ(GetFileSize(path), 2500u);
    EXPECT_EQ(GetFileDataAll(path), firmware_image(2500));
    const auto chunks = GetFileData(path);
    ASSERT_TRUE(chunks);
    ASSERT_EQ(chunks->size(), 3u);
    // GetFileData splits the file into 1024-byte chunks: 2500 = 1024 + 1024 + 452.
    EXPECT_EQ((*chunks)[2].size(), 452u);

    const std::string missing = (dir / "missing.bin").string();
    EXPECT_FALSE(GetFileSize(missing));
    EXPECT_FALSE(GetFileDataAll(missing));
    EXPECT_FALSE(GetFileData(missing));
    EXPECT_FALSE(GetFileDataAll(dir.string())) << "a folder is no file";
    // A port that is never opened is enough, because Ymodem fails on the missing file before it
    // uses the port.
    SerialPort never_used;
    class NullView : public TextView {
        void append(const DeviceEvent&) override {}
    } view;
    EXPECT_FALSE(Ymodem(missing, never_used, view));
    std::filesystem::remove_all(dir);
}

TEST(PortSettings, HolderOpensWithItsTablesAndListsPorts) {
    PtyPair pty;
    ymodem_update::SerialPort holder;
    holder.port = pty.slave_name();
    ASSERT_TRUE(holder.connect_serial()) << "defaults: 115200 8N1, no flow control";
    EXPECT_EQ(holder.ser->baudrate(), 115200);
    // The opened port has a read time-out of 5 s.
    EXPECT_DOUBLE_EQ(holder.ser->timeout(), 5.0);
    holder.ser->close();

    // bps is looked up in a table rather than used as a rate: 10 opens the port at 921600.
    holder.bps = 10;
    ASSERT_TRUE(holder.connect_serial());
    EXPECT_EQ(holder.ser->baudrate(), 921600);
    struct Case {
        int bps, byte_size, parity, stop_bits, flow_control;
    };
    for (const Case c : {Case{12, 3, 0, 0, 0}, Case{6, 2, 0, 0, 0}, Case{6, 3, 1, 0, 0}, Case{6, 3, 0, 2, 0}, Case{6, 3, 0, 0, 1}}) {
        ymodem_update::SerialPort other;
        other.port = pty.slave_name();
        std::tie(other.bps, other.byte_size, other.parity, other.stop_bits, other.flow_control) =
            std::tie(c.bps, c.byte_size, c.parity, c.stop_bits, c.flow_control);
        EXPECT_FALSE(other.connect_serial()) << "settings the port class cannot apply are refused, not ignored";
        // ser is queried after a refused connect, so connect_serial creates it even when it does
        // not open it.
        EXPECT_FALSE(other.ser->is_open());
    }

    SimProcess sim;
    const auto names = ymodem_update::get_serial();
    // A running simulator provides a port that both listings must include; the second listing adds
    // the simulator's description after the port name.
    EXPECT_NE(std::find(names.begin(), names.end(), sim.port()), names.end());
    const auto lines = ymodem_update::get_serial_name();
    EXPECT_NE(std::find(lines.begin(), lines.end(), sim.port() + " Quarn Tester (simulated)"), lines.end());
}
