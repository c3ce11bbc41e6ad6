/*
 * Searches for the updated tester through a chain of timer callbacks on the GUI thread. Each
 * attempt lists normal ports on a worker thread, polls that listing, asks the candidates one after
 * another for their serial number and polls each answer; a match is opened through the probe. An
 * attempt without a match arms the next one or, after the last, looks for a single new bootloader
 * port. finished comes once per search, after stop, and the _search count keeps an opening from a
 * stopped search from reporting.
 */
#include "vesk_gui/updates/device_reconnector.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <memory>

#include <QPointer>

#include "logging/log.h"

DeviceReconnector::Probe DeviceReconnector::system_probe(int baudrate) {
    Probe probe;
    probe.normal_devices = find_all_devices;
    probe.bootloader_devices = find_bootloader_devices;
    probe.ask_serial = [baudrate](const std::string& port) -> SerialAnswer {
        // The probe object lives as long as the returned answer function holds it, so dropping the
        // function lets go of the port.
        auto question = std::make_shared<SerialNumberProbe>(port, baudrate);
        return [question] { return question->poll(); };
    };
    return probe;
}

DeviceReconnector::DeviceReconnector(Probe probe, const UpdateTiming& timing, QObject* parent)
    : QObject(parent), _probe(std::move(probe)), _timing(timing) {
    connect(&_timer, &QTimer::timeout, this, &DeviceReconnector::_try_reconnect_step);
    connect(&_answer_timer, &QTimer::timeout, this, &DeviceReconnector::_poll_answer);
    connect(&_listing_timer, &QTimer::timeout, this, &DeviceReconnector::_poll_listing);
}

void DeviceReconnector::start(TesterIdentity tester) {
    // Stopping first bumps the search count, so an opening from the previous search cannot report
    // into this one.
    stop();
    _tester = std::move(tester);
    reconnect_step = 0;
    _timer.setSingleShot(true);
    // The status shows whole seconds: an initial wait of 8500 ms reads as 8.
    _timer.start(_timing.initial_wait_ms);
    emit status(tr("等待设备完全重启 (%1秒)...").arg(_timing.initial_wait_ms / 1000));
}

void DeviceReconnector::stop() {
    ++_search;
    _opening = false;
    _timer.stop();
    _listing_timer.stop();
    _answer_timer.stop();
    _answer = nullptr;  // lets go of a port being asked
    _candidates.clear();
}

void DeviceReconnector::_try_reconnect_step() {
    ++reconnect_step;
    emit status(tr("正在尝试重新连接设备 (%1/%2)...").arg(reconnect_step).arg(_timing.max_reconnect_attempts));
    // Listing the ports takes long enough to stall the window: it runs on a thread of its own.
    _listing = std::async(std::launch::async, _probe.normal_devices);
    // This timer repeats until the listing is ready.
    _listing_timer.start(_timing.serial_poll_ms);
}

void DeviceReconnector::_poll_listing() {
    if (_listing.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
    _listing_timer.stop();
    _candidates.clear();
    try {
        // get rethrows an exception from the listing thread; the attempt then has no candidates
        // and fails.
        for (const auto& [port, description] : _listing.get())
            if (!_tester.other_ports.contains(port)) _candidates.push_back(port);
    } catch (const std::exception& e) {
        LOG_ERROR("Listing testers failed: {}", e.what());
        _candidates.clear();
    }
    _ask_next_candidate();
}

void DeviceReconnector::_ask_next_candidate() {
    if (_candidates.empty()) return _attempt_failed();
    const std::string port = _candidates.front();
    _candidates.erase(_candidates.begin());
    if (_tester.serial_number.empty()) {
        // Nothing to compare: only a lone candidate is taken, never one of several.
        if (_candidates.empty()) return _take_normal(port);
        LOG_WARNING("Several testers are candidates and the updated one has no serial number: none is taken");
        _candidates.clear();
        return _attempt_failed();
    }
    try {
        _answer = _probe.ask_serial(port);
    } catch (const std::exception& e) {
        LOG_INFO("Cannot ask {} for its serial number yet: {}", port, e.what());
        // A port that cannot be opened yet is skipped at once, within this same attempt.
        return _ask_next_candidate();
    }
    _asked_port = port;
    _answer_polls = 0;
    _answer_timer.start(_timing.serial_poll_ms);
}

void DeviceReconnector::_poll_answer() {
    std::optional<std::string> serial;
    try {
        serial = _answer();
    } catch (const std::exception& e) {
        LOG_WARNING("Serial number query on {} failed: {}", _asked_port, e.what());
    }
    // Gives up after serial_answer_ms: with a 100 ms poll and a 1000 ms limit, polls one to nine
    // return and the tenth ends the question unanswered.
    if (!serial && ++_answer_polls * _timing.serial_poll_ms < _timing.serial_answer_ms) return;
    _answer_timer.stop();
    _answer = nullptr;  // closes the port before it is opened again
    // An empty optional never equals the serial number, so only a real, matching answer opens the
    // port.
    if (serial == _tester.serial_number) return _take_normal(_asked_port);
    if (serial) {
        LOG_INFO("{} holds tester {}, not the updated tester {}: set apart", _asked_port, *serial, _tester.serial_number);
        emit status(tr("%1 上是另一台测试仪 (%2)，继续等待已更新的测试仪...")
                        .arg(QString::fromStdString(_asked_port), QString::fromStdString(*serial)));
        // The port stays excluded from the listings of later attempts until the next start.
        _tester.other_ports.insert(_asked_port);
    } else {
        LOG_INFO("{} did not tell its serial number", _asked_port);
    }
    _ask_next_candidate();
}

void DeviceReconnector::_attempt_failed() {
    if (reconnect_step < _timing.max_reconnect_attempts) {
        _timer.setSingleShot(true);
        _timer.start(_timing.attempt_interval_ms);
        return;
    }
    // Last attempt: a tester left in its bootloader shows up only as a new bootloader port.
    try {
        std::vector<std::string> appeared;
        for (const auto& [port, description] : _probe.bootloader_devices())
            if (!_tester.bootloader_ports.contains(port)) appeared.push_back(port);
        if (appeared.size() == 1) return _take_bootloader(appeared.front());
        if (appeared.size() > 1) LOG_WARNING("{} new bootloader ports: none is taken", appeared.size());
    } catch (const std::exception& e) {
        LOG_ERROR("Listing bootloader devices failed: {}", e.what());
    }
    // Stopped before emitting, so running() is false when the receivers handle finished.
    stop();
    emit finished(false);
}

void DeviceReconnector::_take_normal(const std::string& port) {
    _opening = true;
    // The search count and the QPointer make the callback do nothing once this search was stopped
    // or the reconnector destroyed.
    const int search = _search;
    const QPointer<DeviceReconnector> self(this);
    const auto opened = [self, search, port](const std::string& error) {
        if (self && self->_search == search) self->_on_opened(port, error);
    };
    try {
        _probe.open_normal(port, opened);
    } catch (const std::exception& e) {
        // A throw at once goes through the same callback as a later failure.
        opened(e.what());
    }
}

void DeviceReconnector::_take_bootloader(const std::string& port) {
    bool taken = true;
    try {
        _probe.open_bootloader(port);
        LOG_WARNING("Device {} is in bootloader mode - may need firmware recovery", port);
    } catch (const std::exception& e) {
        LOG_ERROR("Silent connect to {} in bootloader mode failed with exception: {}", port, e.what());
        taken = false;
    }
    stop();
    // An opened bootloader port counts as found.
    emit finished(taken);
}

void DeviceReconnector::_on_opened(const std::string& port, const std::string& error) {
    _opening = false;
    if (!error.empty()) {
        LOG_ERROR("Silent connect to {} in normal mode failed with exception: {}", port, error);
        // A failed opening moves on to this attempt's next candidate.
        return _ask_next_candidate();
    }
    LOG_INFO("Reconnected to {} in normal mode", port);
    stop();
    emit finished(true);
}
