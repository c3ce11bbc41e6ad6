/*
 * Exercises the advanced firmware dialog against pseudo-terminals and a simulated tester, with the
 * device reached only through a Host whose current_handle callback each test supplies. The dialog
 * reads that handle to label the connection and enable its buttons, writes bootloader commands
 * through it, and ends a flash through flash_complete or flash_error. Table cases run the same
 * checks once without and once with a firmware path, since the path changes which buttons enable.
 * Message boxes are answered by answer_next_box, so closing during a flash can be checked with
 * both answers.
 */
#include <gtest/gtest.h>

#include <QtTest/QTest>

#include <stdexcept>

#include "message_box_answer.h"
#include "support/event_loop.h"
#include "support/pty_pair.h"
#include "support/sim_process.h"
#include "vesk_gui/dialogs/advanced_firmware_dialog.h"

namespace {

// Enabled state of the three buttons that depend on the handle, compared as one tuple so a single
// EXPECT covers all three.
struct Buttons {
    bool enter, rx, start;
};

// Reads the flags straight from the widgets at the moment of the call, so the first call sees what
// the constructor's own check set.
Buttons buttons_of(const AdvancedFirmwareDialog& d) {
    return {d.enter_bootloader_button->isEnabled(), d.bootloader_rx_button->isEnabled(), d.start_button->isEnabled()};
}

// Only current_handle is set; the other hooks keep their defaults, and connect_bootloader is set
// only by the test that follows the tester to its new port.
AdvancedFirmwareDialog::Host host_with(std::function<DeviceHandle()> handle) {
    AdvancedFirmwareDialog::Host host;
    host.current_handle = std::move(handle);
    return host;
}

// QString::count counts every occurrence of the substring, so a message logged twice gives 2; the
// tests use it to show a line appeared exactly once.
int count(const QString& log, const QString& line) { return log.count(line); }

}  // namespace

// The connection check by handle, with and without a firmware path.
TEST(AdvancedFirmwareDialog, ConnectionLabelAndButtonsByHandle) {
    // Normal and bootloader handles each need a port to open; each closed variant shares its slave
    // with the open one, so a closed row differs only by the close call.
    PtyPair normal_pty, bootloader_pty;
    auto controller = std::make_shared<Pimlo>(normal_pty.slave_name(), 921600, true);
    auto closed_controller = std::make_shared<Pimlo>(normal_pty.slave_name(), 921600, true);
    // Closing after construction leaves a handle that exists but is disconnected, which the
    // "正常设备断开" row expects.
    closed_controller->serial_port()->close();
    auto bootloader = std::make_shared<BootloaderAPI>(bootloader_pty.slave_name());
    auto closed_bootloader = std::make_shared<BootloaderAPI>(bootloader_pty.slave_name());
    closed_bootloader->close();

    // Each row gives a handle factory, the expected label, and the button states without then with
    // a path: enter and rx need an open normal-mode handle, and start needs an open handle of
    // either mode plus a path.
    const struct {
        const char* name;
        std::function<DeviceHandle()> handle;
        const char* label;
        Buttons without_path, with_path;
    } cases[] = {
        {"none", [] { return DeviceHandle(); }, "设备连接状态: ❌ 未连接", {false, false, false}, {false, false, false}},
        {"bootloader", [&] { return DeviceHandle(bootloader); }, "设备连接状态: ✅ 已连接 (Bootloader模式)",
         {false, false, false}, {false, false, true}},
        {"bootloader closed", [&] { return DeviceHandle(closed_bootloader); }, "设备连接状态: ❌ Bootloader设备断开",
         {false, false, false}, {false, false, false}},
        {"normal", [&] { return DeviceHandle(controller); }, "设备连接状态: ✅ 已连接 (正常模式)",
         {true, true, false}, {true, true, true}},
        {"normal closed", [&] { return DeviceHandle(closed_controller); }, "设备连接状态: ❌ 正常设备断开",
         {false, false, false}, {false, false, false}},
        {"failing check", []() -> DeviceHandle { throw std::runtime_error("boom"); },
         "设备连接状态: ❌ 检查失败 (boom)", {false, false, false}, {false, false, false}},
    };
    // A fresh dialog per row, so each label comes from the check the constructor runs.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AdvancedFirmwareDialog dialog(nullptr, host_with(c.handle));
        EXPECT_EQ(dialog.connection_label->text(), c.label);
        // Green exactly when the label carries the check mark, red otherwise, including the
        // failing-check row whose exception text ends up in the label.
        EXPECT_EQ(dialog.connection_label->styleSheet(), QString(c.label).contains("✅") ? "color: green;" : "color: red;");
        auto b = buttons_of(dialog);
        EXPECT_EQ(std::tie(b.enter, b.rx, b.start), std::tie(c.without_path.enter, c.without_path.rx, c.without_path.start));
        dialog.path_edit->setText("/tmp/fw.bin");  // takes effect at once, not at the next check
        b = buttons_of(dialog);
        EXPECT_EQ(std::tie(b.enter, b.rx, b.start), std::tie(c.with_path.enter, c.with_path.rx, c.with_path.start));
        // Browse and download stay enabled in every row, device or not, and stop stays disabled
        // because no flash is running.
        EXPECT_TRUE(dialog.browse_button->isEnabled());
        EXPECT_TRUE(dialog.download_button->isEnabled());
        EXPECT_FALSE(dialog.stop_button->isEnabled());
    }
}

TEST(AdvancedFirmwareDialog, BootloaderCommandsReachTheTesterAndTheLog) {
    PtyPair pty;
    auto controller = std::make_shared<Pimlo>(pty.slave_name(), 921600, true);
    DeviceHandle handle(controller);
    AdvancedFirmwareDialog dialog(nullptr, host_with([&] { return handle; }));

    // Clicks go through the buttons' signals as a user's would; the no-device checks further down
    // call the slots directly instead.
    QTest::mouseClick(dialog.enter_bootloader_button, Qt::LeftButton);
    // The bytes the dialog wrote to the slave side: at least two, with 0xEE first.
    const auto enter = pty.read();
    ASSERT_GE(enter.size(), 2u);
    EXPECT_EQ(enter[0], 0xEE);
    QTest::mouseClick(dialog.bootloader_rx_button, Qt::LeftButton);
    EXPECT_FALSE(pty.read().empty());
    const QString log = dialog.log_text->toPlainText();
    // One click each means each start line and each sent line appears exactly once.
    for (const char* line : {"正在进入Bootloader模式...", "已发送进入Bootloader命令", "正在进入Bootloader RX模式...",
                             "已发送Bootloader RX命令"})
        EXPECT_EQ(count(log, line), 1) << line;
    // Every log line starts with an [HH:MM:SS] stamp, and the log starts with the enter-bootloader
    // line, so nothing was logged before it.
    EXPECT_TRUE(QRegularExpression(R"(^\[\d\d:\d\d:\d\d\] 正在进入Bootloader模式)").match(log).hasMatch());

    // The lambda captures handle by reference, so replacing it makes the dialog's next lookup see
    // no device without building a new dialog.
    handle = DeviceHandle();
    dialog.enter_bootloader();
    dialog.enter_bootloader_rx();
    // Both direct calls refuse with the same error, one line each, so the count is 2.
    EXPECT_EQ(count(dialog.log_text->toPlainText(), "错误: 设备未连接"), 2);
}

// A running flash is staged by setting is_flashing and the buttons by hand;
// update_connection_status must then keep everything but stop disabled, even though a bootloader
// handle with a path would otherwise enable start.
TEST(AdvancedFirmwareDialog, AFlashEndsOnceWhicheverReportComesFirst) {
    PtyPair pty;
    auto bootloader = std::make_shared<BootloaderAPI>(pty.slave_name());
    AdvancedFirmwareDialog dialog(nullptr, host_with([&] { return DeviceHandle(bootloader); }));
    dialog.path_edit->setText("/tmp/fw.bin");
    dialog.is_flashing = true;
    dialog.start_button->setEnabled(false);
    dialog.stop_button->setEnabled(true);
    dialog.update_connection_status();
    // While a flash owns the port, nothing here may write to it or start another.
    for (QPushButton* button : {dialog.start_button, dialog.enter_bootloader_button, dialog.bootloader_rx_button,
                                dialog.browse_button, dialog.download_button})
        EXPECT_FALSE(button->isEnabled()) << button->text().toStdString();
    EXPECT_TRUE(dialog.stop_button->isEnabled());

    // Three reports in a row: the first, a success, ends the flash, and the failure and the late
    // error after it must add no failure line.
    dialog.flash_complete(true);
    dialog.flash_complete(false);
    dialog.flash_error("late");
    const QString log = dialog.log_text->toPlainText();
    EXPECT_EQ(count(log, "✅ 固件烧录成功完成！"), 1);
    EXPECT_EQ(count(log, "❌ 固件烧录失败"), 0);
    EXPECT_EQ(dialog.status_label->text(), "烧录成功！");
    EXPECT_EQ(dialog.progress_bar->value(), 100);
    // The success restores the idle buttons: start enabled again, stop disabled.
    EXPECT_TRUE(dialog.start_button->isEnabled());
    EXPECT_FALSE(dialog.stop_button->isEnabled());
}

// "Enter Bootloader Mode" leaves the tool connected to the bootloader the tester became, ready to
// flash, instead of on the port the tester left.
TEST(AdvancedFirmwareDialog, EnteringTheBootloaderFollowsTheTesterToItsNewPort) {
    // The simulated tester leaves its port and shows up as a bootloader, which wait_for_port finds
    // by vendor and product id.
    SimProcess sim({"--bootloader-delay", "0.2"});
    DeviceHandle handle(std::make_shared<Pimlo>(sim.port(), 921600, true));
    AdvancedFirmwareDialog::Host host = host_with([&] { return handle; });
    // The dialog calls this hook with the new port; it closes the old handle and swaps in a
    // BootloaderAPI, which current_handle then returns, so the dialog's next check sees bootloader
    // mode.
    host.connect_bootloader = [&](const std::string& port) {
        handle.close();
        handle = DeviceHandle(std::make_shared<BootloaderAPI>(port));
    };
    AdvancedFirmwareDialog dialog(nullptr, std::move(host));
    dialog.path_edit->setText("/tmp/fw.bin");
    QTest::mouseClick(dialog.enter_bootloader_button, Qt::LeftButton);
    // Right after the click start stays disabled even with a path set, while the tester is between
    // ports.
    EXPECT_FALSE(dialog.start_button->isEnabled()) << "nothing else while the tester changes ports";
    const std::string bootloader_port = sim.wait_for_port(SimProcess::BOOTLOADER_VID, SimProcess::BOOTLOADER_PID);
    // Waits up to 10 s for the swap; on failure the dialog's log is printed to show how far the
    // switch got.
    ASSERT_TRUE(wait_until([&] { return handle.is_bootloader(); }, 10000)) << dialog.log_text->toPlainText().toStdString();
    EXPECT_EQ(handle.bootloader()->serial_port->port(), bootloader_port);
    EXPECT_TRUE(dialog.log_text->toPlainText().contains(QString::fromStdString("已连接Bootloader设备: " + bootloader_port)));
    EXPECT_EQ(dialog.connection_label->text(), "设备连接状态: ✅ 已连接 (Bootloader模式)");
    EXPECT_TRUE(dialog.start_button->isEnabled());
    // Releases the bootloader port before the simulator is torn down.
    handle.close();
}

// The file is checked before the device: with neither only the file error is expected, with a path
// but no handle the device error, and neither call starts a flash.
TEST(AdvancedFirmwareDialog, StartRefusesWithoutFileOrDevice) {
    DeviceHandle handle;
    AdvancedFirmwareDialog dialog(nullptr, host_with([&] { return handle; }));
    dialog.start_flash();
    EXPECT_TRUE(dialog.log_text->toPlainText().contains("错误: 请先选择固件文件"));
    dialog.path_edit->setText("/tmp/fw.bin");
    dialog.start_flash();
    EXPECT_TRUE(dialog.log_text->toPlainText().contains("错误: 设备未连接"));
    EXPECT_FALSE(dialog.is_flashing);
}

// No keeps the dialog open and logs nothing of failure; Yes closes it and logs the flash as
// failed.
TEST(AdvancedFirmwareDialog, ClosingDuringAFlashAsks) {
    PtyPair pty;
    auto bootloader = std::make_shared<BootloaderAPI>(pty.slave_name());
    // Each answer gets a fresh dialog, while both share the one bootloader handle and its pty.
    for (const auto answer : {QMessageBox::No, QMessageBox::Yes}) {
        AdvancedFirmwareDialog dialog(nullptr, host_with([&] { return DeviceHandle(bootloader); }));
        dialog.show();
        dialog.is_flashing = true;
        // Armed before the click, because the click blocks in the box's exec until the timer
        // answers it.
        auto box = answer_next_box(answer);
        QTest::mouseClick(dialog.close_button, Qt::LeftButton);
        EXPECT_EQ(box->title, "确认关闭");
        EXPECT_EQ(box->text, "烧录正在进行中，确定要关闭吗？");
        EXPECT_EQ(dialog.isVisible(), answer == QMessageBox::No);
        EXPECT_EQ(dialog.log_text->toPlainText().contains("❌ 固件烧录失败"), answer == QMessageBox::Yes);
    }
}
