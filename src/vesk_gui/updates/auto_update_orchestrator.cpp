/*
 * Drives one firmware update as a phase machine on the GUI thread. start_auto_firmware_update
 * connects a tester if needed, borrows it from the session and opens the progress dialog in Ready;
 * the dialog's buttons call the _execute methods, which start a FlashJob. Its finished signal
 * moves to an Awaiting phase, gives the lease back and starts the reconnector, whose finished
 * signal either chains the kernel flash of a full update or ends in _succeed. _fail and
 * stop_update end in Finished, and the handlers check _phase first, so a signal arriving in
 * another phase does nothing.
 */
#include "vesk_gui/updates/auto_update_orchestrator.h"

#include <QMessageBox>
#include <QMetaEnum>
#include <QTimer>

#include <exception>

#include "firmware/flash_job.h"
#include "logging/log.h"
#include "vesk_gui/core/device_session.h"
#include "vesk_gui/core/setting.h"
#include "vesk_gui/dialogs/auto_firmware_progress_dialog.h"
#include "vesk_gui/dialogs/device_selection_dialog.h"
#include "vesk_gui/dialogs/serial_devices_debug_dialog.h"
#include "vesk_gui/shell/device_event_text.h"

namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

// Gives the enumerator's name for the logs, e.g. "AwaitingKernel", through the meta-enum that
// Q_ENUM(Phase) registers.
const char* phase_name(AutoUpdateOrchestrator::Phase phase) {
    return QMetaEnum::fromType<AutoUpdateOrchestrator::Phase>().valueToKey(static_cast<int>(phase));
}

}  // namespace

AutoUpdateOrchestrator::AutoUpdateOrchestrator(QWidget* window, QPushButton* firmware_button, DeviceSession& session)
    : QObject(window), _window(window), _firmware_button(firmware_button), _session(session) {
    // A configured baud rate of zero or less falls back to 115200 for the serial-number questions.
    auto probe = DeviceReconnector::system_probe(setting.baudrate > 0 ? setting.baudrate : 115200);
    // Reopening goes through the session, so a found tester becomes the session's connection
    // again; the normal open reports later through `done`.
    probe.open_normal = [this](const std::string& port, DeviceSession::ConnectDone done) {
        _session.connect_normal_stepwise(port, std::move(done));
    };
    probe.open_bootloader = [this](const std::string& port) { _session.connect_bootloader(port); };
    reconnector = new DeviceReconnector(std::move(probe), timing, this);
    // Written twice into the dialog's log, as the status line also appends.
    connect(reconnector, &DeviceReconnector::status, this, [this](const QString& text) {
        if (!auto_firmware_progress) return;
        auto_firmware_progress->set_status(text);
        auto_firmware_progress->append(text);
    });
    connect(reconnector, &DeviceReconnector::finished, this, &AutoUpdateOrchestrator::_on_tester_found);
}

// The reconnector is stopped first: stopping bumps its search count, so an opening still under way
// reports nothing into an orchestrator being destroyed.
AutoUpdateOrchestrator::~AutoUpdateOrchestrator() {
    // Quitting during a transfer: the job stops the flash and joins its threads before the lease
    // and the session's handle go.
    reconnector->stop();
    _job.reset();
    _lease.reset();
}

bool AutoUpdateOrchestrator::is_connected() const {
    // When both a bootloader and a controller handle exist, the controller's port decides; no
    // handle or a closed port gives false.
    const DeviceHandle& handle = _session.api();
    std::shared_ptr<SerialPort> port;
    if (const auto bootloader = handle.bootloader()) port = bootloader->serial_port;
    if (const auto controller = handle.pimlo()) port = controller->serial_port();
    return port && port->is_open();
}

void AutoUpdateOrchestrator::_set_phase(Phase phase) {
    if (phase == _phase) return;
    LOG_INFO("Firmware update phase: {} -> {}{}", phase_name(_phase), phase_name(phase), _full ? " (full update)" : "");
    _phase = phase;
}

void AutoUpdateOrchestrator::_set_firmware_button(const QString& text, bool enabled) {
    _firmware_button->setText(text);
    _firmware_button->setEnabled(enabled);
}

void AutoUpdateOrchestrator::_show_status(const QString& text, int percent) {
    if (!auto_firmware_progress) return;
    auto_firmware_progress->set_status(text);
    if (percent >= 0) auto_firmware_progress->set_progress(percent);
}

void AutoUpdateOrchestrator::start_auto_firmware_update() {
    // Only Idle and Finished allow a new update; during one, the open dialog is brought to the
    // front instead.
    if (_phase != Phase::Idle && _phase != Phase::Finished) {
        LOG_WARNING("A firmware update is already running (phase {})", phase_name(_phase));
        if (auto_firmware_progress) auto_firmware_progress->raise();
        return;
    }
    if (!is_connected()) {
        report_status(tr("设备未连接，正在尝试自动连接..."));
        if (!_try_auto_connect_device()) {
            QMessageBox::warning(_window, tr("连接失败"), tr("无法自动连接到设备，请先手动连接设备后再尝试固件更新"));
            return;
        }
        report_status(tr("设备连接成功，开始固件更新..."));
    }
    // Checked again after an auto connect, because _connect_to_device reports success whenever
    // connect_normal did not throw; this confirms a port is really open.
    if (!is_connected()) {
        QMessageBox::warning(_window, tr("连接错误"), tr("设备连接失败，无法执行自动固件更新"));
        return;
    }
    // Each update starts as a single one with no recorded tester, so _await_restart takes the
    // identity from this update's lease.
    _full = false;
    _lease = _session.lend_for_flash();
    _tester = {};
    _set_firmware_button(tr("自动更新中..."), false);

    if (auto_firmware_progress) auto_firmware_progress->deleteLater();
    auto* dialog = new AutoFirmwareProgressDialog(_window);
    auto_firmware_progress = dialog;
    // Closing deletes the dialog and the QPointer then reads null, which is why each use of
    // auto_firmware_progress checks it first.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->set_start_callback([this] { _execute_auto_firmware_update(); });
    dialog->set_kernel_update_callback([this] { _execute_auto_kernel_update(); });
    dialog->set_full_update_callback([this] { _execute_auto_full_update(); });
    // Closing before any start gives the tester back; a confirmed stop ends what runs.
    dialog->set_cancel_callback([this] { stop_update(); });
    dialog->set_stop_callback([this] { stop_update(); });
    _set_phase(Phase::Ready);
    dialog->show();
}

void AutoUpdateOrchestrator::_execute_auto_firmware_update() {
    if (!_ready_for("System update")) return;
    _start_flash(Phase::FlashingSystem);
}

void AutoUpdateOrchestrator::_execute_auto_kernel_update() {
    if (!_ready_for("Kernel update")) return;
    _start_flash(Phase::FlashingKernel);
}

void AutoUpdateOrchestrator::_execute_auto_full_update() {
    if (!_ready_for("Full update")) return;
    // _full is set before the flash so that _on_flash_finished and _on_tester_found chain the
    // kernel step; the bar starts at 10 of 100.
    _full = true;
    _show_status(tr("第1步/3步：正在更新系统固件..."), 10);
    _start_flash(Phase::FlashingSystem);
}

bool AutoUpdateOrchestrator::_ready_for(const char* what) const {
    if (_phase == Phase::Ready) return true;
    LOG_WARNING("{} ignored in phase {}", what, phase_name(_phase));
    return false;
}

bool AutoUpdateOrchestrator::_lend() {
    // After the first restart the lease has been given back, so the kernel flash of a full update
    // borrows the reconnected tester anew; a lease still held is reused.
    if (_lease) return true;
    if (!is_connected()) return false;
    _lease = _session.lend_for_flash();
    return true;
}

void AutoUpdateOrchestrator::_start_flash(Phase flashing) {
    if (!_lend()) return _fail(tr("设备未连接，无法执行内核更新"));
    const auto kind = flashing == Phase::FlashingKernel ? FlashJob::Kind::Kernel : FlashJob::Kind::System;
    // The job uses the lease's port and codec, so _release resets the job before the lease.
    _job = std::make_unique<FlashJob>(kind, _lease->port(), _lease->codec());
    connect(_job.get(), &FlashJob::progress, this, [this](int percent) {
        if (auto_firmware_progress && !auto_firmware_progress->is_completed) auto_firmware_progress->set_progress(percent);
    });
    connect(_job.get(), &FlashJob::status, this, &AutoUpdateOrchestrator::_on_flash_status);
    connect(_job.get(), &FlashJob::finished, this, &AutoUpdateOrchestrator::_on_flash_finished);
    connect(_job.get(), &FlashJob::diagnostics_wanted, this, &AutoUpdateOrchestrator::show_serial_devices_debug);
    // The phase is set before starting: a refusal calls _on_flash_finished at once, and that
    // returns unless the phase is a flashing one.
    _set_phase(flashing);
    // A refusal (a run going, the port closed) posts its reason and no completion.
    if (!_job->start_download_run()) _on_flash_finished(false);
}

void AutoUpdateOrchestrator::_on_flash_status(const DeviceEvent& status) {
    if (!auto_firmware_progress) return;
    // The flasher's own last text comes after its completion: once the dialog shows the update's
    // end, that text must not replace it.
    const QString shown = event_text(status);
    if (auto_firmware_progress->is_completed || _phase == Phase::Finished)
        auto_firmware_progress->append(shown);
    else
        auto_firmware_progress->set_status(shown);
}

void AutoUpdateOrchestrator::_on_flash_finished(bool success) {
    const Phase was = _phase;
    // A completion outside the flashing phases, e.g. one after _fail already ended the update,
    // does nothing.
    if (was != Phase::FlashingSystem && was != Phase::FlashingKernel) return;
    // A stop confirmed in the dialog wins over the job's result, so the user is told the update
    // was stopped rather than that it failed.
    if (auto_firmware_progress && auto_firmware_progress->is_cancelled) return _fail(tr("固件更新已停止"));
    if (!success) {
        if (!_full) return _fail(tr("固件更新失败"));
        // In a full update a failed system flash ends the chain before the kernel, while a failed
        // kernel flash leaves the new system image in place.
        return _fail(was == Phase::FlashingSystem ? tr("系统固件更新失败，全更新流程已终止")
                                                  : tr("内核更新失败，但系统固件已成功更新"));
    }
    if (_full && was == Phase::FlashingSystem) {
        _show_status(tr("第2步/3步：系统固件更新完成，等待设备重启..."), 40);
        _show_status(tr("第2步/3步：等待设备重启中..."), 50);
    } else {
        _show_status(tr("固件更新成功，正在等待设备重启..."));
    }
    _await_restart(was == Phase::FlashingSystem ? Phase::AwaitingSystem : Phase::AwaitingKernel);
}

void AutoUpdateOrchestrator::_await_restart(Phase awaiting) {
    _set_phase(awaiting);
    // The tester as it was when the update began (its serial number, the testers beside it); the
    // restarts since changed only its port.
    if (_tester.port.empty()) _tester = _lease->tester();
    // The old controller's port went to the bootloader: giving the lease back disconnects it.
    _release();
    reconnector->start(_tester);
}

void AutoUpdateOrchestrator::_on_tester_found(bool found) {
    if (_phase != Phase::AwaitingSystem && _phase != Phase::AwaitingKernel) return;
    if (!found) return _fail(tr("设备重连超时，请手动连接设备"));
    // Only the port is updated, so the second wait of a full update still looks for the same
    // serial number.
    _tester.port = _session.port();
    // In a full update the system restart leads into the kernel flash, the bar at 70; any other
    // found tester ends the update.
    if (_full && _phase == Phase::AwaitingSystem) {
        _set_firmware_button(tr("内核更新中..."), false);
        _show_status(tr("第3步/3步：正在更新内核..."), 70);
        return _start_flash(Phase::FlashingKernel);
    }
    _succeed();
}

void AutoUpdateOrchestrator::_succeed() {
    _set_phase(Phase::Finished);
    _set_firmware_button(tr("固件更新"), true);
    const QString text = _full ? tr("全更新完成！系统固件和内核均已更新") : tr("设备重连成功！固件更新完成");
    report_status(text);
    if (!auto_firmware_progress) return;
    _show_status(text, 100);
    auto_firmware_progress->set_complete();
    // Only a single update closes its dialog after final_message_delay_ms and shows a message box;
    // a full update leaves the completed dialog open.
    if (!_full)
        QTimer::singleShot(timing.final_message_delay_ms, this, &AutoUpdateOrchestrator::_show_final_success_message);
}

void AutoUpdateOrchestrator::_fail(const QString& text) {
    LOG_ERROR("Firmware update failed in phase {}: {}", phase_name(_phase), text.toStdString());
    // Finished is set first, so a job completion or reconnector result still on its way is
    // ignored.
    _set_phase(Phase::Finished);
    reconnector->stop();
    _release();
    _set_firmware_button(tr("固件更新"), true);
    report_status(text);
    if (auto_firmware_progress) auto_firmware_progress->set_error(text);
}

void AutoUpdateOrchestrator::_release() {
    _job.reset();
    _lease.reset();
}

void AutoUpdateOrchestrator::stop_update() {
    switch (_phase) {
        // Nothing was flashed yet, so the tester goes back and the update ends without an error in
        // the dialog.
        case Phase::Ready:
            _release();
            _set_phase(Phase::Finished);
            _set_firmware_button(tr("固件更新"), true);
            return;
        case Phase::FlashingSystem:
        case Phase::FlashingKernel:
            // The job's completion (false) follows and ends the update.
            _job->stop();
            return;
        case Phase::AwaitingSystem:
        // While waiting for the restart there is no job to stop, so the reconnector's search is
        // ended through _fail.
        case Phase::AwaitingKernel:
            return _fail(tr("固件更新已停止"));
        case Phase::Idle:
        case Phase::Finished:
            return;
    }
}

// ---- connecting a tester before the update ----

bool AutoUpdateOrchestrator::_try_auto_connect_device() {
    // Any exception from discovery or the selection dialog becomes a false result with its text in
    // the status report.
    try {
        report_status(tr("正在扫描设备..."));
        const auto devices = find_all_devices();
        if (devices.empty()) {
            report_status(tr("未找到可用设备"));
            return false;
        }
        // A single device is connected without asking; several open a modal selection, and an
        // accept without a chosen device counts as cancelled.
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
    // A throw from connect_normal is logged and reported, and turns into false for
    // start_auto_firmware_update.
    try {
        report_status(tr("正在连接设备: ") + q(port));
        _session.connect_normal(port);
        report_status(tr("成功连接到设备: ") + q(port));
        return true;
    } catch (const std::exception& e) {
        LOG_ERROR("Connect to device error: {}", e.what());
        report_status(tr("连接设备时出错: ") + q(e.what()));
        return false;
    }
}

void AutoUpdateOrchestrator::show_serial_devices_debug() { SerialDevicesDebugDialog(_window).exec(); }

void AutoUpdateOrchestrator::_show_final_success_message() {
    if (auto_firmware_progress) {
        auto_firmware_progress->accept();
        auto_firmware_progress = nullptr;
    }
    QMessageBox::information(_window, tr("更新完成"), tr("固件更新成功完成！\n设备已自动重新连接，可以继续使用。"));
}
