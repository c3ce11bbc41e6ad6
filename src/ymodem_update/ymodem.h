#pragma once
// YMODEM sender in the dialect of the tester's bootloader: CRC-16 blocks only, data always in
// 1024-byte blocks, header and closing block numbered 0x00 0x00 (not 0x00 0xFF), one EOT, and no
// retransmission: a block that is not acknowledged is never sent again. The sender only sends.
//
// It blocks the calling thread for the whole transfer and reports on that same thread: one text
// line (an event) per step to the caller's text view, and integer percentages to the optional progress
// callback (steps of at least 2, at most 99 until the final 100). The port must already be open at
// the bootloader's settings; the sender changes its read time-out during each wait and restores it.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "controller/device_event.h"
#include "controller/serial_port.h"
#include "controller/wait_clock.h"

namespace ymodem {

inline constexpr char SOH = 0x01;
inline constexpr char STX = 0x02;
inline constexpr char EOT = 0x04;
inline constexpr char ACK = 0x06;
inline constexpr char NAK = 0x15;
inline constexpr char CAN = 0x18;
inline constexpr char CRC_REQUEST = 'C';

inline constexpr std::size_t HEADER_DATA_SIZE = 128;
inline constexpr std::size_t DATA_BLOCK_SIZE = 1024;
inline constexpr char FILL_BYTE = 0x1A;

// Waits of the dialect, in seconds.
inline constexpr double REQUEST_TIMEOUT_S = 15.0;     // first C, before the header
inline constexpr double HANDSHAKE_TIMEOUT_S = 30.0;   // C after the header
inline constexpr double ACK_TIMEOUT_S = 5.0;          // ACK of a data block
inline constexpr double ACK_FALLBACK_TIMEOUT_S = 10.0; // C instead of a missing ACK
inline constexpr double EOT_TIMEOUT_S = 2.0;          // NAK after EOT, then C before the closing block
inline constexpr double BLOCK_PAUSE_S = 0.005;        // before every data block
inline constexpr double READ_SLICE_S = 0.1;           // read time-out inside a wait

}  // namespace ymodem

// Receives the transfer's progress lines, one event per line.
class TextView {
public:
    virtual ~TextView() = default;
    virtual void append(const DeviceEvent& line) = 0;
};

using ProgressCallback = std::function<void(int percent)>;

// Sends `firmware_data` under the header name `file_name`. True when the whole sequence ran to its
// end; every failure is told on `textview` and gives false (nothing escapes).
bool YModemTransfer(const Bytes& firmware_data, const std::string& file_name, SerialPort& serial, TextView& textview,
                    const ProgressCallback& progress_callback = {}, const WaitClock& clock = system_wait_clock());
// The same operation under the names its callers know it by.
bool YmodemFromMemory(const Bytes& firmware_data, const std::string& file_name, SerialPort& serial, TextView& textview,
                      const ProgressCallback& progress_callback = {}, const WaitClock& clock = system_wait_clock());
bool YmodemFromMemoryStable(const Bytes& firmware_data, const std::string& file_name, SerialPort& serial,
                            TextView& textview, const ProgressCallback& progress_callback = {},
                            const WaitClock& clock = system_wait_clock());
// Reads the file and sends it under its base name plus extension; false when it cannot be read.
bool Ymodem(const std::string& file_path, SerialPort& serial, TextView& textview,
            const ProgressCallback& progress_callback = {}, const WaitClock& clock = system_wait_clock());

// True once `expected_char` has arrived within `timeout_seconds`. Bytes before it, and the rest of
// the batch it came in, are consumed and discarded. Ends at once when the port is closed.
bool _wait_for_char(SerialPort& serial, char expected_char, double timeout_seconds,
                    const WaitClock& clock = system_wait_clock());
// Header block: SOH 00 00, name NUL size NUL filled with zeros to 128 bytes, CRC. Empty when the
// name is not ASCII or name and size do not fit.
Bytes _build_initial_packet(const std::string& file_name, std::uint64_t file_size);
bool _send_initial_packet(SerialPort& serial, const std::string& file_name, std::uint64_t file_size);
// Data block: STX, number mod 256, its complement, 1024 data bytes (a short chunk filled with
// 0x1A, a longer one cut), CRC.
Bytes _build_data_packet(int packet_number, std::string_view data);
bool _send_data_packet(SerialPort& serial, int packet_number, std::string_view data);
// Closing block: SOH 00 00, 128 zero bytes, CRC 00 00.
Bytes _build_closing_packet();
// CRC-16/XMODEM: polynomial 0x1021, initial 0, no reflection, no final XOR.
std::uint16_t _crc16_xmodem(std::string_view data);
