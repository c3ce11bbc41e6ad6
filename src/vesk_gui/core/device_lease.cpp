/*
 * The constructor stops acquisition, announces the flash, borrows the controller's flash lease and
 * starts identifying the tester on a thread of its own. The destructor decides from the port
 * whether to resume or disconnect. port() prefers the lease and falls back to the bootloader's
 * serial port, and codec() comes only from the lease.
 */
#include "vesk_gui/core/device_lease.h"

#include "logging/log.h"
#include "vesk_gui/core/device_session.h"

DeviceLease::DeviceLease(DeviceSession& session) : _session(&session), _handle(session.api()), _port(session.port()) {
    session.stop_acquisition();
    emit session.flash_started();
    if (const auto controller = _handle.pimlo()) _controller_lease = controller->lend_for_flash();
    _tester = std::async(std::launch::async, TesterIdentity::of, _port, session.serial_number()).share();
}

DeviceLease::~DeviceLease() {
    const auto port = this->port();
    // Worked out before the lease is released, since port() reads through the lease.
    const bool in_place = port && port->is_open() && port->port() == _port;
    _controller_lease.reset();
    // The session is gone, or it now holds another controller or bootloader, so there is nothing
    // to give back.
    if (!_session || _session->api().pimlo() != _handle.pimlo() || _session->api().bootloader() != _handle.bootloader())
        return;
    try {
        if (!in_place) {
            LOG_INFO("The tester left {} during the flash: disconnected", _port);
            _session->disconnect_tester();
        } else if (_handle.pimlo()) {
            LOG_INFO("Measurement resumes on {} after the flash", _port);
            _session->resume_after_flash();
        }
    } catch (const std::exception& e) {
        LOG_ERROR("Giving the tester back after the flash failed: {}", e.what());
    }
}

std::shared_ptr<SerialPort> DeviceLease::port() const {
    if (_controller_lease) return _controller_lease->port();
    if (const auto bootloader = _handle.bootloader()) return bootloader->serial_port;
    return nullptr;
}

std::shared_ptr<QuarnProtocol> DeviceLease::codec() const {
    return _controller_lease ? _controller_lease->codec() : nullptr;
}
