/*
 * A modal dialog for flashing the tester's firmware by hand: pick or download a file, send the
 * tester into its bootloader, and run a flash job with a progress bar and a timestamped log.
 * Everything it needs from the session comes through Host callbacks: the current device handle, a
 * lease that lends the tester's port for flashing, and connects for a normal or a bootloader port.
 * A one-second timer recomputes the connection label and which buttons are enabled from busy(),
 * is_flashing, _downloading and the path. The flash job must be reset before its lease, and after
 * a successful flash a DeviceReconnector searches for the restarted tester.
 */
#include "vesk_gui/dialogs/advanced_firmware_dialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QScrollBar>
#include <QTime>
#include <QVBoxLayout>

#include <QPointer>

#include <exception>
#include <thread>

#include "firmware/firmware_downloader.h"
#include "logging/log.h"
#include "vesk_gui/core/setting.h"
#include "vesk_gui/shell/device_event_text.h"

namespace {

// Runs `call` on the GUI thread if the dialog still exists then. Flasher and download threads
// report through this: the weak pointer is only looked at on the GUI thread, where the dialog dies.
template <typename Call>
void on_gui_thread(const QPointer<AdvancedFirmwareDialog>& dialog, Call call) {
    // The call is queued on qApp rather than on the dialog, so any thread can post it without
    // touching the dialog object. The dialog pointer is dereferenced only when the call runs.
    QMetaObject::invokeMethod(
        qApp, [dialog, call] { if (dialog) call(*dialog); }, Qt::QueuedConnection);
}

// Wraps a layout in a titled group box owned by parent.
QGroupBox* group(const QString& title, QWidget* parent, QLayout* layout) {
    auto* box = new QGroupBox(title, parent);
    box->setLayout(layout);
    return box;
}

}  // namespace

AdvancedFirmwareDialog::AdvancedFirmwareDialog(QWidget* parent, Host host) : QDialog(parent), _host(std::move(host)) {
    setWindowTitle(tr("高级固件更新工具"));
    setModal(true);
    resize(600, 500);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(tr("高级固件更新工具"), this);
    heading->setStyleSheet("font-size: 14px; font-weight: bold; margin-bottom: 10px;");
    layout->addWidget(heading);

    auto* status_layout = new QVBoxLayout();
    connection_label = new QLabel(tr("设备连接状态: 检查中..."), this);
    status_layout->addWidget(connection_label);
    layout->addWidget(group(tr("设备状态"), this, status_layout));

    auto* file_layout = new QVBoxLayout();
    auto* path_row = new QHBoxLayout();
    path_edit = new QLineEdit(this);
    path_edit->setPlaceholderText(tr("选择固件文件 (.bin)"));
    path_edit->setAccessibleName(tr("固件文件"));
    browse_button = new QPushButton(tr("浏览..."), this);
    path_row->addWidget(path_edit);
    path_row->addWidget(browse_button);
    file_layout->addLayout(path_row);
    download_button = new QPushButton(tr("自动下载最新固件"), this);
    file_layout->addWidget(download_button);
    layout->addWidget(group(tr("固件文件"), this, file_layout));

    auto* device_layout = new QGridLayout();
    enter_bootloader_button = new QPushButton(tr("进入Bootloader模式"), this);
    bootloader_rx_button = new QPushButton(tr("Bootloader RX模式"), this);
    start_button = new QPushButton(tr("开始烧录"), this);
    // A coloured button must still look disabled while it cannot be pressed.
    start_button->setStyleSheet("QPushButton { background-color: #4CAF50; color: white; font-weight: bold; }"
                                "QPushButton:disabled { background-color: #8a8a8a; color: #d0d0d0; }");
    stop_button = new QPushButton(tr("停止烧录"), this);
    stop_button->setStyleSheet("QPushButton { background-color: #f44336; color: white; }"
                               "QPushButton:disabled { background-color: #8a8a8a; color: #d0d0d0; }");
    // Stop starts disabled. From then on set_device_buttons ties it to is_flashing.
    stop_button->setEnabled(false);
    device_layout->addWidget(enter_bootloader_button, 0, 0);
    device_layout->addWidget(bootloader_rx_button, 0, 1);
    device_layout->addWidget(start_button, 1, 0);
    device_layout->addWidget(stop_button, 1, 1);
    layout->addWidget(group(tr("设备操作"), this, device_layout));

    auto* progress_layout = new QVBoxLayout();
    progress_bar = new QProgressBar(this);
    // The bar is shown only once a flash starts.
    progress_bar->setVisible(false);
    status_label = new QLabel(tr("准备就绪"), this);
    progress_layout->addWidget(progress_bar);
    progress_layout->addWidget(status_label);
    layout->addWidget(group(tr("烧录进度"), this, progress_layout));

    auto* log_layout = new QVBoxLayout();
    log_text = new QTextEdit(this);
    log_text->setReadOnly(true);
    log_text->setMaximumHeight(120);
    log_text->setAccessibleName(tr("操作日志"));
    log_layout->addWidget(log_text);
    layout->addWidget(group(tr("操作日志"), this, log_layout));

    auto* close_row = new QHBoxLayout();
    close_row->addStretch();
    close_button = new QPushButton(tr("关闭"), this);
    close_row->addWidget(close_button);
    layout->addLayout(close_row);
    // With auto-default off, no button acts as the default, so Enter in the path field does not
    // press Start or Close.
    for (QPushButton* button : findChildren<QPushButton*>()) button->setAutoDefault(false);

    connect(browse_button, &QPushButton::clicked, this, &AdvancedFirmwareDialog::browse_firmware_file);
    connect(download_button, &QPushButton::clicked, this, &AdvancedFirmwareDialog::auto_download_firmware);
    connect(start_button, &QPushButton::clicked, this, &AdvancedFirmwareDialog::start_flash);
    connect(stop_button, &QPushButton::clicked, this, &AdvancedFirmwareDialog::stop_flash);
    connect(enter_bootloader_button, &QPushButton::clicked, this, &AdvancedFirmwareDialog::enter_bootloader);
    connect(bootloader_rx_button, &QPushButton::clicked, this, &AdvancedFirmwareDialog::enter_bootloader_rx);
    connect(close_button, &QPushButton::clicked, this, &AdvancedFirmwareDialog::close_dialog);
    // Start needs a non-empty path, so every edit of the path re-evaluates the buttons.
    connect(path_edit, &QLineEdit::textChanged, this, &AdvancedFirmwareDialog::on_path_changed);

    // After a flash the tester restarts: the session gets it back by its serial number, as after
    // an automatic update.
    auto probe = DeviceReconnector::system_probe(setting.baudrate > 0 ? setting.baudrate : 115200);
    // Without a host connect_normal, done is still called, with an empty string.
    probe.open_normal = [this](const std::string& port, std::function<void(const std::string&)> done) {
        if (_host.connect_normal) return _host.connect_normal(port, std::move(done));
        done({});
    };
    probe.open_bootloader = [this](const std::string& port) { if (_host.connect_bootloader) _host.connect_bootloader(port); };
    // The reconnector is a child of the dialog, so it is deleted with it.
    _reconnector = new DeviceReconnector(std::move(probe), _timing, this);
    connect(_reconnector, &DeviceReconnector::status, this, &AdvancedFirmwareDialog::log_message);
    connect(_reconnector, &DeviceReconnector::finished, this, [this](bool found) {
        log_message(found ? tr("设备已重新连接") : tr("设备重连超时，请手动连接设备"));
        update_connection_status();
    });
    // Once a bootloader command has been sent, this timer runs poll_new_bootloader every 300 ms.
    connect(&_awaiting_bootloader, &QTimer::timeout, this, &AdvancedFirmwareDialog::poll_new_bootloader);

    // Checked once before the timer starts, so the label and buttons are right from the start
    // rather than after the first second.
    update_connection_status();
    connection_timer = new QTimer(this);
    connect(connection_timer, &QTimer::timeout, this, &AdvancedFirmwareDialog::update_connection_status);
    connection_timer->start(1000);
}

AdvancedFirmwareDialog::~AdvancedFirmwareDialog() {
    // The job stops and joins its threads before the lease gives the tester back.
    _job.reset();
    _lease.reset();
}

void AdvancedFirmwareDialog::log_message(const QString& message) {
    // Each line gets an hh:mm:ss prefix, and the view scrolls to its end so the newest line stays
    // visible.
    log_text->append("[" + QTime::currentTime().toString("hh:mm:ss") + "] " + message);
    QScrollBar* bar = log_text->verticalScrollBar();
    bar->setValue(bar->maximum());
}

// reason is written only when the result is None. A handle whose serial port is missing or closed
// also counts as None.
AdvancedFirmwareDialog::Link AdvancedFirmwareDialog::connected_link(QString& reason) const {
    const DeviceHandle handle = _host.current_handle ? _host.current_handle() : DeviceHandle();
    if (!handle) {
        reason = tr("未连接");
        return Link::None;
    }
    // The bootloader view of the handle is checked first, so a handle giving both counts as
    // Bootloader.
    if (const auto bootloader = handle.bootloader()) {
        if (bootloader->serial_port && bootloader->serial_port->is_open()) return Link::Bootloader;
        reason = tr("Bootloader设备断开");
        return Link::None;
    }
    if (const auto controller = handle.pimlo()) {
        if (controller->serial_port() && controller->serial_port()->is_open()) return Link::Normal;
        reason = tr("正常设备断开");
        return Link::None;
    }
    reason = tr("设备状态未知");
    return Link::None;
}

void AdvancedFirmwareDialog::set_device_buttons(Link link) {
    // Bootloader commands need a normal link. Start needs any link and a path. Stop depends only
    // on is_flashing, so it stays usable while busy.
    const bool free = !busy();
    enter_bootloader_button->setEnabled(free && link == Link::Normal);
    bootloader_rx_button->setEnabled(free && link == Link::Normal);
    start_button->setEnabled(free && link != Link::None && !path_edit->text().isEmpty());
    stop_button->setEnabled(is_flashing);
    browse_button->setEnabled(free);
    download_button->setEnabled(free && !_downloading);
}

void AdvancedFirmwareDialog::update_connection_status() {
    try {
        QString reason;
        const Link link = connected_link(reason);
        if (link == Link::None) {
            connection_label->setText(tr("设备连接状态: ❌ ") + reason);
            connection_label->setStyleSheet("color: red;");
        } else {
            const QString mode = link == Link::Bootloader ? tr("Bootloader模式") : tr("正常模式");
            connection_label->setText(tr("设备连接状态: ✅ 已连接 (%1)").arg(mode));
            connection_label->setStyleSheet("color: green;");
        }
        set_device_buttons(link);
    } catch (const std::exception& e) {
        connection_label->setText(tr("设备连接状态: ❌ 检查失败 (%1)").arg(error_text(e)));
        connection_label->setStyleSheet("color: red;");
        set_device_buttons(Link::None);
    }
}

// A new path matters at once, not at the next second's check.
void AdvancedFirmwareDialog::on_path_changed() { update_connection_status(); }

void AdvancedFirmwareDialog::browse_firmware_file() {
    const QString path =
        QFileDialog::getOpenFileName(this, tr("选择固件文件"), QString(), tr("固件文件 (*.bin *.hex);;所有文件 (*)"));
    // A cancelled file dialog returns an empty path and leaves the current one as it was.
    if (path.isEmpty()) return;
    path_edit->setText(path);
    log_message(tr("选择固件文件: %1").arg(path));
}

void AdvancedFirmwareDialog::auto_download_firmware() {
    // Guards against a second download thread. The flag is cleared only in on_download_finished.
    if (_downloading) return;
    _downloading = true;
    download_button->setEnabled(false);
    log_message(tr("开始自动下载固件..."));
    // The download thread owns its downloader and reaches the dialog only through on_gui_thread.
    QPointer<AdvancedFirmwareDialog> self(this);
    std::thread([self] {
        FirmwareDownloader downloader(false);
        downloader.deliver_on_gui_thread = false;
        const auto post = [self](const QString& text) {
            on_gui_thread(self, [text](AdvancedFirmwareDialog& d) { d.log_message(text); });
        };
        // Every percent the downloader reports becomes its own log line.
        downloader.set_progress_callback([post](int percent) { post(tr("下载进度: %1%").arg(percent)); });
        // Library texts are translated on the GUI thread, where they are shown.
        downloader.set_status_callback([self](const DeviceEvent& status) {
            on_gui_thread(self, [status](AdvancedFirmwareDialog& d) {
                d.log_message(tr("下载状态: %1").arg(event_text(status)));
            });
        });
        bool success = false;
        QString error;
        // The exception is caught here because one escaping a std::thread ends the program. Its
        // text goes back to the GUI thread with the result.
        try {
            success = downloader.download_firmware(true);
        } catch (const std::exception& e) {
            error = error_text(e);
        }
        // The path is read even after a failure, but on_download_finished uses it only on success.
        const QString path = QString::fromStdString(downloader.get_firmware_path());
        // The thread is detached, so closing the dialog does not wait for the download. A result
        // for a dialog already gone is dropped by on_gui_thread.
        on_gui_thread(self, [success, path, error](AdvancedFirmwareDialog& d) { d.on_download_finished(success, path, error); });
    }).detach();
}

void AdvancedFirmwareDialog::on_download_finished(bool success, const QString& path, const QString& error) {
    _downloading = false;
    // An exception takes precedence over the success flag.
    if (!error.isEmpty()) {
        log_message(tr("下载错误: %1").arg(error));
    } else if (success) {
        path_edit->setText(path);
        log_message(tr("固件下载完成"));
    } else {
        log_message(tr("固件下载失败"));
    }
    update_connection_status();
}

void AdvancedFirmwareDialog::start_flash() {
    if (busy()) return;
    const QString path = path_edit->text();
    if (path.isEmpty()) {
        log_message(tr("错误: 请先选择固件文件"));
        return;
    }
    const DeviceHandle handle = _host.current_handle();
    if (!handle || !_host.lend_for_flash) {
        log_message(tr("错误: 设备未连接"));
        return;
    }
    // A reconnection search left from an earlier flash is stopped before this one begins.
    _reconnector->stop();
    // Set before the status update below, so the buttons already show a running flash.
    is_flashing = true;
    progress_bar->setVisible(true);
    progress_bar->setValue(0);
    log_message(tr("开始烧录固件: %1").arg(path));
    log_message(handle.is_bootloader() ? tr("使用Bootloader设备进行烧录") : tr("使用正常设备进行烧录"));
    update_connection_status();
    try {
        // The job runs on the lent port and codec. It must be destroyed before the lease is
        // released, as flash_complete and the destructor do.
        _lease = _host.lend_for_flash();
        _job = std::make_unique<FlashJob>(FlashJob::Kind::System, _lease->port(), _lease->codec());
        connect(_job.get(), &FlashJob::progress, this, &AdvancedFirmwareDialog::update_progress);
        connect(_job.get(), &FlashJob::status, this,
                [this](const DeviceEvent& status) { update_status(event_text(status)); });
        connect(_job.get(), &FlashJob::finished, this, &AdvancedFirmwareDialog::flash_complete);
        connect(_job.get(), &FlashJob::diagnostics_wanted, this, [this] {
            if (_host.show_serial_devices_debug) _host.show_serial_devices_debug();
        });
        _job->start_file_run(path.toStdString());
    } catch (const std::exception& e) {
        log_message(tr("启动烧录失败: %1").arg(error_text(e)));
        // A failure to start goes through flash_complete, so is_flashing, the job, the lease and
        // the buttons are reset in one place.
        flash_complete(false);
    }
}

void AdvancedFirmwareDialog::stop_flash() {
    if (!is_flashing) return;
    if (_job) {
        _job->stop();
        log_message(tr("烧录已停止"));
    }
    // flash_complete resets the job and releases the lease. A later finished signal from the job
    // finds is_flashing false and returns early.
    flash_complete(false);
}

void AdvancedFirmwareDialog::enter_bootloader() { send_bootloader_command(false); }

void AdvancedFirmwareDialog::enter_bootloader_rx() { send_bootloader_command(true); }

void AdvancedFirmwareDialog::send_bootloader_command(bool rx) {
    if (busy()) return;
    try {
        const DeviceHandle handle = _host.current_handle();
        if (!handle) {
            log_message(tr("错误: 设备未连接"));
            return;
        }
        if (!rx && handle.is_bootloader()) {
            log_message(tr("设备已经处于Bootloader模式"));
            return;
        }
        log_message(rx ? tr("正在进入Bootloader RX模式...") : tr("正在进入Bootloader模式..."));
        const auto controller = handle.pimlo();
        if (!controller || !controller->codec()) {
            log_message(tr("错误: Quarn协议未初始化"));
            return;
        }
        // The tester leaves for its bootloader: nothing may read its port meanwhile, and the
        // session follows it to the bootloader port that appears.
        _bootloader_ports_before.clear();
        // The bootloader ports present before the command are remembered, so that only a port
        // appearing afterwards is taken for the tester.
        for (const auto& [port, description] : find_bootloader_devices()) _bootloader_ports_before.insert(port);
        // The lease keeps the session off the port until end_bootloader_wait releases it.
        if (_host.lend_for_flash) _lease = _host.lend_for_flash();
        if (rx) controller->codec()->enter_bootloader_rx_cmd();
        else controller->codec()->enter_bootloader_cmd();
        log_message(rx ? tr("已发送Bootloader RX命令") : tr("已发送进入Bootloader命令"));
        // Without a host bootloader connect there is nothing to wait for, so the lease is released
        // at once.
        if (!_host.connect_bootloader) return end_bootloader_wait(QString());
        _bootloader_polls = 0;
        // With the 8000 ms limit in poll_new_bootloader, the wait ends after 27 polls (27 × 300 =
        // 8100).
        _awaiting_bootloader.start(300);
        update_connection_status();
    } catch (const std::exception& e) {
        const QString error = error_text(e);
        // A failure also ends the wait, which releases any lease taken above.
        end_bootloader_wait(rx ? tr("进入Bootloader RX失败: %1").arg(error) : tr("进入Bootloader失败: %1").arg(error));
    }
}

void AdvancedFirmwareDialog::poll_new_bootloader() {
    std::vector<std::string> appeared;
    try {
        for (const auto& [port, description] : find_bootloader_devices())
            if (!_bootloader_ports_before.contains(port)) appeared.push_back(port);
    } catch (const std::exception& e) {
        LOG_WARNING("Listing bootloader devices failed: {}", e.what());
    }
    // Several new bootloader ports cannot be told apart, so none is connected.
    if (appeared.size() > 1)
        return end_bootloader_wait(event_text(EventCode::SeveralNewBootloaders));
    if (appeared.empty()) {
        // 8 s, as the flasher's own detection.
        if (++_bootloader_polls * 300 >= 8000) end_bootloader_wait(event_text(EventCode::BootloaderTimeout));
        return;
    }
    try {
        // Exactly one port appeared, and it is handed to the host.
        _host.connect_bootloader(appeared.front());
        end_bootloader_wait(tr("已连接Bootloader设备: %1").arg(QString::fromStdString(appeared.front())));
    } catch (const std::exception& e) {
        end_bootloader_wait(tr("连接Bootloader设备失败") + ": " + error_text(e));
    }
}

void AdvancedFirmwareDialog::end_bootloader_wait(const QString& message) {
    // Every end of the wait, whether success, failure or time-out, stops polling and gives the
    // tester back.
    _awaiting_bootloader.stop();
    _lease.reset();
    if (!message.isEmpty()) log_message(message);
    update_connection_status();
}

void AdvancedFirmwareDialog::update_progress(int percent) { progress_bar->setValue(percent); }

void AdvancedFirmwareDialog::update_status(const QString& text) {
    status_label->setText(text);
    log_message(text);
}

void AdvancedFirmwareDialog::flash_complete(bool success) {
    if (!is_flashing) return;
    is_flashing = false;
    if (success) {
        progress_bar->setValue(100);
        status_label->setText(tr("烧录成功！"));
        log_message(tr("✅ 固件烧录成功完成！"));
    } else {
        status_label->setText(tr("烧录失败"));
        log_message(tr("❌ 固件烧录失败"));
    }
    // The tester's identity is read before the lease is released, because the reconnector needs it
    // afterwards.
    const std::optional<TesterIdentity> tester = _lease ? std::optional(_lease->tester()) : std::nullopt;
    // Stopped and joined before the tester is given back (resumed, or disconnected when it left).
    _job.reset();
    _lease.reset();
    // Only a successful flash that held a lease starts the search for the restarted tester.
    if (success && tester) _reconnector->start(*tester);
    update_connection_status();
}

void AdvancedFirmwareDialog::flash_error(const QString& error) {
    log_message(tr("烧录错误: %1").arg(error));
    // Logs the error, then cleans up as a failed flash.
    flash_complete(false);
}

bool AdvancedFirmwareDialog::confirm_close() {
    // Closing while no flash runs needs no confirmation.
    if (!is_flashing) return true;
    if (QMessageBox::question(this, tr("确认关闭"), tr("烧录正在进行中，确定要关闭吗？"),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return false;
    // On Yes the flash is stopped before the dialog closes.
    stop_flash();
    return true;
}

void AdvancedFirmwareDialog::close_dialog() { close(); }

void AdvancedFirmwareDialog::closeEvent(QCloseEvent* event) {
    if (!confirm_close()) {
        event->ignore();
        return;
    }
    // Stops the status timer and any reconnection search so neither runs on the closing dialog.
    connection_timer->stop();
    _reconnector->stop();
    event->accept();
    // Ends a modal exec() with Rejected.
    QDialog::done(QDialog::Rejected);
}
