#include "vesk_gui/updates/auto_update_orchestrator.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <thread>

#include "firmware/auto_firmware_flasher.h"
#include "firmware/auto_kernel_flasher.h"
#include "logging/log.h"
#include "vesk_gui/core/device_session.h"
#include "vesk_gui/core/setting.h"
#include "vesk_gui/dialogs/auto_firmware_progress_dialog.h"
#include "vesk_gui/dialogs/device_selection_dialog.h"
#include "vesk_gui/dialogs/serial_devices_debug_dialog.h"
#include "vesk_gui/shell/device_text_translator.h"

namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

// The open port of a handle: the bootloader handle's, or the controller's.
std::shared_ptr<SerialPort> port_of(const DeviceHandle& handle) {
    if (auto bootloader = handle.bootloader()) return bootloader->serial_port;
    if (auto controller = handle.pimlo()) return controller->_ser;
    return nullptr;
}

std::shared_ptr<QuarnProtocol> codec_of(const DeviceHandle& handle) {
    if (auto controller = handle.pimlo()) return controller->quarn_protocol;
    return nullptr;
}

// The flasher sends its commands through the codec and works on the port attached to it: the
// controller's own port object, which it re-opens on the bootloader's port.
void attach_port_to_codec(const DeviceHandle& handle) {
    if (auto controller = handle.pimlo(); controller && controller->quarn_protocol)
        controller->quarn_protocol->_ser = controller->_ser;
}

// Discards what a port holds unread.
void drain(const std::shared_ptr<SerialPort>& port) {
    if (!port || !port->is_open()) return;
    if (const std::size_t waiting = port->in_waiting()) port->read(waiting);
}

}  // namespace

AutoUpdateOrchestrator::AutoUpdateOrchestrator(QWidget* window, QPushButton* firmware_button, DeviceSession& session)
    : QObject(window), _window(window), _firmware_button(firmware_button), _session(session) {
    auto probe = DeviceReconnector::system_probe();
    probe.open = [this](const std::string& port) { _session.connect_normal(port); };
    probe.fallback = [this] { return _try_auto_connect_device(); };
    reconnector = new DeviceReconnector(std::move(probe), timing, this);
    connect(reconnector, &DeviceReconnector::status, this, &AutoUpdateOrchestrator::_update_reconnect_status);
    connect(reconnector, &DeviceReconnector::finished, this, &AutoUpdateOrchestrator::_finish_reconnect);
}

AutoUpdateOrchestrator::~AutoUpdateOrchestrator() = default;

bool AutoUpdateOrchestrator::is_connected() const {
    const auto port = port_of(_session.api());
    return port && port->is_open();
}

void AutoUpdateOrchestrator::_set_firmware_button(const QString& text, bool enabled) {
    _firmware_button->setText(text);
    _firmware_button->setEnabled(enabled);
}

void AutoUpdateOrchestrator::start_auto_firmware_update() {
    if (!is_connected()) {
        report_status(tr("设备未连接，正在尝试自动连接..."));
        if (!_try_auto_connect_device()) {
            QMessageBox::warning(_window, tr("连接失败"), tr("无法自动连接到设备，请先手动连接设备后再尝试固件更新"));
            return;
        }
        report_status(tr("设备连接成功，开始固件更新..."));
    }
    if (!is_connected()) {
        QMessageBox::warning(_window, tr("连接错误"), tr("设备连接失败，无法执行自动固件更新"));
        return;
    }
    _ensure_data_reading_stopped();
    _set_firmware_button(tr("自动更新中..."), false);

    const DeviceHandle handle = _session.api();
    attach_port_to_codec(handle);
    auto flasher = std::make_shared<AutoFirmwareFlasher>(port_of(handle), codec_of(handle));

    if (auto_firmware_progress) auto_firmware_progress->deleteLater();
    auto_firmware_progress = new AutoFirmwareProgressDialog(_window);
    auto_firmware_progress->setAttribute(Qt::WA_DeleteOnClose);
    _new_bridge();

    _give_bridge_callbacks(*flasher, "");
    flasher->set_debug_callback([this] { show_serial_devices_debug(); });
    current_auto_flasher = flasher;

    AutoFirmwareProgressDialog* dialog = auto_firmware_progress;
    dialog->set_start_callback([this] { _execute_auto_firmware_update(); });
    dialog->set_cancel_callback([this] { _set_firmware_button(tr("固件更新"), true); });
    dialog->set_kernel_update_callback([this] { _execute_auto_kernel_update(); });
    dialog->set_full_update_callback([this] { _execute_auto_full_update(); });
    dialog->set_close_callback([this] { reconnector->stop(); });
    dialog->set_stop_callback([this] { _stop_running_flash(); });
    dialog->show();
}

void AutoUpdateOrchestrator::_new_bridge() {
    // A late report of an earlier flash must reach nobody; the old bridge stays alive for the
    // flasher threads that may still hold it.
    if (ui_signals) ui_signals->disconnect();
    ui_signals = new UIUpdateSignals(this);
    connect(ui_signals, &UIUpdateSignals::progress_update_signal, this, [this](int percent) {
        if (auto_firmware_progress && !auto_firmware_progress->is_completed) auto_firmware_progress->set_progress(percent);
    });
    // The flasher's own last text comes after its completion; once the dialog shows the update's
    // end, that text must not replace it. Its texts are translated here, on the GUI thread.
    connect(ui_signals, &UIUpdateSignals::status_update_signal, this, [this](const QString& text) {
        if (!auto_firmware_progress) return;
        const QString shown = DeviceTextTranslator::translate(text);
        if (auto_firmware_progress->is_completed)
            auto_firmware_progress->append(shown);
        else
            auto_firmware_progress->set_status(shown);
    });
    connect(ui_signals, &UIUpdateSignals::completion_signal, this, &AutoUpdateOrchestrator::auto_firmware_update_complete);
}

template <typename Flasher>
void AutoUpdateOrchestrator::_give_bridge_callbacks(Flasher& flasher, const char* prefix) {
    UIUpdateSignals* bridge = ui_signals;
    const std::string p = prefix;
    flasher.set_progress_callback([bridge, p](int percent) {
        try {
            emit bridge->progress_update_signal(percent);
        } catch (const std::exception& e) {
            LOG_ERROR("{}rogress signal error: {}", p.empty() ? "P" : p + "p", e.what());
        }
    });
    flasher.set_status_callback([bridge, p](const std::string& text) {
        try {
            emit bridge->status_update_signal(q(text));
        } catch (const std::exception& e) {
            LOG_ERROR("{}tatus signal error: {}", p.empty() ? "S" : p + "s", e.what());
        }
    });
    flasher.set_complete_callback([bridge, p](bool success) {
        try {
            emit bridge->completion_signal(success);
        } catch (const std::exception& e) {
            LOG_ERROR("{}ompletion signal error: {}", p.empty() ? "C" : p + "c", e.what());
        }
    });
    flasher.set_multi_device_callback(
        [this](const std::vector<DeviceEntry>& devices) { return select_bootloader_device(devices); });
}

template <typename Flasher>
void AutoUpdateOrchestrator::_start_flash_thread(std::shared_ptr<Flasher> flasher, const QString& failure_prefix) {
    QPointer<AutoUpdateOrchestrator> self(this);
    try {
        std::thread([flasher, self] {
            try {
                if (!flasher->start_auto_flash(false) && !flasher->get_flash_status().is_flashing)
                    QMetaObject::invokeMethod(qApp, [self] { if (self) self->auto_firmware_update_complete(false); },
                                              Qt::QueuedConnection);
            } catch (const std::exception& e) {
                const QString error = q(e.what());
                QMetaObject::invokeMethod(qApp, [self, error] {
                    if (self) self->auto_firmware_update_error(DeviceTextTranslator::translate(error));
                }, Qt::QueuedConnection);
            }
        }).detach();
    } catch (const std::exception& e) {
        auto_firmware_update_error(failure_prefix + DeviceTextTranslator::translate(e.what()));
    }
}

void AutoUpdateOrchestrator::_execute_auto_firmware_update() {
    if (!current_auto_flasher) {
        LOG_ERROR("current_auto_flasher not initialized");
        auto_firmware_update_error(tr("自动固件烧录器未初始化"));
        return;
    }
    _start_flash_thread(current_auto_flasher, tr("启动烧录线程失败: "));
}

void AutoUpdateOrchestrator::_execute_auto_kernel_update() {
    _pre_update_cleanup();
    if (!is_connected()) {
        auto_firmware_update_error(tr("设备未连接，无法执行内核更新"));
        return;
    }
    _ensure_data_reading_stopped();
    try {
        const DeviceHandle handle = _session.api();
        if (!ui_signals) {
            auto_firmware_update_error(tr("UI信号系统未初始化"));
            return;
        }
        attach_port_to_codec(handle);
        auto flasher = std::make_shared<AutoKernelFlasher>(port_of(handle), codec_of(handle));
        _give_bridge_callbacks(*flasher, "Kernel ");
        current_kernel_flasher = flasher;
        _start_flash_thread(flasher, tr("启动内核烧录线程失败: "));
    } catch (const std::exception& e) {
        auto_firmware_update_error(tr("内核更新初始化失败: ") + DeviceTextTranslator::translate(e.what()));
    }
}

void AutoUpdateOrchestrator::_stop_running_flash() {
    for (const std::shared_ptr<AutoFirmwareFlasher>& flasher :
         {current_auto_flasher, std::static_pointer_cast<AutoFirmwareFlasher>(current_kernel_flasher)})
        if (flasher && flasher->get_flash_status().is_flashing) flasher->stop_flash();
    if (full_update_state) full_update_state->is_running = false;
    reconnector->stop();
}

void AutoUpdateOrchestrator::auto_firmware_update_complete(bool success) {
    if (_full_update_running()) {
        if (full_update_state->current_phase == "system") return _on_full_update_system_complete(success);
        if (full_update_state->current_phase == "kernel") return _on_full_update_kernel_complete(success);
    }
    _set_firmware_button(tr("固件更新"), true);
    if (!auto_firmware_progress) {
        LOG_WARNING("auto_firmware_progress dialog not available");
        return;
    }
    if (auto_firmware_progress->is_cancelled) {
        auto_firmware_progress->set_error(tr("固件更新已停止"));
        return;
    }
    if (success) {
        auto_firmware_progress->set_status(tr("固件更新成功，正在等待设备重启..."));
        _start_auto_reconnect();
    } else {
        auto_firmware_progress->set_error(tr("固件更新失败"));
    }
}

void AutoUpdateOrchestrator::auto_firmware_update_error(const QString& text) {
    _set_firmware_button(tr("固件更新"), true);
    if (full_update_state) full_update_state->is_running = false;
    if (auto_firmware_progress) auto_firmware_progress->set_error(text);
}

// ---- connecting and data reading ----

bool AutoUpdateOrchestrator::_try_auto_connect_device() {
    try {
        report_status(tr("正在扫描设备..."));
        const auto devices = find_all_devices();
        if (devices.empty()) {
            report_status(tr("未找到可用设备"));
            return false;
        }
        if (devices.size() == 1) {
            report_status(tr("找到设备: %1 - %2").arg(q(devices[0].first), q(devices[0].second)));
            return _connect_to_device(devices[0].first);
        }
        report_status(tr("找到 %1 个设备，请选择...").arg(devices.size()));
        DeviceSelectionDialog choice(_window, devices);
        if (choice.exec() == QDialog::Accepted && choice.get_selected_device())
            return _connect_to_device(*choice.get_selected_device());
        report_status(tr("用户取消了设备选择"));
        return false;
    } catch (const std::exception& e) {
        LOG_ERROR("Auto connect device error: {}", e.what());
        report_status(tr("自动连接设备失败: ") + q(e.what()));
        return false;
    }
}

bool AutoUpdateOrchestrator::_connect_to_device(const std::string& port) {
    try {
        report_status(tr("正在连接设备: ") + q(port));
        _session.connect_normal(port);
        // Data reading stays stopped while a full update goes on.
        if (_full_update_running()) _session.stop_acquisition();
        report_status(tr("成功连接到设备: ") + q(port));
        return true;
    } catch (const std::exception& e) {
        LOG_ERROR("Connect to device error: {}", e.what());
        report_status(tr("连接设备时出错: ") + q(e.what()));
        return false;
    }
}

void AutoUpdateOrchestrator::_ensure_data_reading_stopped() {
    try {
        _session.stop_acquisition();
        reconnector->stop();
        const DeviceHandle handle = _session.api();
        if (auto controller = handle.pimlo()) {
            controller->async_mode = false;
            drain(controller->_ser);
            controller->_firmware_update_blocked = true;
        }
        timing.clock.sleep(timing.stop_settle_s);
    } catch (const std::exception& e) {
        LOG_ERROR("Error stopping data reading: {}", e.what());
    }
}

void AutoUpdateOrchestrator::_pre_update_cleanup() {
    try {
        _session.stop_acquisition();
    } catch (const std::exception& e) {
        LOG_ERROR("Error stopping data reading: {}", e.what());
    }
    reconnector->stop();
    reconnector->reconnect_step = 0;
}

void AutoUpdateOrchestrator::_post_update_recovery() {
    try {
        if (auto controller = _session.api().pimlo()) {
            controller->_firmware_update_blocked = false;
            controller->async_mode = true;
        }
        QTimer::singleShot(timing.resume_timers_delay_ms, &_session, [this] { _session.start_acquisition(); });
    } catch (const std::exception& e) {
        LOG_ERROR("Error during post-update recovery: {}", e.what());
        QTimer::singleShot(timing.resume_retry_delay_ms, &_session, [this] { _session.start_acquisition(); });
    }
}

// ---- dialogs the flasher threads ask for ----

void AutoUpdateOrchestrator::show_dialog_sync(const std::function<void()>& show) { show(); }

std::optional<std::string> AutoUpdateOrchestrator::select_bootloader_device(const std::vector<DeviceEntry>& devices) {
    std::optional<std::string> chosen;
    const std::function<void()> show = [this, &devices, &chosen] {
        DeviceSelectionDialog choice(_window, devices);
        choice.setWindowTitle(tr("选择Bootloader设备"));
        if (choice.exec() == QDialog::Accepted) chosen = choice.get_selected_device();
    };
    // A blocking queued call from the GUI thread itself would wait for ever.
    if (QThread::currentThread() == thread())
        show_dialog_sync(show);
    else
        QMetaObject::invokeMethod(this, "show_dialog_sync", Qt::BlockingQueuedConnection,
                                  Q_ARG(std::function<void()>, show));
    return chosen;
}

void AutoUpdateOrchestrator::show_serial_devices_debug() {
    const std::function<void()> show = [this] { SerialDevicesDebugDialog(_window).exec(); };
    if (QThread::currentThread() == thread())
        show_dialog_sync(show);
    else
        QMetaObject::invokeMethod(this, "show_dialog_sync", Qt::BlockingQueuedConnection,
                                  Q_ARG(std::function<void()>, show));
}

// ---- reconnection after a flash ----

void AutoUpdateOrchestrator::_start_auto_reconnect() {
    _cleanup_all_connections();
    reconnector->start();
}

void AutoUpdateOrchestrator::_cleanup_all_connections() {
    reconnector->stop();
    _session.disconnect_tester();
    reconnector->reconnect_step = 0;
    timing.clock.sleep(timing.cleanup_wait_s);
}

void AutoUpdateOrchestrator::_update_reconnect_status(const QString& text) {
    if (!auto_firmware_progress) return;
    auto_firmware_progress->set_status(text);
    auto_firmware_progress->append(text);
}

void AutoUpdateOrchestrator::_finish_reconnect(bool success, const QString& text) {
    if (success) _post_update_recovery();
    report_status(text);
    if (!auto_firmware_progress) return;
    if (success) {
        auto_firmware_progress->set_complete();
        QTimer::singleShot(timing.final_message_delay_ms, this, &AutoUpdateOrchestrator::_show_final_success_message);
    } else {
        auto_firmware_progress->set_error(text);
    }
}

void AutoUpdateOrchestrator::_show_final_success_message() {
    if (auto_firmware_progress) {
        auto_firmware_progress->accept();
        auto_firmware_progress = nullptr;
    }
    QMessageBox::information(_window, tr("更新完成"), tr("固件更新成功完成！\n设备已自动重新连接，可以继续使用。"));
}

// ---- full update: system, wait for the device, kernel ----

void AutoUpdateOrchestrator::_execute_auto_full_update() {
    _pre_update_cleanup();
    full_update_state = FullUpdateState{};
    _start_full_update_phase_system();
}

void AutoUpdateOrchestrator::_start_full_update_phase_system() {
    if (auto_firmware_progress) {
        auto_firmware_progress->set_status(tr("第1步/3步：正在更新系统固件..."));
        auto_firmware_progress->set_progress(10);
    }
    if (!is_connected()) {
        report_status(tr("设备未连接，正在尝试自动连接..."));
        if (!_try_auto_connect_device()) {
            auto_firmware_update_error(tr("无法自动连接到设备，请先手动连接设备后再尝试全更新"));
            return;
        }
        report_status(tr("设备连接成功，开始系统固件更新..."));
        _ensure_data_reading_stopped();
    }
    try {
        const DeviceHandle handle = _session.api();
        attach_port_to_codec(handle);
        auto flasher = std::make_shared<AutoFirmwareFlasher>(port_of(handle), codec_of(handle));
        current_auto_flasher = flasher;
        if (!ui_signals) _new_bridge();
        _give_bridge_callbacks(*flasher, "");
        _execute_auto_firmware_update();
    } catch (const std::exception& e) {
        auto_firmware_update_error(tr("系统固件更新初始化失败: ") + DeviceTextTranslator::translate(e.what()));
    }
}

void AutoUpdateOrchestrator::_on_full_update_system_complete(bool success) {
    if (!_full_update_running()) return;
    if (!success) {
        full_update_state->is_running = false;
        auto_firmware_update_error(tr("系统固件更新失败，全更新流程已终止"));
        return;
    }
    full_update_state->system_completed = true;
    full_update_state->current_phase = "reconnect";
    _set_firmware_button(tr("固件更新"), true);
    if (auto_firmware_progress) {
        auto_firmware_progress->set_status(tr("第2步/3步：系统固件更新完成，等待设备重启..."));
        auto_firmware_progress->set_progress(40);
    }
    _start_full_update_phase_reconnect();
}

void AutoUpdateOrchestrator::_start_full_update_phase_reconnect() {
    if (auto_firmware_progress) {
        auto_firmware_progress->set_status(tr("第2步/3步：等待设备重启中..."));
        auto_firmware_progress->set_progress(50);
    }
    _kernel_wait_checks = 0;
    QTimer::singleShot(timing.full_first_check_ms, this, &AutoUpdateOrchestrator::_check_device_for_kernel);
}

// The flash left the connection's port object open on the bootloader's port, which vanishes when
// the tester restarts: the kernel phase waits until the tester is listed in normal mode again,
// for as long as the reconnection after a system update would.
void AutoUpdateOrchestrator::_check_device_for_kernel() {
    if (!_full_update_running()) return;
    bool back = false;
    try {
        back = !find_all_devices().empty();
    } catch (const std::exception& e) {
        LOG_WARNING("Looking for the restarted tester failed: {}", e.what());
    }
    const int max_checks = timing.max_reconnect_attempts * timing.attempt_interval_ms / std::max(1, timing.full_recheck_ms);
    if (back)
        QTimer::singleShot(timing.full_settle_ms, this, &AutoUpdateOrchestrator::_settle_before_kernel);
    else if (++_kernel_wait_checks > max_checks)
        auto_firmware_update_error(tr("设备重连超时，请手动连接设备"));
    else
        QTimer::singleShot(timing.full_recheck_ms, this, &AutoUpdateOrchestrator::_check_device_for_kernel);
}

void AutoUpdateOrchestrator::_settle_before_kernel() {
    if (!_full_update_running()) return;
    const DeviceHandle handle = _session.api();
    if (handle.is_bootloader()) drain(handle.bootloader()->serial_port);
    full_update_state->current_phase = "kernel";
    _start_full_update_phase_kernel();
}

void AutoUpdateOrchestrator::_start_full_update_phase_kernel() {
    _set_firmware_button(tr("内核更新中..."), false);
    if (auto_firmware_progress) {
        auto_firmware_progress->set_status(tr("第3步/3步：正在更新内核..."));
        auto_firmware_progress->set_progress(70);
    }
    _ensure_data_reading_stopped();
    _refresh_serial_connection_for_kernel_update();
    _force_release_serial_exclusive_access();
    _execute_auto_kernel_update();
}

void AutoUpdateOrchestrator::_refresh_serial_connection_for_kernel_update() {
    try {
        const auto port = port_of(_session.api());
        if (port && port->is_open()) {
            drain(port);
            port->reset_input_buffer();
            port->reset_output_buffer();
        }
    } catch (const std::exception& e) {
        LOG_WARNING("Refreshing the port before the kernel update failed: {}", e.what());
    }
    timing.clock.sleep(timing.refresh_wait_s);
}

// A fresh controller on the port the system flash left open, so the kernel flash starts from a
// clean connection; when that port will not open, the first tester in normal mode that does.
void AutoUpdateOrchestrator::_force_release_serial_exclusive_access() {
    const DeviceHandle handle = _session.api();
    if (!handle) {
        LOG_WARNING("No connection to rebuild before the kernel update");
        return;
    }
    const auto controller = handle.pimlo();
    const std::string port = controller && controller->_ser ? controller->_ser->port() : std::string();
    if (port.empty()) {
        LOG_WARNING("Cannot determine current port, aborting connection rebuild");
        return;
    }
    _session.disconnect_tester();
    timing.clock.sleep(timing.rebuild_wait_s);
    std::vector<std::string> candidates{port};
    try {
        for (const auto& [name, description] : find_all_devices())
            if (name != port) candidates.push_back(name);
    } catch (const std::exception& e) {
        LOG_WARNING("Listing testers for the rebuild failed: {}", e.what());
    }
    for (const auto& candidate : candidates) {
        try {
            _session.connect_normal(candidate);
            _session.stop_acquisition();
            if (auto rebuilt = _session.api().pimlo()) {
                rebuilt->_ser->reset_input_buffer();
                rebuilt->_ser->reset_output_buffer();
                rebuilt->_firmware_update_blocked = true;
            }
            return;
        } catch (const std::exception& e) {
            LOG_WARNING("Rebuilding the connection on {} failed: {}", candidate, e.what());
        }
    }
    LOG_ERROR("Connection rebuild before the kernel update failed");
}

void AutoUpdateOrchestrator::_on_full_update_kernel_complete(bool success) {
    if (!_full_update_running()) return;
    if (!success) {
        full_update_state->is_running = false;
        auto_firmware_update_error(tr("内核更新失败，但系统固件已成功更新"));
        return;
    }
    full_update_state->kernel_completed = true;
    full_update_state->current_phase = "complete";
    full_update_state->is_running = false;
    if (auto_firmware_progress) {
        auto_firmware_progress->set_status(tr("全更新完成！系统固件和内核均已更新"));
        auto_firmware_progress->set_progress(100);
        auto_firmware_progress->set_complete();
    }
    _post_update_recovery();
    _set_firmware_button(tr("固件更新"), true);
}
