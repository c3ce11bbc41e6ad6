// The automatic firmware flasher with its waits run fast: a successful run against the simulated
// tester, the failure paths as text sequences, exactly one completion in every path, stops, and
// the refusals at the start.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "controller/pimlo.h"
#include "firmware/auto_firmware_flasher.h"
#include "firmware/update_server.h"
#include "support/firmware_image.h"
#include "support/event_loop.h"
#include "support/fast_clock.h"
#include "support/flash_recorder.h"
#include "support/http_test_server.h"
#include "support/pty_pair.h"
#include "support/sim_process.h"

namespace {

using namespace std::chrono_literals;



// Everything at ten times real speed: the simulator's own timings (its 'C' once a second) stay
// real, and the sender's 15 s wait for a fresh 'C' is still 1.5 s of real time.
constexpr double SPEED = 10.0;
// Passed before any test-specific flags, so every simulator in these tests enters its bootloader
// after 0.05 s and restarts after 0.3 s.
const std::vector<std::string> QUICK_SIM{"--bootloader-delay", "0.05", "--restart-delay", "0.3"};

// Prepends the quick timings, so sim_args({"--bootloader-never"}) yields the four QUICK_SIM
// strings followed by "--bootloader-never".
std::vector<std::string> sim_args(std::vector<std::string> more) {
    more.insert(more.begin(), QUICK_SIM.begin(), QUICK_SIM.end());
    return more;
}

// A tester in normal mode connected as the update centre hands it over: the controller's port
// and codec, with the port attached to the codec.
struct ConnectedTester {
    // Opens at 921600 baud, the rate the never-entering test later expects to find again after
    // reconnection.
    explicit ConnectedTester(const std::string& port) : pimlo(std::make_shared<Pimlo>(port, 921600, true)) {
    }
    std::shared_ptr<Pimlo> pimlo;
};

// Each test gets a local HTTP server that serves the image, and a fast clock; UPDATE_SERVER_ENV
// points the flasher's downloader at that server only between SetUp and TearDown.
class Flasher : public testing::Test {
protected:
    void SetUp() override {
        server.route(SYSTEM_IMAGE_PATH, {.body = image});
        // The third argument 1 overwrites any value left in the environment, so the download
        // always targets this test's server.
        setenv(UPDATE_SERVER_ENV, server.base_url().c_str(), 1);
    }
    // Unset again so that tests constructing flashers outside this fixture do not pick up a server
    // that no longer exists.
    void TearDown() override { unsetenv(UPDATE_SERVER_ENV); }

    // The flasher receives the tester's own port and codec objects rather than copies, so a port
    // switch or re-attachment it makes is visible through tester.pimlo afterwards.
    std::unique_ptr<AutoFirmwareFlasher> flasher_for(const ConnectedTester& tester) {
        return std::make_unique<AutoFirmwareFlasher>(tester.pimlo->serial_port(), tester.pimlo->codec(), fast.clock());
    }

    // 20 * 1024 + 300 = 20780 bytes, which the status texts print as 20.3 KB and 0.02 MB.
    const std::string image = firmware_image(20 * 1024 + 300);
    HttpTestServer server;
    // All waits the flasher makes through this clock run SPEED times faster than real time.
    FastClock fast{SPEED};
};

}  // namespace

TEST_F(Flasher, AutomaticRunSucceedsWithRisingProgressAndOneCompletion) {
    SimProcess sim(sim_args({}));
    ConnectedTester tester(sim.port());
    auto flasher = flasher_for(tester);
    FlashRecorder rec(*flasher);

    ASSERT_TRUE(flasher->start_auto_flash());
    // wait_complete yields the completion's success flag, here true.
    ASSERT_EQ(rec.wait_complete(30s), true);
    // The count 2 requires the final text to be seen twice: once queued by the run and once given
    // directly by the completion.
    ASSERT_TRUE(rec.wait_for("固件烧录成功完成", 2)) << "queued once, and once directly by the completion";
    const auto statuses = rec.statuses();
    // rfind(prefix, 0) == 0 is a starts-with test; the port name after the prefix is whatever the
    // simulator created, so it cannot be written into the expectation beforehand.
    const auto detected = std::find_if(statuses.begin(), statuses.end(),
                                       [](const std::string& s) { return s.rfind("检测到新的Bootloader设备: ", 0) == 0; });
    ASSERT_NE(detected, statuses.end());
    // The extracted name is reused both in the expected texts and in the check that the shared
    // port object now holds it.
    const std::string boot_port = detected->substr(std::string("检测到新的Bootloader设备: ").size());
    EXPECT_TRUE(rec.in_order({"[1/5] 下载固件文件", "[1/5] 开始下载固件...", "[1/5] 固件下载完成（保存在内存中）",
                              "[2/5] 检查固件文件", "固件文件大小: 0.02 MB (内存中)", "[3/5] 进入Bootloader模式",
                              "检查是否已存在Bootloader设备...", "发送进入Bootloader命令...", "等待设备进入Bootloader模式...",
                              "检测到新的Bootloader设备: " + boot_port, "设置bootloader波特率: 115200",
                              "成功连接到Bootloader设备: " + boot_port, "新设备已连接，正在验证bootloader稳定性...",
                              "进行最终数据清理...", "[4/5] 烧录固件", "开始烧录固件（大小: 20.3 KB）",
                              "正在初始化Ymodem传输...", "开始Ymodem传输（内存模式）...", "烧录: 等待设备请求...",
                              "烧录: YModem传输完成！", "固件烧录成功", "[5/5] 烧录完成", "固件烧录成功完成"}));
    EXPECT_EQ(rec.completions(), 1);

    const auto progress = rec.progress();
    // The download fills 0-20 (its chunks report 39, 78, 100 %), the steps give 20 and 40, the
    // transfer 60-95; the step-5 base 80 comes after 95 and is refused (no 80 after 95).
    EXPECT_EQ(std::vector<int>(progress.begin(), progress.begin() + 4), (std::vector<int>{7, 15, 20, 40}));
    EXPECT_GE(progress[4], 60);
    // adjacent_find with greater_equal stops at the first pair where a value is not below its
    // successor, so reaching end() means every value is strictly higher than the one before.
    EXPECT_EQ(std::adjacent_find(progress.begin(), progress.end(), std::greater_equal<int>()), progress.end())
        << "each value once, rising: " << testing::PrintToString(progress);
    // The run must end exactly on 95 then 100, with no step-5 base in between.
    EXPECT_EQ(std::vector<int>(progress.end() - 2, progress.end()), (std::vector<int>{95, 100}));

    // The simulator writes a report per received file name, and the hash proves that the bytes
    // served by the test server arrived unchanged.
    const auto report = sim.wait_for_report("Quarn_MPP_V2.bin");
    ASSERT_TRUE(report);
    EXPECT_EQ((*report)["sha256"], sha256_hex(image));
    EXPECT_EQ((*report)["entered_by"], 3);
    EXPECT_EQ(tester.pimlo->serial_port()->port(), boot_port) << "the shared port object was switched over";
    EXPECT_FALSE(flasher->get_flash_status().is_flashing);
    EXPECT_EQ(flasher->get_flash_status().current_step, "烧录完成");
}

// Uses a bare pseudo-terminal in place of a simulator; since the download fails, nothing should
// ever be written to it.
TEST_F(Flasher, DownloadFailureEndsTheRunOnce) {
    PtyPair pty;
    auto port = std::make_shared<SerialPort>(pty.slave_name(), 921600);
    AutoFirmwareFlasher flasher(port, std::make_shared<QuarnProtocol>(), fast.clock());
    // Overriding the URL after construction makes every attempt fail with a 404, so all three
    // download tries are used up.
    flasher.downloader.firmware_url = server.url("/missing.bin");
    FlashRecorder rec(flasher);
    ASSERT_TRUE(flasher.start_auto_flash());
    // The completion reports false, and the run stops after the download without reaching step 2.
    ASSERT_EQ(rec.wait_complete(10s), false);
    ASSERT_TRUE(rec.wait_for("固件下载失败"));
    EXPECT_TRUE(rec.in_order({"[1/5] 下载固件文件", "[1/5] 开始下载固件...", "[1/5] HTTP错误: 404 - Not Found (固件文件不存在或无权访问)",
                              "[1/5] 下载失败，3秒后重试...", "[1/5] 第2次尝试下载固件...", "[1/5] 第3次尝试下载固件...",
                              "[1/5] 固件下载失败：网络连接异常，请检查网络连接", "固件下载失败"}));
    // Told right after the completion, on the run's thread.
    EXPECT_TRUE(rec.wait_for("固件烧录失败")) << "the completion's direct text";
    EXPECT_FALSE(rec.has("[2/5] 检查固件文件"));
    EXPECT_EQ(rec.completions(), 1);
    // The master side reads nothing within 100 ms, because a download failure ends the run before
    // any command is sent.
    EXPECT_TRUE(pty.read(100ms).empty()) << "nothing was sent to the tester";
}

// The simulator never enters its bootloader, so each of the three attempts times out; before
// attempts 2 and 3 the flasher reconnects to the normal-mode port.
TEST_F(Flasher, TesterThatNeverEntersItsBootloader) {
    SimProcess sim(sim_args({"--bootloader-never"}));
    ConnectedTester tester(sim.port());
    auto flasher = flasher_for(tester);
    FlashRecorder rec(*flasher);
    ASSERT_TRUE(flasher->start_auto_flash());
    ASSERT_EQ(rec.wait_complete(60s), false);
    ASSERT_TRUE(rec.wait_for("进入Bootloader模式失败"));
    EXPECT_EQ(rec.count("超时: 未检测到Bootloader设备"), 3);
    EXPECT_TRUE(rec.in_order({"超时: 未检测到Bootloader设备", "[第2次尝试] 进入Bootloader模式", "尝试重新连接设备...",
                              "成功连接到正常模式设备: " + sim.port(), "设备重连成功: " + sim.port(),
                              "超时: 未检测到Bootloader设备", "[第3次尝试] 进入Bootloader模式", "设备重连成功: " + sim.port(),
                              "超时: 未检测到Bootloader设备", "进入Bootloader模式失败"}));
    // After the last reconnection the shared port is back at 921600.
    EXPECT_EQ(tester.pimlo->serial_port()->baudrate(), 921600) << "reconnected at the normal baud rate";
    // The codec's _ser must be the same object as the shared port, so that later commands go out
    // on the reopened connection.
    EXPECT_EQ(tester.pimlo->codec()->_ser, tester.pimlo->serial_port()) << "the port is attached to the codec again";
    EXPECT_EQ(rec.completions(), 1);
    const auto commands = sim.commands();
    // One entry command frame per attempt, three in all.
    EXPECT_EQ(std::count_if(commands.begin(), commands.end(), [](const auto& c) { return SimProcess::is_frame(c, 3); }), 3);
}

TEST_F(Flasher, ReconnectionThatCannotOpenTheNormalPortStillEndsOnce) {
    SimProcess sim(sim_args({"--bootloader-never"}));
    ConnectedTester tester(sim.port());
    auto flasher = flasher_for(tester);
    // Replacing the open_port hook makes every reopen throw a busy error; the busy wording selects
    // the "waiting for release" retry text.
    flasher->open_port = [](SerialPort&, const std::string& port, int) {
        throw SerialPortError("could not open port " + port + ": [Errno 16] Device or resource busy");
    };
    FlashRecorder rec(*flasher);
    ASSERT_TRUE(flasher->start_auto_flash());
    ASSERT_EQ(rec.wait_complete(60s), false);
    ASSERT_TRUE(rec.wait_for("进入Bootloader模式失败"));
    // Each of the two reconnections, before attempts 2 and 3, fails after its three tries.
    EXPECT_EQ(rec.count("重连设备失败"), 2);
    // The failed reconnections do not end the run early: all three attempts still time out.
    EXPECT_EQ(rec.count("超时: 未检测到Bootloader设备"), 3) << "each attempt runs after a failed reconnection";
    EXPECT_TRUE(rec.in_order({"[第2次尝试] 进入Bootloader模式", "串口被占用，等待释放... (1/3)", "连接正常模式设备失败，已尝试3次",
                              "重连设备失败", "[第3次尝试] 进入Bootloader模式", "重连设备失败"}));
    // Destroying the flasher first means that any late completion would already have been counted
    // before the check below.
    flasher.reset();
    EXPECT_EQ(rec.completions(), 1);
}

// The simulator starts in its bootloader, and the port is opened at 115200 with no codec, so the
// flasher has no way to send an entry command.
TEST_F(Flasher, FromABootloaderConnectionNoCommandIsSent) {
    SimProcess::Options options;
    options.wait_for = SimProcess::WaitFor::Bootloader;
    SimProcess sim({"--start-in-bootloader", "--restart-delay", "0.3"}, options);
    auto port = std::make_shared<SerialPort>(sim.port(), 115200);
    // A null codec is accepted when the device is already in its bootloader.
    AutoFirmwareFlasher flasher(port, nullptr, fast.clock());
    FlashRecorder rec(flasher);
    ASSERT_TRUE(flasher.start_auto_flash());
    ASSERT_EQ(rec.wait_complete(30s), true);
    ASSERT_TRUE(rec.wait_for("固件烧录成功完成", 2));
    EXPECT_TRUE(rec.in_order({"[3/5] 进入Bootloader模式", "检查是否已存在Bootloader设备...",
                              "发现已存在的Bootloader设备: " + sim.port(), "成功连接到现有Bootloader设备: " + sim.port(),
                              "设备已连接，正在清理Quarn残留数据...", "进行最终数据清理...", "[4/5] 烧录固件"}));
    EXPECT_FALSE(rec.has("发送进入Bootloader命令..."));
    // The fast clock records each requested sleep in seconds; std::search looks for 0.5
    // immediately followed by 0.2.
    const auto sleeps = fast.sleeps();
    const std::vector<double> before_reopening{0.5, 0.2};
    EXPECT_NE(std::search(sleeps.begin(), sleeps.end(), before_reopening.begin(), before_reopening.end()), sleeps.end())
        << "0.5 s and 0.2 s before re-opening";
    const auto report = sim.wait_for_report("Quarn_MPP_V2.bin");
    ASSERT_TRUE(report);
    EXPECT_EQ((*report)["sha256"], sha256_hex(image));
    // 0 here against 3 in the commanded run, where the simulator was sent the entry command.
    EXPECT_EQ((*report)["entered_by"], 0);
}

// Each case uses a fresh simulator and flasher, so one ending cannot affect the next.
TEST_F(Flasher, TransferFailuresStopsAndTimeOutsCompleteOnce) {
    // A receiver that stops acknowledging after two blocks: the sender's 5 s + 10 s waits end the
    // transfer; a 10 s transfer time-out ends it first; a stop during the transfer closes the port.
    enum class End { ReceiverSilent, TimeOut, Stop };
    struct Case {
        End end;
        std::vector<std::string> texts;  // in this order
        // Defaults to empty, so only the stop case has texts checked for presence without order.
        std::vector<std::string> also = {};  // from another thread: present, in no fixed order
    };
    const std::vector<Case> cases{
        {End::ReceiverSilent, {"烧录: 数据包3ACK确认超时", "烧录: 数据包3确认超时", "固件烧录失败或超时", "固件烧录失败"}},
        {End::TimeOut, {"Ymodem传输超时 (10秒)", "固件烧录失败或超时", "固件烧录失败"}},
        // The stopping thread reports its end while the flash thread reports the failed transfer.
        {End::Stop, {"正在停止烧录操作...", "固件烧录失败或超时", "固件烧录失败"}, {"烧录操作已停止"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.texts.front());
        // The simulator stops acknowledging after two YMODEM blocks, which makes the transfer
        // hang.
        SimProcess sim(sim_args({"--stall-after-blocks", "2"}));
        ConnectedTester tester(sim.port());
        auto flasher = flasher_for(tester);
        // A 10 s transfer limit lapses before the sender's 5 s + 10 s acknowledgement waits, so
        // the time-out text appears instead of the acknowledgement-failure texts.
        if (c.end == End::TimeOut) flasher->flash_timeout_s = 10.0;
        FlashRecorder rec(*flasher);
        ASSERT_TRUE(flasher->start_auto_flash());
        if (c.end == End::Stop) {
            // Waits up to 20 s for the transfer to begin, so the stop falls inside the YMODEM
            // phase.
            ASSERT_TRUE(rec.wait_for("开始Ymodem传输（内存模式）...", 1, 20s));
            ASSERT_TRUE(flasher->get_flash_status().is_flashing);
            flasher->stop_flash();
            // is_flashing is already false as soon as stop_flash returns, before the flash thread
            // has finished.
            EXPECT_FALSE(flasher->get_flash_status().is_flashing);
        }
        ASSERT_EQ(rec.wait_complete(40s), false);
        // The last text, the failure, is expected twice: once queued and once from the completion.
        ASSERT_TRUE(rec.wait_for(c.texts.back(), 2)) << "queued by the run, and directly by the completion";
        EXPECT_TRUE(rec.in_order(c.texts));
        for (const auto& text : c.also) EXPECT_TRUE(rec.wait_for(text, 1)) << text;
        // The expression is always false for ReceiverSilent, so only the time-out and stop cases
        // actually require a closed port.
        EXPECT_FALSE(tester.pimlo->serial_port()->is_open() && c.end != End::ReceiverSilent) << "closed by the time-out or the stop";
        flasher.reset();  // waits for the flash thread: no completion can follow
        EXPECT_EQ(rec.completions(), 1);
    }
}

// With a simulator that never enters its bootloader, the run is stopped while waiting in step 3; a
// stopped run must neither reconnect nor go on to flash.
TEST_F(Flasher, StopBeforeTheTransferEndsTheRunWithoutReopeningThePort) {
    SimProcess sim(sim_args({"--bootloader-never"}));
    ConnectedTester tester(sim.port());
    auto flasher = flasher_for(tester);
    FlashRecorder rec(*flasher);
    ASSERT_TRUE(flasher->start_auto_flash());
    ASSERT_TRUE(rec.wait_for("[3/5] 进入Bootloader模式", 1, 20s));
    flasher->stop_flash();
    ASSERT_EQ(rec.wait_complete(30s), false);
    flasher.reset();
    EXPECT_EQ(rec.completions(), 1);
    EXPECT_FALSE(rec.has("[第2次尝试] 进入Bootloader模式")) << "no reconnection after a stop";
    EXPECT_FALSE(rec.has("[4/5] 烧录固件"));
    EXPECT_FALSE(tester.pimlo->serial_port()->is_open());
}

TEST_F(Flasher, RefusalsAtTheStartGiveNoCompletion) {
    PtyPair pty;
    auto port = std::make_shared<SerialPort>(pty.slave_name(), 921600);
    AutoFirmwareFlasher flasher(port, nullptr, fast.clock());
    flasher.downloader.firmware_url = server.url("/missing.bin");
    FlashRecorder rec(flasher);

    // This run is accepted and then fails on the 404, which provides the single completion for the
    // whole test.
    ASSERT_TRUE(flasher.start_auto_flash());
    // While it is still running, a second start and a direct run are both refused, and the
    // in-progress text is awaited below.
    EXPECT_FALSE(flasher.start_auto_flash()) << "a run is going";
    EXPECT_FALSE(flasher._flash_firmware_direct("/no/such/file.bin"));
    // Once the run has ended, the refusals below come from the input checks rather than from a run
    // in progress.
    ASSERT_EQ(rec.wait_complete(10s), false);
    ASSERT_TRUE(rec.wait_for("烧录正在进行中，请勿重复操作"));

    const auto empty = std::filesystem::temp_directory_path() / "quarn-empty-image.bin";
    // Opening and closing without writing leaves a zero-byte file.
    std::ofstream(empty).close();
    // Names the YMODEM header cannot carry are refused before the tester is sent anywhere.
    const auto chinese = std::filesystem::temp_directory_path() / "固件.bin";
    // 130 characters plus ".bin" gives a 134-character name, too long for the header.
    const std::string long_name = std::string(130, 'x') + ".bin";
    const auto too_long = std::filesystem::temp_directory_path() / long_name;
    // Both files contain data, so only their names can be the reason for refusal.
    for (const auto& file : {chinese, too_long}) std::ofstream(file) << "image";
    const std::string bad_name = "固件文件名无法写入Ymodem文件头（只能使用ASCII字符，且不能过长）: ";
    struct Case {
        std::string path;
        bool close_port;
        std::string text;
    };
    // Covers an empty path, an empty file, a non-ASCII name, an over-long name and, last, a closed
    // port; the closed-port case uses start_auto_flash rather than a direct run.
    for (const Case& c : {Case{"", false, "固件文件不存在"}, Case{empty.string(), false, "无法获取固件数据"},
                          Case{chinese.string(), false, bad_name + "固件.bin"},
                          Case{too_long.string(), false, bad_name + long_name},
                          Case{"", true, "串口未连接，无法执行烧录"}}) {
        SCOPED_TRACE(c.text);
        // The port is closed only in the final case, so the earlier cases run with it open.
        if (c.close_port) port->close();
        if (c.close_port) EXPECT_FALSE(flasher.start_auto_flash());
        else EXPECT_FALSE(flasher._flash_firmware_direct(c.path));
        EXPECT_TRUE(rec.wait_for(c.text));
    }
    for (const auto& file : {empty, chinese, too_long}) std::filesystem::remove(file);
    // No refused call may add a completion; the run that started already produced the single one.
    EXPECT_FALSE(wait_until([&] { return rec.completions() > 1; }, 300)) << "only the run that started completes";
    // All refusals happen before anything is written to the port.
    EXPECT_TRUE(pty.read(100ms).empty()) << "nothing reached the tester";
}

// A direct run skips the download, so its steps are numbered out of 4 and it is given a file path
// instead of a URL.
TEST_F(Flasher, DirectRunOfALocalFile) {
    SimProcess sim(sim_args({}));
    ConnectedTester tester(sim.port());
    auto flasher = flasher_for(tester);
    FlashRecorder rec(*flasher);
    // 1024 * 1024 bytes is printed as 1.00 MB and 1024.0 KB.
    const std::string file_image = firmware_image(1024 * 1024);
    const auto path = sim.dir() / "local-image.bin";
    // Binary mode writes the image bytes exactly as given.
    std::ofstream(path, std::ios::binary) << file_image;

    ASSERT_TRUE(flasher->_flash_firmware_direct(path.string()));
    ASSERT_TRUE(rec.wait_for("固件烧录成功完成", 2, 10s));
    EXPECT_TRUE(rec.in_order({"[1/4] 检查固件文件", "固件文件大小: 1.00 MB", "[2/4] 进入Bootloader模式",
                              "[3/4] 烧录固件", "从文件加载固件: local-image.bin",
                              "开始烧录固件: local-image.bin (大小: 1024.0 KB)", "固件烧录成功", "[4/4] 烧录完成"}));
    EXPECT_EQ(rec.completions(), 1);
    const auto progress = rec.progress();
    // is_sorted permits equal neighbours, so unlike the automatic run, repeated values are allowed
    // here.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.front(), 0);
    EXPECT_EQ(progress[1], 25);
    EXPECT_EQ(progress.back(), 100);
    // The server has never been asked for the system image.
    EXPECT_EQ(server.count(SYSTEM_IMAGE_PATH), 0) << "no download";
    const auto report = sim.wait_for_report("local-image.bin");
    ASSERT_TRUE(report);
    EXPECT_EQ((*report)["sha256"], sha256_hex(file_image));
}

// Bootloader ports cannot tell which tester they are. One that was there before the command
// belongs to another tester and is never taken; when two appear after it, none is guessed and
// no further attempt is made.
TEST_F(Flasher, BootloaderPortsAreToldApartByWhenTheyAppeared) {
    // A JSON file of virtual ports, which the flasher reads through VESK_VIRTUAL_PORTS in place of
    // real devices.
    const auto registry = std::filesystem::temp_directory_path() / "quarn-flasher-bootloaders.json";
    // Rewrites the whole registry; for example, two ports give an array of two objects, each
    // holding the port name and the same vid and pid.
    const auto list = [&](const std::vector<std::string>& ports) {
        std::ofstream out(registry);
        out << "[";
        for (std::size_t i = 0; i < ports.size(); ++i)
            out << (i ? "," : "") << R"({"port": ")" << ports[i] << R"(", "vid": 2023, "pid": 23106})";
        out << "]";
    };
    setenv("VESK_VIRTUAL_PORTS", registry.c_str(), 1);
    // This port is listed before the command is sent, so it counts as another tester's bootloader.
    list({"/dev/quarn-other-bootloader"});
    PtyPair pty;
    auto port = std::make_shared<SerialPort>(pty.slave_name(), 921600);
    auto codec = std::make_shared<QuarnProtocol>();
    int commands = 0;
    // The command makes two new bootloader ports appear: this tester's and a third one's.
    codec->set_send_data_callback([&](const Bytes&) {
        ++commands;
        list({"/dev/quarn-other-bootloader", "/dev/quarn-new-1", "/dev/quarn-new-2"});
    });
    AutoFirmwareFlasher flasher(port, codec, fast.clock());
    FlashRecorder rec(flasher);
    // Two candidate ports appearing is a failure rather than a choice between them.
    EXPECT_FALSE(flasher._enter_bootloader());
    ASSERT_TRUE(rec.wait_for("检测到多个新的Bootloader设备，无法确定哪一台是正在更新的测试仪，请只保留一台测试仪后重试"));
    EXPECT_FALSE(rec.has("发现已存在的Bootloader设备: /dev/quarn-other-bootloader"));
    EXPECT_FALSE(rec.has("[第2次尝试] 进入Bootloader模式"));
    EXPECT_FALSE(rec.has("超时: 未检测到Bootloader设备"));
    // Only one command is sent, so there was no retry after the ambiguity.
    EXPECT_EQ(commands, 1);
    // The shared port was never switched away from the normal-mode port.
    EXPECT_EQ(port->port(), pty.slave_name());
    unsetenv("VESK_VIRTUAL_PORTS");
    std::filesystem::remove(registry);
}

TEST_F(Flasher, SafeSerialConnectRetriesWithTheTextsOfEachError) {
    PtyPair pty;
    struct Case {
        std::string error;
        std::string retry_text;  // {n} replaced by the attempt
        double pause;
    };
    // The text of each open error selects the retry wording and the pause: busy or permission
    // errors wait 2.0 s, time-out errors 1.0 s, and anything else 0.5 s, with the error text
    // quoted.
    const std::vector<Case> cases{
        {"could not open port COM5: PermissionError(13, 'Access is denied.', None, 5)", "串口被占用，等待释放... ({n}/3)", 2.0},
        {"could not open port COM5: [Errno 13] Permission denied", "串口被占用，等待释放... ({n}/3)", 2.0},
        {"could not open port COM5: OSError(22, '信号灯超时时间已到。', None, 121)", "串口超时错误，尝试重置串口... ({n}/3)", 1.0},
        {"could not open port COM5: SError(22, 'The semaphore timeout period has expired.')", "串口超时错误，尝试重置串口... ({n}/3)", 1.0},
        {"could not open port COM5: [Errno 2] No such file or directory",
         "串口连接失败: could not open port COM5: [Errno 2] No such file or directory ({n}/3)", 0.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        // A new clock per case, so the sleep counts below belong to that case alone.
        FastClock clock(1000.0);
        AutoFirmwareFlasher flasher(std::make_shared<SerialPort>(), nullptr, clock.clock());
        // Every open throws the case's error, so all three tries fail.
        flasher.open_port = [&](SerialPort&, const std::string&, int) { throw SerialPortError(c.error); };
        FlashRecorder rec(flasher);
        EXPECT_FALSE(flasher._safe_serial_connect("COM5", 115200, EventCode::DeviceBootloader));
        ASSERT_TRUE(rec.wait_for("连接Bootloader设备失败，已尝试3次"));
        std::vector<std::string> expected{"设置bootloader波特率: 115200"};
        // For each try: its retry text with {n} set to 1, 2 and 3, and between tries a 1-second
        // retry notice, which comes only twice.
        for (int n = 1; n <= 3; ++n) {
            std::string t = c.retry_text;
            // Replaces exactly the three characters "{n}" with the attempt number.
            t.replace(t.find("{n}"), 3, std::to_string(n));
            expected.push_back(t);
            if (n < 3) expected.push_back("1秒后重试连接Bootloader设备...");
        }
        expected.push_back("连接Bootloader设备失败，已尝试3次");
        EXPECT_EQ(rec.statuses(), expected);
        // With a 2.0 s pause: three 2.0 s sleeps, plus two 1.0 s sleeps from the retry notices;
        // with a 1.0 s pause both kinds fall together, giving 3 + 2 = 5.
        EXPECT_EQ(clock.count_sleeps(c.pause), c.pause == 1.0 ? 5 : 3);
        EXPECT_EQ(clock.count_sleeps(1.0), c.pause == 1.0 ? 5 : 2);
    }

    // Asked for 921600, a bootloader port opens at 115200, with 5 s time-outs, input emptied.
    FastClock clock(1000.0);
    auto port = std::make_shared<SerialPort>();
    AutoFirmwareFlasher flasher(port, nullptr, clock.clock());
    FlashRecorder rec(flasher);
    // Puts two bytes into the input so that the check below can prove the input was emptied on
    // connection.
    pty.write({'x', 'y'});
    // Connecting as DeviceBootloader overrides the requested 921600 baud with 115200.
    ASSERT_TRUE(flasher._safe_serial_connect(pty.slave_name(), 921600, EventCode::DeviceBootloader));
    EXPECT_EQ(port->baudrate(), 115200);
    EXPECT_DOUBLE_EQ(port->timeout(), 5.0);
    EXPECT_DOUBLE_EQ(port->write_timeout(), 5.0);
    EXPECT_EQ(port->in_waiting(), 0u);
    ASSERT_TRUE(rec.wait_for("成功连接到Bootloader设备: " + pty.slave_name()));
}

// The receiver stalls after two blocks, so the transfer is still running when the flasher is
// destroyed.
TEST_F(Flasher, DestroyedDuringATransferItCallsNothingMore) {
    SimProcess sim(sim_args({"--stall-after-blocks", "2"}));
    ConnectedTester tester(sim.port());
    auto flasher = flasher_for(tester);
    FlashRecorder rec(*flasher);
    ASSERT_TRUE(flasher->start_auto_flash());
    ASSERT_TRUE(rec.wait_for("烧录: 开始数据传输...", 1, 20s));
    flasher.reset();  // stops the run, waits for the flash thread, drops the callbacks
    // Counts taken right after destruction; any callback that still arrived would increase them.
    const auto statuses = rec.statuses().size();
    const auto progress = rec.progress().size();
    // The transfer thread lives on until it sees the closed port; whatever it posts goes nowhere.
    EXPECT_FALSE(wait_until([&] { return rec.statuses().size() != statuses || rec.progress().size() != progress; }, 1000));
    // No completion at all, because destruction dropped the callback before the run could report
    // its end.
    EXPECT_EQ(rec.completions(), 0) << "the receiver of the completion was dropped first";
    EXPECT_FALSE(tester.pimlo->serial_port()->is_open());
}
