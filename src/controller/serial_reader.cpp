#include "controller/serial_reader.h"

#include <chrono>

#include "logging/log.h"

namespace {
// A tester that is already streaming never leaves the port empty for long; draining stops after
// this long so that construction cannot spin on a fast stream.
constexpr auto STALE_DRAIN_LIMIT = std::chrono::milliseconds(200);
}  // namespace

SerialReader::SerialReader(std::shared_ptr<SerialPort> port) : _ser(std::move(port)) {
    const auto until = std::chrono::steady_clock::now() + STALE_DRAIN_LIMIT;
    for (std::size_t waiting = _ser->in_waiting(); waiting > 0 && std::chrono::steady_clock::now() < until;
         waiting = _ser->in_waiting())
        (void)_ser->read(waiting);
}

int SerialReader::read() {
    ++_serial_read_count;
    int result = 0;
    if (!_ser || !_ser->is_open()) return 0;

    std::size_t waiting = 0;
    try {
        waiting = _ser->in_waiting();
    } catch (const SerialDeviceGone&) {
        throw;
    } catch (const std::exception& e) {
        if (_serial_read_count % 1000 == 1)
            LOG_WARNING("Serial port error during read #{}: {}", _serial_read_count, e.what());
        return 0;
    }
    if (_serial_read_count % 10000 == 1)
        LOG_INFO("SerialReader.read() call #{}: in_waiting={}", _serial_read_count, waiting);

    try {
        while (waiting > 0) {
            Bytes chunk = _ser->read(waiting);
            if (!chunk.empty()) {
                binary_queue.push(std::move(chunk));
                result |= CHUNK_QUEUED;
            }
            waiting = _ser->in_waiting();
        }
    } catch (const SerialDeviceGone&) {
        // The chunks queued before the unplug stay queued for the caller.
        throw;
    } catch (const std::exception& e) {
        if (_serial_read_count % 1000 == 1)
            LOG_WARNING("Serial port read error #{}: {}", _serial_read_count, e.what());
    }
    return result;
}

void SerialReader::close() {
    if (_ser) _ser->close();
}
