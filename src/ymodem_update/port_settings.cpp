/*
 * Lists the serial ports and opens the settings holder's port. connect_serial first checks each
 * stored index against its table and logs the looked-up settings. It then accepts only 8 data
 * bits, no parity, one stop bit and no flow control before opening `ser` with READ_TIMEOUT_S.
 */
#include "ymodem_update/port_settings.h"

#include "controller/virtual_ports.h"
#include "logging/log.h"

namespace ymodem_update {

namespace {

template <typename T>
bool in_table(int index, const std::vector<T>& table) {
    // Negative indices are rejected before the cast to size_t, which would otherwise turn them
    // into huge values that could still compare below size().
    return index >= 0 && static_cast<std::size_t>(index) < table.size();
}

}  // namespace

std::vector<std::string> get_serial() {
    std::vector<std::string> names;
    for (const auto& entry : enumerate_serial_ports()) names.push_back(entry.port);
    return names;
}

std::vector<std::string> get_serial_name() {
    std::vector<std::string> lines;
    for (const auto& entry : enumerate_serial_ports()) lines.push_back(entry.port + " " + entry.description);
    return lines;
}

bool SerialPort::connect_serial() {
    if (!in_table(bps, BAUD_RATES) || !in_table(byte_size, BYTE_SIZES) || !in_table(parity, PARITIES) ||
        !in_table(stop_bits, STOP_BITS)) {
        LOG_ERROR("Port settings out of range: bps {}, byte_size {}, parity {}, stop_bits {}", bps, byte_size, parity,
                  stop_bits);
        return false;
    }
    const int baud = BAUD_RATES[static_cast<std::size_t>(bps)];
    LOG_INFO("端口: {}, 波特率: {}, 数据位: {}, 校验位: {}, 停止位: {}, 流控: {}", port, baud,
             BYTE_SIZES[static_cast<std::size_t>(byte_size)], PARITIES[static_cast<std::size_t>(parity)],
             STOP_BITS[static_cast<std::size_t>(stop_bits)], flow_control ? "XON/XOFF" : "none");
    // Parity and stop bits are checked by index, where 0 is "none" and 1 stop bit; byte_size is
    // checked by its looked-up value, so the defaults (3, 0, 0, 0) pass.
    if (BYTE_SIZES[static_cast<std::size_t>(byte_size)] != 8 || parity != 0 || stop_bits != 0 || flow_control != 0) {
        LOG_ERROR("Only 8 data bits, no parity, 1 stop bit and no flow control are supported");
        return false;
    }
    // A failed open arrives as an exception and is logged and turned into false, so callers only
    // ever see the boolean.
    try {
        ser->open(port, baud, READ_TIMEOUT_S);
        return true;
    } catch (const std::exception& e) {
        LOG_ERROR("Cannot open {}: {}", port, e.what());
        return false;
    }
}

}  // namespace ymodem_update
