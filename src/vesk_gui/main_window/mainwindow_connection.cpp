// Connecting to the tester, disconnecting, and following the worker when the tester is lost or
// comes back.

#include <algorithm>

#include "controller/discovery.h"
#include "logging/log.h"
#include "ui_mainwindow.h"
#include "vesk_custom/custom_message_box.h"
#include "vesk_gui/core/app_paths.h"
#include "vesk_gui/dialogs/device_selection_dialog.h"
#include "vesk_gui/core/setting.h"
#include "vesk_gui/main_window/vesk_mainwindow.h"
#include "vesk_gui/shell/device_event_text.h"
#include "vesk_gui/shell/window_helpers.h"

void VeskMainwindow::on_btnConnect_clicked() {
    if (api()) {
        _disconnect();
    } else {
        _connect();
    }
}

void VeskMainwindow::_connect() {
    try {
        using Device = DeviceSelectionDialog::Device;
        const std::vector<Device> normal = find_all_devices();
        const std::vector<Device> bootloader = find_bootloader_devices();
        std::vector<Device> listed;
        for (const auto& [port, description] : normal)
            listed.emplace_back(port, tr("%1 (正常模式)").arg(QString::fromStdString(description)).toStdString());
        for (const auto& [port, description] : bootloader)
            listed.emplace_back(port, tr("%1 (Bootloader模式)").arg(QString::fromStdString(description)).toStdString());
        const auto is_bootloader_port = [&bootloader](const std::string& port) {
            return std::any_of(bootloader.begin(), bootloader.end(), [&](const Device& d) { return d.first == port; });
        };

        std::optional<std::string> port;
        bool bootloader_mode = false;
        if (listed.empty()) {
            if (!setting.comport.empty()) port = setting.comport;
        } else if (listed.size() == 1) {
            port = listed.front().first;
            bootloader_mode = is_bootloader_port(*port);
            LOG_INFO("自动连接到设备: {} - {}", *port, listed.front().second);
            if (bootloader_mode &&
                !CustomMessageBox::question(this, tr("检测到Bootloader设备"),
                                            tr("检测到设备处于Bootloader模式：%1\n\n这通常意味着设备需要进行固件升级。\n"
                                               "是否要连接此设备进行固件更新？")
                                                .arg(QString::fromStdString(*port)))) {
                LOG_INFO("用户取消连接Bootloader设备");
                return;
            }
        } else {
            DeviceSelectionDialog dialog(this, listed);
            if (dialog.exec() != QDialog::Accepted || !dialog.get_selected_device()) {
                LOG_INFO("用户取消设备选择");
                return;
            }
            port = dialog.get_selected_device();
            bootloader_mode = is_bootloader_port(*port);
            LOG_INFO("用户选择设备: {} ({})", *port, bootloader_mode ? "Bootloader模式" : "正常模式");
        }

        if (bootloader_mode) {
            _connect_bootloader(*port);
        } else {
            _session->connect_normal(port);
            on_btnGraphClear_clicked(true);
        }
    } catch (const std::exception& e) {
        CustomMessageBox(this, tr("未找到Quarn"), error_text(e));
    }
}

void VeskMainwindow::_connect_bootloader(const std::string& port) {
    _session->connect_bootloader(port);
    CustomMessageBox(this, tr("Bootloader设备已连接"),
                     tr("设备已连接（Bootloader模式）：%1\n\n现在可以进行固件更新操作。\n请点击菜单中的'固件更新'选项。")
                         .arg(QString::fromStdString(port)));
}

void VeskMainwindow::_disconnect() {
    try {
        stopMyTimer();
        _session->disconnect_tester();
    } catch (const std::exception& e) {
        LOG_WARNING("断开连接时出现异常: {}", e.what());
    }
}

void VeskMainwindow::open_state_ui() {
    _show_connection(tr("已连接"), setting.get_color("general_green"));
    _i_set = setting.last_iset;
}

void VeskMainwindow::close_state_ui() {
    _show_connection(tr("未连接"), std::nullopt);
    // Nothing is measured any more: no card, readout or rate keeps a value as if it were live.
    _clear_cards();
    _session->fps_counter().clear();
    ui->labelFps->setText(QStringLiteral("—"));
}

void VeskMainwindow::handle_connection_change(DeviceSession::State state) {
    switch (state) {
    case DeviceSession::State::Connected:
        // A connection the user made, or the worker found the tester again and polls it.
        _show_port_in_caption();
        open_state_ui();
        _start_window_timers();
        update_state();
        return;
    case DeviceSession::State::Bootloader:
        _stop_window_timers();
        _clear_cards();
        ui->labelFps->setText(QStringLiteral("—"));
        _show_port_in_caption();
        _show_connection(tr("Bootloader模式"), setting.get_color("general_green"));
        ui->frameOutputSetting->setEnabled(true);
        LOG_INFO("Bootloader device connected successfully, UI enabled");
        return;
    case DeviceSession::State::Disconnected:
        _stop_window_timers();
        close_state_ui();
        title_bar->set_name(tr("Quarn  无线充电测试仪上位机") + " " + VERSION);
        return;
    case DeviceSession::State::Lost:
        // The tester is gone: stop refreshing, clear the cards and the rate, and say so, instead of
        // showing the last values as if they were still live. The chart keeps what was measured.
        _stop_window_timers();
        close_state_ui();
        // The lost tester's port is no longer this window's.
        title_bar->set_name(_caption());
        // The stream the rate measured fell to nothing, as when frames stay away.
        _show_rate(0.0);
        draw_graph();
        _show_connection(tr("连接已断开"), setting.get_color("general_red"));
        return;
    }
}

QString VeskMainwindow::_caption() const { return tr(" Quarn 无线充电测试仪 上位机") + " " + VERSION; }

void VeskMainwindow::_show_port_in_caption() {
    // With several testers on the bench, the caption says which one this window reads; after the
    // worker took another tester it names the new port.
    title_bar->set_name(_caption() + " - " + QString::fromStdString(_session->port()));
}
