#pragma once
// The manual firmware tool: shows whether and how the tester is connected, picks a firmware file
// or fetches the newest image from the update server, sends the bootloader commands by hand and
// flashes the chosen file, following the flash in a progress bar, a status line and a log.
// Opened modally by the update centre when the firmware button is pressed with Shift.

#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "controller/device_handle.h"
#include "controller/discovery.h"
#include "firmware/flash_job.h"
#include "vesk_gui/core/device_lease.h"
#include "vesk_gui/updates/device_reconnector.h"
#include "vesk_gui/updates/update_timing.h"

class AdvancedFirmwareDialog : public QDialog {
    Q_OBJECT

public:
    // What the dialog needs of the session and the update centre: the current device handle, the
    // lease under which a flash or a bootloader command uses the port (everything else that reads
    // it stops), the session's connections to the tester once it shows up again, and the port
    // diagnostics.
    struct Host {
        std::function<DeviceHandle()> current_handle;
        std::function<std::unique_ptr<DeviceLease>()> lend_for_flash;
        // Connects in timer steps; `done` gets an empty text or why not.
        std::function<void(const std::string& port, std::function<void(const std::string& error)> done)> connect_normal;
        std::function<void(const std::string& port)> connect_bootloader;
        std::function<void()> show_serial_devices_debug;
    };

    AdvancedFirmwareDialog(QWidget* parent, Host host);
    ~AdvancedFirmwareDialog() override;

    bool is_flashing = false;
    QTimer* connection_timer;

    QLabel* connection_label;
    QLineEdit* path_edit;
    QPushButton* browse_button;
    QPushButton* download_button;
    QPushButton* enter_bootloader_button;
    QPushButton* bootloader_rx_button;
    QPushButton* start_button;
    QPushButton* stop_button;
    QProgressBar* progress_bar;
    QLabel* status_label;
    QTextEdit* log_text;
    QPushButton* close_button;

    // Appends "[hh:mm:ss] message" and scrolls to it.
    void log_message(const QString& message);

public slots:
    void update_connection_status();
    void browse_firmware_file();
    // Fetches the newest system image on a worker thread; the dialog stays responsive.
    void auto_download_firmware();
    void enter_bootloader();
    void enter_bootloader_rx();
    void start_flash();
    void stop_flash();
    void close_dialog();

    void update_progress(int percent);
    void update_status(const QString& text);
    // Ends the running flash once, whichever report comes first.
    void flash_complete(bool success);
    void flash_error(const QString& error);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    enum class Link { None, Normal, Bootloader };
    // Sends a bootloader command under a lease, then connects the one bootloader port that appears.
    void send_bootloader_command(bool rx);
    void poll_new_bootloader();
    void end_bootloader_wait(const QString& message);
    // While a flash or a bootloader entry owns the port, nothing else here may touch it.
    bool busy() const { return is_flashing || _awaiting_bootloader.isActive(); }
    // The handle's kind when its port is open; throws what the check fails with.
    Link connected_link(QString& reason) const;
    void set_device_buttons(Link link);
    void on_path_changed();
    void on_download_finished(bool success, const QString& path, const QString& error);
    // True when the dialog may close (no flash, or the user agreed to stop it).
    bool confirm_close();

    Host _host;
    bool _downloading = false;
    std::unique_ptr<DeviceLease> _lease;
    std::unique_ptr<FlashJob> _job;
    DeviceReconnector* _reconnector;
    UpdateTiming _timing;
    QTimer _awaiting_bootloader;
    int _bootloader_polls = 0;
    std::set<std::string> _bootloader_ports_before;
};
