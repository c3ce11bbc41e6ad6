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
#include <string>
#include <vector>

#include "controller/device_handle.h"
#include "controller/discovery.h"

class AutoFirmwareFlasher;

class AdvancedFirmwareDialog : public QDialog {
    Q_OBJECT

public:
    // What the dialog needs of the update centre: the current device handle, the device choice
    // (which blocks the calling flasher thread until the user has chosen), the port diagnostics
    // and the stop of data reading.
    struct Host {
        std::function<DeviceHandle()> current_handle;
        std::function<std::optional<std::string>(const std::vector<DeviceEntry>&)> select_bootloader_device;
        std::function<void()> show_serial_devices_debug;
        // Stops the live measurement's use of the port before a flash takes it over.
        std::function<void()> stop_data_reading;
    };

    AdvancedFirmwareDialog(QWidget* parent, Host host);
    ~AdvancedFirmwareDialog() override;

    bool is_flashing = false;
    std::shared_ptr<AutoFirmwareFlasher> current_flasher;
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
    // The handle's kind when its port is open; throws what the check fails with.
    Link connected_link(QString& reason) const;
    void set_device_buttons(Link link);
    void on_path_changed();
    void on_download_finished(bool success, const QString& path, const QString& error);
    // True when the dialog may close (no flash, or the user agreed to stop it).
    bool confirm_close();

    Host _host;
    bool _downloading = false;
};
