#include "firmware/auto_kernel_flasher.h"

#include <fmt/format.h>

#include "firmware/update_server.h"
#include "logging/log.h"

AutoKernelFlasher::AutoKernelFlasher(std::shared_ptr<SerialPort> serial_port,
                                     std::shared_ptr<QuarnProtocol> quarn_protocol, WaitClock clock)
    : AutoFirmwareFlasher(std::move(serial_port), std::move(quarn_protocol), std::move(clock)) {
    downloader.firmware_url = kernel_image_url();
}

bool AutoKernelFlasher::_enter_bootloader(int /*max_retries*/) {
    if (_stop_requested()) return false;
    _update_status("检查是否已存在Bootloader设备...");
    try {
        const auto devices = find_bootloader_devices();
        if (!devices.empty()) return _connect_to_existing_bootloader(devices);
    } catch (const std::exception& e) {
        LOG_ERROR("Listing bootloader devices failed: {}", e.what());
    }

    const auto codec = quarn_protocol;
    if (!codec) {
        _update_status("设备已在Bootloader模式，跳过命令发送...");
        return _wait_for_new_bootloader_device(false);
    }
    _update_status("发送进入Bootloader命令（内核模式）...");
    bool sent = false;
    for (int attempt = 1; attempt <= 3 && !sent; ++attempt) {
        try {
            if (attempt > 1) {
                _update_status(fmt::format("重试发送内核Bootloader命令 (第{}次)...", attempt));
                _reopen_attached_port();
            }
            codec->enter_bootloader_rx_cmd();
            _sleep(0.5);
            sent = true;
        } catch (const std::exception& e) {
            LOG_ERROR("Sending the kernel bootloader command failed: {}", e.what());
        }
    }
    if (sent) return _wait_for_new_bootloader_device(true);

    _update_status("命令发送失败，尝试修复串口连接...");
    if (const auto attached = codec->_ser; attached && attached->is_open()) {
        try {
            attached->reset_input_buffer();
            attached->reset_output_buffer();
            codec->enter_bootloader_rx_cmd();
            _sleep(0.3);
            sent = true;
        } catch (const std::exception& e) {
            LOG_ERROR("Last kernel bootloader command failed: {}", e.what());
        }
    }
    if (sent) return _wait_for_new_bootloader_device(true);
    _update_status("命令发送失败，但继续检测Bootloader设备...");
    return _wait_for_new_bootloader_device(false);
}

void AutoKernelFlasher::_reopen_attached_port() {
    const auto attached = quarn_protocol->_ser;
    if (!attached || !attached->is_open()) return;
    const std::string port = attached->port();
    const int baudrate = attached->baudrate();
    attached->close();
    _sleep(0.5);
    attached->open(port, baudrate, attached->timeout(), attached->write_timeout());
    _sleep(0.2);
    attached->reset_input_buffer();
    attached->reset_output_buffer();
    _sleep(0.2);
}

bool AutoKernelFlasher::_connect_to_existing_bootloader(const std::vector<DeviceEntry>& existing_bootloader_devices) {
    const auto port = _choose_bootloader_device(existing_bootloader_devices);
    if (!port) return false;
    if (_safe_serial_connect(*port, BOOTLOADER_BAUDRATE, "现有Bootloader设备")) return true;
    _update_status("连接现有Bootloader设备失败");
    return false;
}

bool AutoKernelFlasher::_wait_for_new_bootloader_device(bool command_sent) {
    _update_status("等待设备进入Bootloader模式...");
    const auto port = _detect_bootloader_port();
    if (!port) {
        _update_status(command_sent ? "超时: 未检测到Bootloader设备" : "命令发送失败且未检测到Bootloader设备");
        return false;
    }
    return _switch_to_new_bootloader(*port);
}
