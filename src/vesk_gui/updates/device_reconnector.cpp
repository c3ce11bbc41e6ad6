#include "vesk_gui/updates/device_reconnector.h"

#include <algorithm>
#include <exception>

#include "logging/log.h"

DeviceReconnector::Probe DeviceReconnector::system_probe() {
    Probe probe;
    probe.normal_devices = find_all_devices;
    probe.bootloader_devices = find_bootloader_devices;
    probe.system_ports = [] {
        std::vector<std::string> names;
        for (const auto& info : get_all_serial_devices_info()) names.push_back(std::get<0>(info));
        return names;
    };
    return probe;
}

DeviceReconnector::DeviceReconnector(Probe probe, const UpdateTiming& timing, QObject* parent)
    : QObject(parent), _probe(std::move(probe)), _timing(timing) {}

void DeviceReconnector::start() {
    stop();
    reconnect_step = 0;
    reconnect_timer = new QTimer(this);
    reconnect_timer->setSingleShot(true);
    connect(reconnect_timer, &QTimer::timeout, this, &DeviceReconnector::_initial_wait_complete);
    reconnect_timer->start(_timing.initial_wait_ms);
    emit status(tr("等待设备完全重启 (%1秒)...").arg(_timing.initial_wait_ms / 1000));
}

void DeviceReconnector::stop() {
    if (!reconnect_timer) return;
    reconnect_timer->stop();
    reconnect_timer->deleteLater();
    reconnect_timer = nullptr;
}

void DeviceReconnector::_initial_wait_complete() {
    if (!reconnect_timer) return;
    disconnect(reconnect_timer, &QTimer::timeout, this, &DeviceReconnector::_initial_wait_complete);
    connect(reconnect_timer, &QTimer::timeout, this, &DeviceReconnector::_try_reconnect_step);
    reconnect_timer->setSingleShot(false);
    reconnect_timer->start(_timing.attempt_interval_ms);
    _try_reconnect_step();
}

void DeviceReconnector::_try_reconnect_step() {
    if (!reconnect_timer) return;
    ++reconnect_step;
    if (reconnect_step > _timing.max_reconnect_attempts) {
        stop();
        bool found = false;
        try {
            found = _probe.fallback && _probe.fallback();
        } catch (const std::exception& e) {
            LOG_ERROR("Reconnect fallback failed: {}", e.what());
        }
        emit finished(found, found ? tr("设备重连成功！固件更新完成") : tr("设备重连超时，请手动连接设备"));
        return;
    }
    emit status(tr("正在尝试重新连接设备 (%1/%2)...").arg(reconnect_step).arg(_timing.max_reconnect_attempts));
    if (_smart_reconnect_device()) {
        stop();
        emit finished(true, tr("设备重连成功！固件更新完成"));
    }
}

bool DeviceReconnector::_smart_reconnect_device() {
    try {
        const auto normal = _probe.normal_devices();
        const auto bootloader = _probe.bootloader_devices();
        if (normal.empty() && bootloader.empty()) return false;
        for (const auto& [port, description] : normal)
            if (_silent_connect_to_device(port, "normal")) return true;
        for (const auto& [port, description] : bootloader) {
            if (_silent_connect_to_device(port, "bootloader")) {
                LOG_WARNING("Device {} is in bootloader mode - may need firmware recovery", port);
                return true;
            }
        }
    } catch (const std::exception& e) {
        LOG_ERROR("Smart reconnect failed: {}", e.what());
    }
    return false;
}

bool DeviceReconnector::_silent_connect_to_device(const std::string& port, const std::string& mode) {
    try {
        const auto ports = _probe.system_ports();
        if (std::find(ports.begin(), ports.end(), port) == ports.end()) return false;
        // The restarted tester's port may still be held by the driver for a moment.
        _timing.clock.sleep(_timing.port_release_wait_s);
        _probe.open(port);
        LOG_INFO("Reconnected to {} in {} mode", port, mode);
        return true;
    } catch (const std::exception& e) {
        LOG_ERROR("Silent connect to {} in {} mode failed with exception: {}", port, mode, e.what());
        return false;
    }
}

