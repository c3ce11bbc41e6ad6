#pragma once
// The automatic firmware updates of the tester, driven from the update centre: connects a tester
// when none is, stops data reading so that nothing else touches the port, runs the system or
// kernel flasher on its own threads and relays its progress into the progress dialog, then finds
// the restarted tester again (or, in a full update, chains system flash, wait and kernel flash)
// and resumes data reading. Everything here runs on the GUI thread except the flashers and the
// two dialog requests they make, which block their thread while the dialog runs here.

#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "controller/device_handle.h"
#include "controller/discovery.h"
#include "vesk_gui/updates/device_reconnector.h"
#include "vesk_gui/updates/update_signal_bridge.h"
#include "vesk_gui/updates/update_timing.h"

class AutoFirmwareFlasher;
class AutoKernelFlasher;
class AutoFirmwareProgressDialog;
class DeviceSession;

class AutoUpdateOrchestrator : public QObject {
    Q_OBJECT

public:
    struct FullUpdateState {
        bool is_running = true;
        bool system_completed = false;
        bool kernel_completed = false;
        std::string current_phase = "system";  // "system", "reconnect", "kernel", "complete"
    };

    // `window` parents the dialogs and message boxes; `firmware_button` shows the update's state.
    AutoUpdateOrchestrator(QWidget* window, QPushButton* firmware_button, DeviceSession& session);
    ~AutoUpdateOrchestrator() override;

    UpdateTiming timing;
    QPointer<AutoFirmwareProgressDialog> auto_firmware_progress;
    QPointer<UIUpdateSignals> ui_signals;
    std::shared_ptr<AutoFirmwareFlasher> current_auto_flasher;
    std::shared_ptr<AutoKernelFlasher> current_kernel_flasher;
    std::optional<FullUpdateState> full_update_state;
    DeviceReconnector* reconnector;
    // Reports an intermediate step (the update centre writes it to the log).
    std::function<void(const QString&)> report_status;

    bool is_connected() const;

public slots:
    void start_auto_firmware_update();
    void _execute_auto_firmware_update();
    void _execute_auto_kernel_update();
    void _execute_auto_full_update();
    void auto_firmware_update_complete(bool success);
    void auto_firmware_update_error(const QString& text);
    // Runs `show` on the GUI thread; the flasher threads reach it by a blocking queued call.
    void show_dialog_sync(const std::function<void()>& show);

public:
    bool _try_auto_connect_device();
    bool _connect_to_device(const std::string& port);
    void _ensure_data_reading_stopped();
    void _pre_update_cleanup();
    void _post_update_recovery();

    // Called on a flasher thread: the device choice, shown on the GUI thread.
    std::optional<std::string> select_bootloader_device(const std::vector<DeviceEntry>& devices);
    void show_serial_devices_debug();

private:
    void _set_firmware_button(const QString& text, bool enabled);
    // A new bridge to the progress dialog and the completion slot, in place of any earlier one.
    void _new_bridge();
    template <typename Flasher>
    void _give_bridge_callbacks(Flasher& flasher, const char* prefix);
    template <typename Flasher>
    void _start_flash_thread(std::shared_ptr<Flasher> flasher, const QString& failure_prefix);
    void _stop_running_flash();

    void _start_auto_reconnect();
    void _cleanup_all_connections();
    void _update_reconnect_status(const QString& text);
    void _finish_reconnect(bool success, const QString& text);
    void _show_final_success_message();

    void _start_full_update_phase_system();
    void _on_full_update_system_complete(bool success);
    void _start_full_update_phase_reconnect();
    void _check_device_for_kernel();
    void _settle_before_kernel();
    void _start_full_update_phase_kernel();
    void _refresh_serial_connection_for_kernel_update();
    void _force_release_serial_exclusive_access();
    void _on_full_update_kernel_complete(bool success);
    bool _full_update_running() const { return full_update_state && full_update_state->is_running; }

    int _kernel_wait_checks = 0;
    QWidget* _window;
    QPushButton* _firmware_button;
    DeviceSession& _session;
};
