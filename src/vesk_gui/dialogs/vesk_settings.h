#pragma once
// The system settings dialog: the serial port used for connecting (or automatic), the two output
// safety preferences, and one-shot configuration commands to the tester (maximum power, short-
// circuit protection, key lock; calibration in the form opened with Shift held).

#include <QAbstractButton>

#include <functional>

#include "controller/pimlo.h"
#include "vesk_custom/custom_title_bar.h"
#include "vesk_custom/frameless_window.h"

class DeviceSession;

namespace Ui {
class DialogSettings;
}

class VeskSettings : public FramelessDialog {
    Q_OBJECT
public:
    // The command buttons talk to the session's tester, whichever it holds at the press.
    explicit VeskSettings(DeviceSession* session, QWidget* parent = nullptr);
    ~VeskSettings() override;

    Ui::DialogSettings* ui;
    CustomTitleBar* title_bar;

    // Puts the settings into the widgets.
    void initValues();
    // Lists "自动" and every serial port the system knows, and selects `comport` when present.
    void refreshPorts();
    // Writes the widgets into the settings and the settings file (a failure is shown, not thrown).
    void save_settings();

public slots:
    // Reloads the widgets, shows the maximum-power and calibration rows only while Shift is held,
    // and shows the dialog centred. Deliberately hides QWidget::show: the main window's button
    // opens the dialog through this slot.
    void show();

    void on_btnOk_clicked();
    void on_checkBoxSetLock_stateChanged(int state);
    void on_checkBoxOutputWarn_stateChanged(int state);
    void on_btnSetMaxP_clicked();
    void on_btnEnableShortProtect_clicked();
    void on_btnDisableShortProtect_clicked();
    void on_btnLockKey_clicked();
    void on_btnUnlockKey_clicked();
    void on_btnCali1_clicked();
    void on_btnCali2_clicked();
    // Firmware updates run in the update centre; this button opens it.
    void on_btnFWupdatekKey_clicked();

signals:
    void firmware_update_requested();

private:
    enum class Confirm { No, Ask };
    // Sends one command to the connected tester (after the user's yes where `confirm` asks) and
    // says in the dialog's status line that it was sent; without a tester in normal mode, or when
    // the write fails, the user is told why.
    void _send(const QAbstractButton* button, const char* what, const std::function<void(Pimlo&)>& command,
               Confirm confirm = Confirm::No);

    DeviceSession* _session;
};
