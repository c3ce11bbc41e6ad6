/*
 * Runs the update window, which has a version-check button and a firmware button. For a version
 * check, check_updates locks the button and start_version_check answers on its own thread. The
 * answer is then posted to the GUI thread, where one show_ slot presents it in a modal box and a
 * queued reset_check_button unlocks the button. The firmware button starts the automatic update or
 * the advanced dialog, and both reach the tester only through the DeviceSession given to the
 * constructor.
 */
#include "vesk_gui/updates/vesk_updates.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>

#include <iostream>

#include "firmware/update_server.h"
#include "logging/log.h"
#include "ui_updates.h"
#include "vesk_gui/core/device_session.h"
#include "vesk_gui/dialogs/advanced_firmware_dialog.h"
#include "vesk_gui/updates/auto_update_orchestrator.h"
#include "vesk_gui/updates/version_check.h"

VeskUpdates::VeskUpdates(DeviceSession& session, QWidget* parent)
    : FramelessDialog(parent), ui(new Ui::DialogUpdates), _session(session) {
    ui->setupUi(this);
    // label_3 shows the running version, and show_update_available later appends the server's
    // version.
    ui->label_3->setText(current_version);

    title_bar = new CustomTitleBar(this, tr("软件/固件更新"));
    title_bar->set_double_click_maximize_enabled(false);
    title_bar->set_min_button_enabled(false);
    title_bar->set_max_button_enabled(false);
    title_bar->set_full_btn_enabled(false);
    setTitleBar(title_bar);

    connect(ui->pushButton, &QPushButton::clicked, this, &VeskUpdates::handle_update_button);
    connect(ui->btnOk, &QPushButton::clicked, this, &VeskUpdates::close);
    connect(ui->btnFWupdatekKey, &QPushButton::clicked, this, &VeskUpdates::update_firmware);

    orchestrator = new AutoUpdateOrchestrator(this, ui->btnFWupdatekKey, session);
    // Status steps of the automatic update reach only the log, through _update_status.
    orchestrator->report_status = [this](const QString& text) { _update_status(text); };
}

// ui was created with new in the constructor, so it is deleted here.
VeskUpdates::~VeskUpdates() { delete ui; }

void VeskUpdates::handle_update_button() { check_updates(); }

void VeskUpdates::check_updates() {
    // A second click during a check does nothing, because only reset_check_button clears the flag.
    if (checking_updates) return;
    checking_updates = true;
    ui->pushButton->setText(tr("检查中..."));
    ui->pushButton->setEnabled(false);

    // The outcome travels through the application object, which outlives this window, and
    // reaches the window only if it still exists.
    QPointer<VeskUpdates> self(this);
    start_version_check(QUrl(QString::fromStdString(version_url())), version_check_timeout_ms,
                        version_check_deadline_ms, current_version.toStdString(),
                        [self](const VersionCheckOutcome& outcome) {
                            // This call runs on the worker thread and posts the handler to the
                            // application object's thread. The QPointer is therefore tested, and
                            // the window touched, only on the GUI thread. If the window is gone by
                            // then, nothing is shown and no button is reset.
                            QMetaObject::invokeMethod(
                                qApp,
                                [self, outcome] {
                                    if (!self) return;
                                    // The outcome box is modal: the button is reset from inside its
                                    // event loop, so it is usable again behind the box.
                                    QMetaObject::invokeMethod(self, &VeskUpdates::reset_check_button,
                                                              Qt::QueuedConnection);
                                    const QString text = QString::fromStdString(outcome.text);
                                    switch (outcome.kind) {
                                        case VersionCheckOutcome::Kind::Newer:
                                            self->show_update_available(text);
                                            break;
                                        case VersionCheckOutcome::Kind::NotNewer:
                                            self->show_no_update();
                                            break;
                                        case VersionCheckOutcome::Kind::Failed:
                                            self->show_update_error(text);
                                            break;
                                    }
                                },
                                Qt::QueuedConnection);
                        });
}

namespace {

// An outcome box that must not hide behind the main window.
void show_on_top(QMessageBox& box) {
    // Changing a widget's window flags hides it, so show() must follow. raise and activateWindow
    // then bring the box to the front before exec() makes it modal.
    box.setWindowFlags(box.windowFlags() | Qt::WindowStaysOnTopHint);
    box.show();
    box.raise();
    box.activateWindow();
}

}  // namespace

void VeskUpdates::show_update_available(const QString& new_version) {
    // Example: after a received "0.2.0" the label reads "v0.1.0 → v0.2.0".
    ui->label_3->setText(current_version + " → " + new_version);
    QMessageBox box(QMessageBox::Information, tr("发现新版本"), tr("检测到新版本: ") + new_version,
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setInformativeText(tr("当前版本: ") + current_version + tr("\n\n是否立即前往下载页面？"));
    box.setDefaultButton(QMessageBox::Yes);
    show_on_top(box);
    // Only Yes opens the page; No or closing the box leaves it closed.
    if (box.exec() == QMessageBox::Yes) open_download_page();
}

void VeskUpdates::show_no_update() {
    ui->label_2->setText(tr("上位机版本：已是最新版本"));
    QMessageBox box(QMessageBox::Information, tr("检查更新"), tr("当前已是最新版本"), QMessageBox::Ok, this);
    box.setInformativeText(tr("当前版本: ") + current_version);
    show_on_top(box);
    box.exec();
}

void VeskUpdates::show_update_error(const QString& description) {
    ui->label_2->setText(tr("上位机版本：检查更新失败"));
    QMessageBox::critical(this, tr("更新检查失败"), tr("检查更新时发生错误：") + description);
}

void VeskUpdates::reset_check_button() {
    checking_updates = false;
    ui->pushButton->setText(tr("检查更新"));
    ui->pushButton->setEnabled(true);
}

void VeskUpdates::open_download_page() {
    const QString address = QString::fromStdString(download_page_url());
    const QUrl page(address);
    // On success the only report is a line on standard output.
    if (QDesktopServices::openUrl(page)) {
        std::cout << (tr("已打开下载页面: ") + address).toStdString() << std::endl;
        return;
    }
    const QString description = tr("没有可用的浏览器");
    std::cout << (tr("打开下载页面失败: ") + description).toStdString() << std::endl;
    // When no browser opens the page, the address is shown in a box so the user can open it by
    // hand.
    QMessageBox box(QMessageBox::Information, tr("下载链接"), tr("请手动打开以下链接下载最新版本："),
                    QMessageBox::Ok, this);
    box.setInformativeText(address);
    box.exec();
}

void VeskUpdates::_update_status(const QString& text) {
    LOG_INFO("Firmware update status: {}", text.toStdString());
}

void VeskUpdates::update_firmware() {
    // The test uses ==, so only Shift alone opens the advanced dialog. Shift with Ctrl, or no
    // modifier, starts the automatic update.
    if (QGuiApplication::keyboardModifiers() == Qt::ShiftModifier)
        show_advanced_firmware_dialog();
    else
        orchestrator->start_auto_firmware_update();
}

void VeskUpdates::show_advanced_firmware_dialog() {
    try {
        // The Host callbacks capture this. The dialog runs modally inside this method, so the
        // window outlives every call made through them.
        AdvancedFirmwareDialog::Host host;
        host.current_handle = [this] { return _session.api(); };
        host.lend_for_flash = [this] { return _session.lend_for_flash(); };
        host.connect_normal = [this](const std::string& port, DeviceSession::ConnectDone done) {
            _session.connect_normal_stepwise(port, std::move(done));
        };
        host.connect_bootloader = [this](const std::string& port) { _session.connect_bootloader(port); };
        host.show_serial_devices_debug = [this] { orchestrator->show_serial_devices_debug(); };
        AdvancedFirmwareDialog dialog(this, std::move(host));
        dialog.exec();
    } catch (const std::exception& e) {
        LOG_ERROR("Error showing advanced firmware dialog: {}", e.what());
        QMessageBox::critical(this, tr("错误"), tr("无法打开高级固件界面: ") + QString::fromStdString(e.what()));
    }
}
