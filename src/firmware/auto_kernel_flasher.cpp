/*
 * Kernel variant of the flasher: the constructor points the downloader at the kernel image, and
 * the override replaces the base's retrying bootloader entry. The override takes this tester's
 * bootloader port if one is already there. Otherwise it sends the RX command up to three times,
 * re-opening the port before each resend, then once more after clearing both buffers, and then
 * waits for a new bootloader port to appear.
 */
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
    _note_bootloader_ports();
    if (const auto port = _own_existing_bootloader()) return _connect_to_existing_bootloader(*port);
    // Several new bootloader ports: none is guessed and no command is sent.
    if (_ambiguous_bootloader) return false;

    // Without a codec the held bootloader port was taken above.
    const auto codec = quarn_protocol;
    _update_status(EventCode::SendingKernelCommand);
    bool sent = false;
    for (int attempt = 1; attempt <= 3 && !sent; ++attempt) {
        try {
            if (attempt > 1) {
                _update_status({EventCode::RetryKernelCommand, {attempt}});
                _reopen_port();
            }
            codec->enter_bootloader_rx_cmd();
            _sleep(0.5);
            sent = true;
        } catch (const std::exception& e) {
            LOG_ERROR("Sending the kernel bootloader command failed: {}", e.what());
        }
    }
    // A send that did not throw counts as sent; the wait decides whether the tester left.
    if (sent) return _wait_for_new_bootloader_device(true);

    _update_status(EventCode::CommandFailedRepairing);
    if (_port_open()) {
        try {
            serial_port->reset_input_buffer();
            serial_port->reset_output_buffer();
            codec->enter_bootloader_rx_cmd();
            _sleep(0.3);
            sent = true;
        } catch (const std::exception& e) {
            LOG_ERROR("Last kernel bootloader command failed: {}", e.what());
        }
    }
    if (sent) return _wait_for_new_bootloader_device(true);
    _update_status(EventCode::CommandFailedDetecting);
    // Still waits with no command sent, in case an earlier send took effect late.
    return _wait_for_new_bootloader_device(false);
}

void AutoKernelFlasher::_reopen_port() {
    if (!_port_open()) return;
    const std::string port = serial_port->port();
    const int baudrate = serial_port->baudrate();
    serial_port->close();
    _sleep(0.5);
    // Re-opened with the name, baud rate and timeouts read before closing.
    serial_port->open(port, baudrate, serial_port->timeout(), serial_port->write_timeout());
    _sleep(0.2);
    serial_port->reset_input_buffer();
    serial_port->reset_output_buffer();
    _sleep(0.2);
}

bool AutoKernelFlasher::_connect_to_existing_bootloader(const std::string& port) {
    if (_safe_serial_connect(port, BOOTLOADER_BAUDRATE, EventCode::DeviceExistingBootloader)) return true;
    _update_status(EventCode::ExistingBootloaderFailed);
    return false;
}

bool AutoKernelFlasher::_wait_for_new_bootloader_device(bool command_sent) {
    _update_status(EventCode::WaitingForBootloader);
    const auto port = _detect_bootloader_port();
    if (!port) {
        // An ambiguous result has already posted its own text.
        if (!_ambiguous_bootloader) _update_status(command_sent ? EventCode::BootloaderTimeout : EventCode::CommandFailedNoBootloader);
        return false;
    }
    return _switch_to_new_bootloader(*port);
}
