/*
 * Edits the connection and output-safety settings in the global `setting` and sends one-shot
 * commands to the tester held by a DeviceSession. show reloads the widgets and refills the port
 * list. Only when Shift is held at that moment does it reveal the maximum-power and calibration
 * controls, using the taller fixed height. OK writes the port choice and both preferences to
 * `setting` and the settings file, while the two check boxes also write `setting` as they change.
 * Every command button goes through _send, which fetches the tester at the moment of the press,
 * asks for confirmation before calibrating, and reports the outcome in the status label.
 */
#include "vesk_gui/dialogs/vesk_settings.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTime>

#include <exception>

#include "controller/virtual_ports.h"
#include "logging/log.h"
#include "ui_settings.h"
#include "vesk_custom/custom_message_box.h"
#include "vesk_gui/core/device_session.h"
#include "vesk_gui/core/setting.h"
#include "vesk_gui/shell/settings_save.h"
#include "vesk_gui/shell/window_helpers.h"

namespace {

// Every text of the dialog is translated in the form's context, so one catalogue entry serves
// the form and the code alike.
struct FormText {
    Q_DECLARE_TR_FUNCTIONS(DialogSettings)
};

constexpr int SHORT_HEIGHT = 400;
constexpr int FULL_HEIGHT = 460;  // with the maximum-power and calibration rows
// save_settings writes this baud rate every time, whatever the file held before.
constexpr int SAVED_BAUDRATE = 5120000;

}  // namespace

VeskSettings::VeskSettings(DeviceSession* session, QWidget* parent)
    : FramelessDialog(parent), ui(new Ui::DialogSettings), _session(session) {
    ui->setupUi(this);
    // The width is fixed at the form's designed width; show fixes the height later, depending on
    // which rows are visible.
    setFixedWidth(width());
    title_bar = install_dialog_title_bar(this, FormText::tr("系统设置"));
}

VeskSettings::~VeskSettings() { delete ui; }

void VeskSettings::show() {
    // initValues selects the port against the old list, then refreshPorts rebuilds the list and
    // repeats the selection, so the final choice rests on the ports present now.
    initValues();
    refreshPorts();
    // Shift is read once as the dialog opens and is not tracked afterwards; pressing or releasing
    // it while the dialog is open changes nothing until the next show.
    const bool full = QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
    for (QWidget* widget : {static_cast<QWidget*>(ui->btnSetMaxP), static_cast<QWidget*>(ui->spinBoxMaxP),
                            static_cast<QWidget*>(ui->btnCali1), static_cast<QWidget*>(ui->btnCali2)})
        widget->setVisible(full);
    setFixedHeight(full ? FULL_HEIGHT : SHORT_HEIGHT);
    center_window(this);
    FramelessDialog::show();
    title_bar->raise();
}

void VeskSettings::initValues() {
    const int port = ui->comboBoxPort->findText(QString::fromStdString(setting.comport));
    // An empty comport, or a stored port that is not listed (findText gives -1), selects entry 0,
    // the automatic entry.
    ui->comboBoxPort->setCurrentIndex(setting.comport.empty() || port < 0 ? 0 : port);
    ui->checkBoxOutputWarn->setChecked(setting.output_warning);
    ui->checkBoxSetLock->setChecked(setting.lock_when_output);
}

void VeskSettings::refreshPorts() {
    // clear() drops the current selection, so the selection is worked out again from
    // setting.comport below instead of being kept.
    ui->comboBoxPort->clear();
    ui->comboBoxPort->addItem(FormText::tr("自动"));
    // The full device path, as discovery and the connection use it: a short name ("ttyACM0", or "7"
    // for a pseudo-terminal) would not open on Linux.
    for (const SerialPortEntry& port : enumerate_serial_ports())
        ui->comboBoxPort->addItem(QString::fromStdString(port.port));
    const int index = ui->comboBoxPort->findText(QString::fromStdString(setting.comport));
    ui->comboBoxPort->setCurrentIndex(setting.comport.empty() || index < 0 ? 0 : index);
}

void VeskSettings::save_settings() {
    setting.baudrate = SAVED_BAUDRATE;
    const QString port = ui->comboBoxPort->currentText();
    // Choosing the automatic entry stores an empty comport, the same value that initValues and
    // refreshPorts read as automatic.
    setting.comport = port == FormText::tr("自动") ? std::string() : port.toStdString();
    setting.output_warning = ui->checkBoxOutputWarn->isChecked();
    setting.lock_when_output = ui->checkBoxSetLock->isChecked();
    save_settings_or_report(this);
}

void VeskSettings::on_btnOk_clicked() {
    save_settings();
    close();
}

void VeskSettings::on_checkBoxSetLock_stateChanged(int state) { setting.lock_when_output = state == Qt::Checked; }

void VeskSettings::on_checkBoxOutputWarn_stateChanged(int state) { setting.output_warning = state == Qt::Checked; }

void VeskSettings::on_btnSetMaxP_clicked() {
    // The watt value is read at the press and captured by value, so the lambda does not read the
    // widget again.
    const double watts = ui->spinBoxMaxP->value();
    _send(ui->btnSetMaxP, "set_max_power", [watts](Pimlo& tester) { tester.set_max_power(watts); });
}

void VeskSettings::on_btnEnableShortProtect_clicked() {
    _send(ui->btnEnableShortProtect, "set_short_protect(true)", [](Pimlo& tester) { tester.set_short_protect(true); });
}

void VeskSettings::on_btnDisableShortProtect_clicked() {
    _send(ui->btnDisableShortProtect, "set_short_protect(false)",
          [](Pimlo& tester) { tester.set_short_protect(false); });
}

void VeskSettings::on_btnLockKey_clicked() {
    _send(ui->btnLockKey, "set_key_lock(true)", [](Pimlo& tester) { tester.set_key_lock(true); });
}

void VeskSettings::on_btnUnlockKey_clicked() {
    _send(ui->btnUnlockKey, "set_key_lock(false)", [](Pimlo& tester) { tester.set_key_lock(false); });
}

void VeskSettings::on_btnCali1_clicked() {
    _send(ui->btnCali1, "calibrate_output", [](Pimlo& tester) { tester.calibrate_output(); }, Confirm::Ask);
}

void VeskSettings::on_btnCali2_clicked() {
    _send(ui->btnCali2, "calibrate_input", [](Pimlo& tester) { tester.calibrate_input(); }, Confirm::Ask);
}

void VeskSettings::on_btnFWupdatekKey_clicked() { emit firmware_update_requested(); }

void VeskSettings::_send(const QAbstractButton* button, const char* what, const std::function<void(Pimlo&)>& command,
                         Confirm confirm) {
    // The session is asked again on each press. A handle that is set but yields no Pimlo means the
    // device is in bootloader mode; an empty handle means no device is connected.
    const DeviceHandle& handle = _session->api();
    const std::shared_ptr<Pimlo> tester = handle.pimlo();
    if (!tester) {
        LOG_WARNING("{} not sent: {}", what, handle ? "the tester is in bootloader mode" : "no tester connected");
        CustomMessageBox(this, FormText::tr("无法发送"),
                         handle ? FormText::tr("设备处于Bootloader模式, 无法接收设置命令。请先完成固件更新。")
                                : FormText::tr("未连接Quarn测试仪, 请先连接设备。"));
        return;
    }
    // Calibration overwrites the tester's stored calibration values: asked for, never by a slip.
    if (confirm == Confirm::Ask &&
        !CustomMessageBox::question(this, FormText::tr("校准"),
                                    FormText::tr("确定要执行“%1”吗?\n测试仪将改写其保存的校准值。").arg(button->text()))) {
        // A refusal sends nothing and only records the cancellation in the status line.
        ui->labelCommandStatus->setText(FormText::tr("已取消“%1”").arg(button->text()));
        return;
    }
    // A std::exception from the write does not leave the slot: it is logged, the status line says
    // the command was not sent, and a message box shows the exception text.
    try {
        command(*tester);
        LOG_INFO("Sent {} to the tester", what);
        // The tester answers none of these commands, so "sent" is all that can truthfully be said.
        ui->labelCommandStatus->setText(FormText::tr("%1 已发送“%2”; 测试仪不回报是否接受")
                                            .arg(QTime::currentTime().toString("HH:mm:ss"), button->text()));
    } catch (const std::exception& e) {
        LOG_ERROR("Sending {} failed: {}", what, e.what());
        ui->labelCommandStatus->setText(FormText::tr("“%1”未能发送").arg(button->text()));
        CustomMessageBox(this, FormText::tr("发送失败"), FormText::tr("命令未能发送到设备: ") + QString::fromStdString(e.what()));
    }
}
