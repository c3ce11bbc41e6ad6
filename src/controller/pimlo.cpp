#include "controller/pimlo.h"

#include <fmt/format.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "controller/discovery.h"
#include "logging/log.h"

namespace {

constexpr const char* CRLF = "\r\n";

const char* py_bool(bool value) { return value ? "True" : "False"; }

// Writes one frame when the port is open; a closed or missing port drops it silently.
void send_frame(SerialPort* port, const Bytes& frame) {
    if (!port || !port->is_open()) return;
    port->write(frame);
    LOG_DEBUG("Sent Quarn data: {}", to_hex(frame));
}

std::string strip(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n\v\f");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n\v\f");
    return text.substr(first, last - first + 1);
}

double to_number(const std::string& text) {
    const std::string trimmed = strip(text);
    if (!trimmed.empty()) {
        errno = 0;
        char* end = nullptr;
        const double value = std::strtod(trimmed.c_str(), &end);
        if (end == trimmed.c_str() + trimmed.size()) return value;
    }
    throw std::runtime_error(fmt::format("could not convert string to float: '{}'", text));
}

// A reading above `limit` gives the last accepted value. A single implausibly low reading (below
// 0.01, or exactly 2.0 where `mask_two`) is masked by the previous one and becomes the value the
// next reading is compared with.
double filtered_reading(double value, double limit, bool mask_two, double& last) {
    if (value > limit) return last;
    if (value < 0.01 || (mask_two && value == 2.0)) {
        const double previous = last;
        last = value;
        return previous;
    }
    last = value;
    return value;
}

}  // namespace

Pimlo::Pimlo(std::optional<std::string> port, int baudrate, bool use_quarn_protocol)
    : _use_quarn_protocol(use_quarn_protocol) {
    const std::string name = port && !port->empty() ? *port : _find_port_name();
    _ser = std::make_shared<SerialPort>(name, baudrate);
    _reader = std::make_unique<SerialReader>(_ser);  // a failure here closes the port with _ser
    if (use_quarn_protocol) {
        _codec = std::make_shared<QuarnProtocol>();
        // The callback holds the port, not the controller: a flasher may keep the codec longer.
        std::weak_ptr<SerialPort> weak_port = _ser;
        _codec->set_send_data_callback(
            [weak_port](const Bytes& frame) { send_frame(weak_port.lock().get(), frame); });
        // Attached once, here: the codec and the controller always share one port object, which a
        // flash re-opens on the bootloader's port.
        _codec->_ser = _ser;
    }
}

std::unique_ptr<Pimlo::FlashLease> Pimlo::lend_for_flash() { return std::make_unique<FlashLease>(shared_from_this()); }

Pimlo::FlashLease::FlashLease(std::shared_ptr<Pimlo> controller)
    : _controller(std::move(controller)), _port_name(_controller->_ser->port()), _async_mode(_controller->_async_mode) {
    _controller->request_message(0);
    _controller->_async_mode = false;
    _controller->_firmware_update_blocked = true;
    try {
        if (_controller->_ser->is_open()) _controller->_ser->reset_input_buffer();
    } catch (const std::exception& e) {
        LOG_WARNING("Discarding the input before a flash failed: {}", e.what());
    }
    LOG_INFO("Controller on {} lent for a firmware flash", _port_name);
}

Pimlo::FlashLease::~FlashLease() {
    _controller->_firmware_update_blocked = false;
    _controller->_async_mode = _async_mode;
    LOG_INFO("Controller on {} given back after a firmware flash", _port_name);
}

void Pimlo::close() {
    _ser->close();
    LOG_INFO("Quarn  closed");
}

int Pimlo::read() {
    int result = 0;
    std::optional<SerialDeviceGone> lost;
    try {
        result = _reader->read();
    } catch (const SerialDeviceGone& e) {
        lost = e;
    } catch (const std::exception& e) {
        LOG_WARNING("Failed to read from serial: {}", e.what());
        return 0;
    }
    // Chunks read before an unplug are still decoded: they are the tester's last samples.
    if (_use_quarn_protocol && _codec) {
        // The chunks were all taken by this read: their frames share its time.
        const ReadTime read_at = ReadTime::now();
        const auto now = read_at.monotonic;
        if (result != 0 || lost) {
            while (auto chunk = _reader->binary_queue.try_pop()) {
                if (chunk->empty()) continue;
                _codec->process_received_data(*chunk, read_at);
                _last_bytes_at = now;
            }
        }
        // A frame that ended the bytes read is held for the byte after it; none within a streaming
        // period (the tester paused or stopped), or none ever (the tester is gone): it stands.
        if (lost || now - _last_bytes_at >= _frame_hold) _codec->release_held_frame();
    }
    if (lost) {
        if (!_device_lost_logged) {
            LOG_ERROR("Tester connection lost: {}", lost->what());
            _device_lost_logged = true;
        }
        throw *lost;
    }
    return result;
}

std::pair<double, double> Pimlo::_apply_fallbacks(double volts, double amperes) {
    if (volts > MAX_PLAUSIBLE_VOLTAGE) volts = _last_readout_v;
    if (amperes > MAX_PLAUSIBLE_CURRENT) amperes = _last_readout_i;
    _last_readout_v = volts;
    _last_readout_i = amperes;
    return {volts, amperes};
}

std::optional<FrameReading> Pimlo::parse_message() {
    if (_firmware_update_blocked) return std::nullopt;
    if (!_use_quarn_protocol || !_codec) return _parse_raw_chunk();

    const long long n = ++_parse_call_count;
    QuarnProtocol& codec = *_codec;
    const bool has_data = codec._data_update_logged;
    if (!_accessing_logged) {
        LOG_INFO("Accessing Quarn protocol data: vout_raw={}, isence_raw={}", codec.vout_data, codec.isence_data);
        LOG_INFO("Quarn protocol flags: _data_update_logged={}", py_bool(has_data));
        _accessing_logged = true;
    }
    const auto frame = codec.take_measurement();
    if (!frame) {
        if (!has_data && n % 100 == 1)
            LOG_INFO("Waiting for Quarn protocol data... call #{}, has_data_flag={}", n, py_bool(has_data));
        return std::nullopt;
    }
    if (n % 1000 == 1) LOG_INFO("Quarn protocol data access #{}: vout_raw={}, isence_raw={}", n, frame->vout, frame->isence);
    if (!_stream_established_logged) {
        LOG_INFO("Data stream established, current values: vout={}, isence={}", frame->vout, frame->isence);
        _stream_established_logged = true;
    }

    const auto [volts, amperes] = _apply_fallbacks(frame->vout / 1000.0, frame->isence / 1000.0);
    if (!_first_return_logged) {
        LOG_INFO("First parse_message return: V={:.3f}V, I={:.3f}A", volts, amperes);
        _first_return_logged = true;
    }
    if (n % 100 == 1) LOG_INFO("parse_message returning data #{}: V={:.3f}V, I={:.3f}A", n, volts, amperes);
    // The frame's mode word is 0 while the tester's output is off.
    return FrameReading{volts, amperes, frame->mode != 0 ? 1 : 0, frame->seq, frame->missed_before, frame->read_at_s};
}

// Without the codec each chunk is taken as one record: Vrect, Vout and Isense as little-endian
// words at offsets 7, 9 and 11. Vout is reported, as in protocol mode.
std::optional<FrameReading> Pimlo::_parse_raw_chunk() {
    const auto chunk = _reader->binary_queue.try_pop();
    if (!chunk || chunk->size() < 13) return std::nullopt;
    auto word = [&](std::size_t offset) {
        return static_cast<unsigned char>((*chunk)[offset]) | (static_cast<unsigned char>((*chunk)[offset + 1]) << 8);
    };
    const auto [volts, amperes] = _apply_fallbacks(word(9) / 1000.0, word(11) / 1000.0);
    // A chunk is read by the poll that hands it out.
    return FrameReading{volts, amperes, 1, -1, 0, ReadTime::now().monotonic_s()};
}

void Pimlo::_write_text(const std::string& text) {
    // A lent port may be the bootloader's by now: a text command would land in its transfer.
    if (_firmware_update_blocked) throw std::runtime_error("The tester is lent to a firmware flash");
    _ser->write(text);
}

void Pimlo::set_voltage(double volts) { _write_text(fmt::format("VOLT {:.2f}{}", volts, CRLF)); }
void Pimlo::set_current(double amperes) { _write_text(fmt::format("CURR {:.2f}{}", amperes, CRLF)); }
void Pimlo::set_output(bool on) { _write_text(fmt::format("OUTP {}{}", on ? "ON" : "OFF", CRLF)); }
void Pimlo::set_max_power(double watts) { _write_text(fmt::format("setpower {:.0f}{}", watts, CRLF)); }
void Pimlo::set_short_protect(bool on) { _write_text(fmt::format("setSFB {}{}", on ? 1 : 0, CRLF)); }
void Pimlo::set_key_lock(bool on) { _write_text(fmt::format("lockkey {}{}", on ? 1 : 0, CRLF)); }
void Pimlo::calibrate_output() { _write_text(fmt::format("calibus 1{}", CRLF)); }
void Pimlo::calibrate_input() { _write_text(fmt::format("calibus 2{}", CRLF)); }

void Pimlo::request_message(long long interval_ms) {
    if (interval_ms < 0 || interval_ms > 65535)
        throw std::range_error(fmt::format("Interval must be between 0 and 65535 ms, got {}", interval_ms));
    if (!_ser || !_ser->is_open()) return;
    if (interval_ms > 0) _frame_hold = std::chrono::milliseconds(interval_ms);
    try {
        _ser->write(fmt::format("getmsg {}{}", interval_ms, CRLF));
    } catch (const std::exception& e) {
        LOG_WARNING("Failed to write request_message: {}", e.what());
    }
}

double Pimlo::_query_number(const std::string& query) {
    _write_text(query);
    return to_number(_read_until_ok());
}

double Pimlo::get_set_voltage() {
    ask_set_point(SetPoint::Voltage);
    return to_number(_read_until_ok());
}

double Pimlo::get_set_current() {
    ask_set_point(SetPoint::Current);
    return to_number(_read_until_ok());
}

void Pimlo::ask_set_point(SetPoint which) {
    _write_text(fmt::format("get {}{}", which == SetPoint::Voltage ? "vset" : "iset", CRLF));
}

double Pimlo::answered_set_point() { return to_number(_read_until_ok(0)); }

double Pimlo::get_output_voltage() {
    _reader->clear();
    return filtered_reading(_query_number("MEAS:VOLT?"), MAX_PLAUSIBLE_VOLTAGE, true, _last_readout_v);
}

double Pimlo::get_output_current() {
    _reader->clear();
    return filtered_reading(_query_number("MEAS:CURR?"), MAX_PLAUSIBLE_CURRENT, false, _last_readout_i);
}

double Pimlo::get_output_power() {
    _reader->clear();
    return to_number(_read_until_ok());
}

std::string Pimlo::_read_until_ok(double timeout) {
    std::optional<Bytes> line;
    if (_async_mode) {
        line = _reader->ascii_queue.pop(timeout);
        if (!line) throw ResponseTimeout();
    } else {
        const auto start = std::chrono::steady_clock::now();
        while (!(line = _reader->ascii_queue.try_pop())) {
            read();  // frames keep reaching the codec while we wait
            if (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() > timeout)
                throw ResponseTimeout();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    return strip(*line);
}

void Pimlo::quarn_start_protocol() {
    if (_codec) _codec->start_protocol_cmd();
}
void Pimlo::quarn_enter_bootloader() {
    if (_codec) _codec->enter_bootloader_cmd();
}
void Pimlo::quarn_check_sn() {
    if (_codec) _codec->check_sn_cmd();
}
void Pimlo::quarn_check_version() {
    if (_codec) _codec->check_version_cmd();
}
void Pimlo::quarn_factory_reset() {
    if (_codec) _codec->factory_reset_cmd();
}

std::optional<QuarnDefaultData> Pimlo::quarn_get_data() const {
    if (!_codec) return std::nullopt;
    return _codec->get_default_data();
}
std::optional<QuarnVersionData> Pimlo::quarn_get_version_info() const {
    if (!_codec) return std::nullopt;
    return _codec->get_version_data();
}
std::optional<QuarnSNData> Pimlo::quarn_get_sn_info() const {
    if (!_codec) return std::nullopt;
    return _codec->get_sn_data();
}

void Pimlo::quarn_set_output_callback(QuarnProtocol::OutputCallback callback) {
    if (_codec) _codec->set_output_callback(std::move(callback));
}
void Pimlo::quarn_set_packet_callback(QuarnProtocol::PacketCallback callback) {
    if (_codec) _codec->set_packet_callback(std::move(callback));
}
void Pimlo::quarn_set_updating(bool updating) {
    if (_codec) _codec->set_updating(updating);
}
