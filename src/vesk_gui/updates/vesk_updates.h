#pragma once
// The update centre's window: the application's own version check with the download page, and
// the starting point of the tester's firmware updates (the automatic update, or with Shift the
// advanced firmware tool).

#include <QString>

#include "vesk_custom/custom_title_bar.h"
#include "vesk_custom/frameless_window.h"

namespace Ui {
class DialogUpdates;
}
class AutoUpdateOrchestrator;
class DeviceSession;

class VeskUpdates : public FramelessDialog {
    Q_OBJECT

public:
    // Firmware updates stop, take and replace the tester's handle through `session`.
    explicit VeskUpdates(DeviceSession& session, QWidget* parent = nullptr);
    ~VeskUpdates() override;

    // The version compared with the server's and shown in the window; independent of the
    // main window's title version.
    static constexpr const char* CURRENT_VERSION = "v0.1.0";

    Ui::DialogUpdates* ui;
    CustomTitleBar* title_bar;
    const QString current_version = CURRENT_VERSION;
    bool checking_updates = false;
    // How long the version check waits for the server's next byte, and for its whole answer.
    int version_check_timeout_ms = 10000;
    int version_check_deadline_ms = 30000;
    AutoUpdateOrchestrator* orchestrator;

public slots:
    void handle_update_button();
    // Starts a version check unless one is running; its outcome arrives in one of the three
    // show_ slots and then reset_check_button, on the GUI thread.
    void check_updates();
    void show_update_available(const QString& new_version);
    void show_no_update();
    void show_update_error(const QString& description);
    void reset_check_button();
    void open_download_page();
    // The firmware button: with Shift alone the advanced tool, otherwise the automatic update.
    void update_firmware();
    void show_advanced_firmware_dialog();

    // Writes an intermediate step of a firmware update to the log (INFO); no window shows it.
    void _update_status(const QString& text);

private:
    DeviceSession& _session;
};
