/*
 * Builds YMODEM frames and drives a sender over a SerialPort for the tests. crc16 feeds block, and
 * header, closing_block and data_blocks all go through block. The wait and read helpers bound each
 * port read by a single deadline. send_image chains them in the host's order, and any answer that
 * is missing stops the transfer with false.
 */
#include "mini_ymodem.h"

#include <chrono>

namespace mini_ymodem {

// Bitwise CRC-16 with polynomial 0x1021 and start value 0, most significant bit first, with no
// final XOR. Each byte is XORed into the high byte and then shifted out over eight steps.
std::uint16_t crc16(const std::string& data) {
    std::uint16_t crc = 0;
    for (const char c : data) {
        crc ^= static_cast<std::uint16_t>(static_cast<std::uint8_t>(c) << 8);
        for (int i = 0; i < 8; ++i) crc = (crc & 0x8000) ? static_cast<std::uint16_t>((crc << 1) ^ 0x1021) : static_cast<std::uint16_t>(crc << 1);
    }
    return crc;
}

std::string block(char type, std::uint8_t number, std::uint8_t second, std::string data, char fill) {
    // resize both pads and truncates the data, so a block is always 3 + 128 + 2 = 133 bytes (SOH)
    // or 3 + 1024 + 2 = 1029 bytes. The CRC covers only the data field.
    data.resize(type == SOH ? 128 : 1024, fill);
    const std::uint16_t crc = crc16(data);
    return std::string{type, static_cast<char>(number), static_cast<char>(second)} + data +
           std::string{static_cast<char>(crc >> 8), static_cast<char>(crc & 0xFF)};
}

std::string header(const std::string& name, std::size_t size, std::uint8_t second) {
    // The name, a NUL, the size in decimal and a NUL, zero-filled. For example "fw.bin" with 1500
    // gives "fw.bin\0" followed by "1500\0".
    return block(SOH, 0, second, name + '\0' + std::to_string(size) + '\0', '\0');
}

// A header with empty data, all zeros after the block number, ends the batch.
std::string closing_block() { return block(SOH, 0, 0, "", '\0'); }

std::vector<std::string> data_blocks(const std::string& image) {
    std::vector<std::string> out;
    // Blocks are numbered from 1, and the number wraps through the uint8_t cast. A 3000-byte image
    // gives 3 blocks, the last holding 952 bytes padded with 0x1A.
    for (std::size_t pos = 0, n = 1; pos < image.size(); pos += 1024, ++n) {
        const auto number = static_cast<std::uint8_t>(n);
        out.push_back(block(STX, number, static_cast<std::uint8_t>(0xFF - number), image.substr(pos, 1024)));
    }
    return out;
}

bool wait_for(SerialPort& port, char byte, double timeout_s) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
    while (std::chrono::steady_clock::now() < end) {
        // The port timeout is reset to the time left on each pass, so the whole wait never runs
        // past timeout_s.
        port.set_timeout(std::chrono::duration<double>(end - std::chrono::steady_clock::now()).count());
        const Bytes got = port.read(1);
        if (got.size() == 1 && got[0] == byte) return true;
    }
    return false;
}

std::string read_n(SerialPort& port, std::size_t n, double timeout_s) {
    std::string out;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
    while (out.size() < n && std::chrono::steady_clock::now() < end) {
        port.set_timeout(std::chrono::duration<double>(end - std::chrono::steady_clock::now()).count());
        out += port.read(1);
    }
    return out;
}

std::string read_for(SerialPort& port, double window_s) {
    std::string out;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(window_s);
    try {
        while (std::chrono::steady_clock::now() < end) {
            // One byte at a time, so nothing read is held back when the device goes away.
            port.set_timeout(std::chrono::duration<double>(end - std::chrono::steady_clock::now()).count());
            const Bytes got = port.read(1);
            if (got.empty()) break;
            out += got;
            // After a byte arrives, whatever is already buffered is taken in one read.
            if (const auto more = port.in_waiting()) out += port.read(more);
        }
    } catch (const SerialDeviceGone&) {
        // The device restarts right after its last answer.
    }
    return out;
}

bool send_image(SerialPort& port, const std::string& name, const std::string& image) {
    // The first wait allows 15 s for the receiver to start sending 'C'. Later answers get 2 to 5
    // s.
    if (!wait_for(port, 'C', 15.0)) return false;
    port.write(header(name, image.size()));
    if (!wait_for(port, 'C', 5.0)) return false;  // the ACK before it is skipped
    for (const auto& b : data_blocks(image)) {
        port.write(b);
        if (!wait_for(port, ACK, 5.0)) return false;
    }
    port.write(std::string(1, EOT));
    // A single EOT is answered with NAK and then 'C' before the closing block is sent.
    if (!wait_for(port, NAK, 2.0)) return false;
    if (!wait_for(port, 'C', 2.0)) return false;
    port.write(closing_block());
    return wait_for(port, ACK, 2.0);
}

}  // namespace mini_ymodem
