/*
 * Sends a byte image to a bootloader over YMODEM and builds the packets for it. Every public entry
 * point ends in YModemTransfer, which runs a Transfer and turns any escaping exception into a
 * YmodemError line and false. Transfer::run drives the sequence: wait for C, send the header, wait
 * for C, then numbered data blocks each answered by ACK or C, then EOT and the closing block. It
 * reports each step to the text view and the progress callback. Every wait goes through
 * _wait_for_char, which reads in short slices under a ReadTimeoutGuard that puts the port's own
 * time-out back afterwards.
 */
#include "ymodem_update/ymodem.h"

#include <fmt/format.h>

#include <algorithm>
#include <exception>

#include "controller/quarn_protocol.h"
#include "logging/log.h"
#include "ymodem_update/bin_file.h"

using namespace ymodem;

namespace {

// The cast keeps bytes above 0x7F from printing as negative numbers in the debug log.
std::string byte_text(char c) { return fmt::format("0x{:02X}", static_cast<unsigned char>(c)); }

// Restores the port's read time-out however the wait ends.
class ReadTimeoutGuard {
public:
    // The current time-out is saved before the slice is set, and the destructor restores it
    // however the wait returns or throws.
    ReadTimeoutGuard(SerialPort& serial, double slice) : _serial(serial), _saved(serial.timeout()) {
        serial.set_timeout(slice);
    }
    ~ReadTimeoutGuard() { _serial.set_timeout(_saved); }
    ReadTimeoutGuard(const ReadTimeoutGuard&) = delete;
    ReadTimeoutGuard& operator=(const ReadTimeoutGuard&) = delete;

private:
    SerialPort& _serial;
    double _saved;
};

// The CRC goes high byte first and covers only `data`, not the leading SOH or STX and block-number
// bytes already in `block`.
Bytes with_crc(Bytes block, std::string_view data) {
    const std::uint16_t crc = _crc16_xmodem(data);
    block.push_back(static_cast<char>(crc >> 8));
    block.push_back(static_cast<char>(crc & 0xFF));
    return block;
}

bool is_ascii(std::string_view text) {
    // Any byte at or above 0x80 makes the text non-ASCII, so a UTF-8 name with an accented letter
    // is refused.
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The transfer's steps; each failure tells its text line and gives false.
class Transfer {
public:
    // Only references are kept, so every argument must outlive run(); YModemTransfer constructs
    // and runs it in one expression.
    Transfer(const Bytes& image, const std::string& name, SerialPort& serial, TextView& view,
             const ProgressCallback& progress, const WaitClock& clock)
        : _image(image), _name(name), _serial(serial), _view(view), _progress(progress), _clock(clock) {}

    bool run() {
        const std::size_t size = _image.size();
        _view.append(EventCode::YmodemBegin);
        _view.append({EventCode::YmodemStart, {_name, size}});

        _view.append(EventCode::YmodemAwaitRequest);
        if (!wait(CRC_REQUEST, REQUEST_TIMEOUT_S)) return fail(EventCode::YmodemRequestTimeout);
        _view.append(EventCode::YmodemSendingHeader);
        if (!_send_initial_packet(_serial, _name, size)) return fail(EventCode::YmodemHeaderFailed);
        // The receiver's ACK of the header is one of the bytes this wait passes over.
        _view.append(EventCode::YmodemAwaitHandshake);
        if (!wait(CRC_REQUEST, HANDSHAKE_TIMEOUT_S)) return fail(EventCode::YmodemHandshakeTimeout);
        _view.append(EventCode::YmodemHandshakeSeen);
        _view.append(EventCode::YmodemDataStart);

        // Data blocks are numbered from 1; the header used 0.
        int block = 1;
        std::size_t sent = 0;
        int last_percent = -1;
        while (sent < size) {
            _clock.sleep(BLOCK_PAUSE_S);
            // A 2500-byte image gives lengths 1024, 1024 and 452; the packet builder pads the last
            // one with FILL_BYTE.
            const std::size_t length = std::min(DATA_BLOCK_SIZE, size - sent);
            if (!_send_data_packet(_serial, block, std::string_view(_image).substr(sent, length)))
                return fail({EventCode::YmodemBlockSendFailed, {block}});
            if (!wait(ACK, ACK_TIMEOUT_S)) {
                _view.append({EventCode::YmodemAckTimeout, {block}});
                // A C instead of the ACK still counts as delivered; the block is never sent again.
                if (!wait(CRC_REQUEST, ACK_FALLBACK_TIMEOUT_S)) return fail({EventCode::YmodemBlockTimeout, {block}});
            }
            sent += length;
            ++block;
            if (_progress) {
                // The size is never zero here, because the loop runs only while sent < size. For
                // 2500 bytes, sent 1024 gives 40, 2048 gives 81, and 2500 gives 100, which is
                // capped to 99.
                const int percent = static_cast<int>(std::min<std::uint64_t>(sent * 100ULL / size, 99));
                if (percent >= last_percent + 2) {
                    _progress(percent);
                    last_percent = percent;
                }
            }
            // Block has already been advanced, so this fires after blocks 49, 99 and so on, and
            // block - 1 is the count sent.
            if (block % 50 == 0) _view.append({EventCode::YmodemSentBlocks, {block - 1, sent, size}});
        }

        _view.append(EventCode::YmodemSendingEot);
        _serial.write(Bytes(1, EOT));
        // Neither the NAK nor the following C is required: a missing one is only reported, and the
        // closing block is written either way.
        _view.append(wait(NAK, EOT_TIMEOUT_S) ? EventCode::YmodemEotConfirmed : EventCode::YmodemEotTimeout);
        if (wait(CRC_REQUEST, EOT_TIMEOUT_S)) _view.append(EventCode::YmodemClosingRequested);
        _serial.write(_build_closing_packet());
        _view.append(EventCode::YmodemAwaitClosingAck);
        // 100 is the only value above 99 the callback receives, and it comes only on this path.
        if (_progress) _progress(100);
        _view.append(EventCode::YmodemDone);
        return true;
    }

private:
    bool wait(char c, double timeout) { return _wait_for_char(_serial, c, timeout, _clock); }
    // Every failing step goes through here, so its event reaches the view before run returns
    // false.
    bool fail(const DeviceEvent& line) {
        _view.append(line);
        return false;
    }

    const Bytes& _image;
    const std::string& _name;
    SerialPort& _serial;
    TextView& _view;
    const ProgressCallback& _progress;
    const WaitClock& _clock;
};

}  // namespace

// Each byte is XORed into the high byte, then shifted out bit by bit, XORing 0x1021 whenever the
// top bit was set before the shift.
std::uint16_t _crc16_xmodem(std::string_view data) {
    std::uint16_t crc = 0;
    for (const char c : data) {
        crc ^= static_cast<std::uint16_t>(static_cast<unsigned char>(c) << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? static_cast<std::uint16_t>((crc << 1) ^ 0x1021) : static_cast<std::uint16_t>(crc << 1);
    }
    return crc;
}

bool _wait_for_char(SerialPort& serial, char expected_char, double timeout_seconds, const WaitClock& clock) {
    try {
        // With the 0.1 s slice each read returns quickly when nothing arrives, so the overall
        // deadline is checked at least once per slice.
        ReadTimeoutGuard guard(serial, READ_SLICE_S);
        LOG_DEBUG("[FORCE_DEBUG] waiting for {} for up to {} s", byte_text(expected_char), timeout_seconds);
        Bytes received;
        const double start = clock.now();
        // The deadline is measured on `clock`, not on the port, so the caller's clock decides when
        // the wait ends.
        while (clock.now() - start < timeout_seconds) {
            try {
                const Bytes first = serial.read(1);
                // An empty read means the slice expired without data.
                if (first.empty()) continue;
                received += first;
                LOG_DEBUG("[FORCE_DEBUG] received {}", byte_text(first[0]));
                if (first[0] == expected_char) {
                    LOG_DEBUG("[FORCE_DEBUG] got {}", byte_text(expected_char));
                    return true;
                }
                // After an unwanted byte, everything already buffered is drained in batches. A
                // match anywhere in a batch ends the wait, and the bytes after it in that batch
                // are consumed with it.
                while (const std::size_t waiting = serial.in_waiting()) {
                    const Bytes batch = serial.read(waiting);
                    received += batch;
                    LOG_DEBUG("[FORCE_DEBUG] extra batch: {}", to_hex(batch));
                    if (batch.find(expected_char) != Bytes::npos) {
                        LOG_DEBUG("[FORCE_DEBUG] got {} in a batch", byte_text(expected_char));
                        return true;
                    }
                }
            } catch (const SerialPortError& e) {
                // A closed or vanished port never delivers again; waiting on would only spin.
                if (!serial.is_open() || dynamic_cast<const SerialDeviceGone*>(&e)) {
                    LOG_DEBUG("[FORCE_DEBUG] port gone while waiting for {}: {}", byte_text(expected_char), e.what());
                    return false;
                }
                // Other read errors are retried after a pause of one slice, within the same
                // deadline.
                LOG_DEBUG("[FORCE_DEBUG] read error ignored: {}", e.what());
                clock.sleep(READ_SLICE_S);
            }
        }
        LOG_DEBUG("[FORCE_DEBUG] timed out waiting for {}; received {} bytes: {}", byte_text(expected_char),
                  received.size(), to_hex(received));
        return false;
    } catch (const std::exception& e) {
        LOG_DEBUG("[FORCE_DEBUG] wait failed: {}", e.what());
        return false;
    }
}

Bytes _build_initial_packet(const std::string& file_name, std::uint64_t file_size) {
    const std::string size_text = std::to_string(file_size);
    // The +2 counts the two NULs. A 100-byte name with size 2500 needs 106 of the 128 bytes and
    // fits; a 123-byte name with the same size needs 129 and is refused.
    if (!is_ascii(file_name) || file_name.size() + size_text.size() + 2 > HEADER_DATA_SIZE) return {};
    Bytes data = file_name;
    data.push_back('\0');
    data += size_text;
    data.push_back('\0');
    data.resize(HEADER_DATA_SIZE, '\0');
    return with_crc(Bytes{SOH, '\0', '\0'} + data, data);
}

bool _send_initial_packet(SerialPort& serial, const std::string& file_name, std::uint64_t file_size) {
    const Bytes packet = _build_initial_packet(file_name, file_size);
    if (packet.empty()) {
        LOG_ERROR("YMODEM header cannot hold the name \"{}\" and size {}", file_name, file_size);
        return false;
    }
    // A built header is always 133 bytes (3 + 128 + 2), so both substr calls stay in range.
    LOG_DEBUG("[FORCE_DEBUG] header: {} bytes, first 10 {}, last 10 {}", packet.size(), to_hex(packet.substr(0, 10)),
              to_hex(packet.substr(packet.size() - 10)));
    try {
        serial.write(packet);
        return true;
    } catch (const std::exception& e) {
        LOG_ERROR("[ERROR] 发送文件信息失败: {}", e.what());
        return false;
    }
}

Bytes _build_data_packet(int packet_number, std::string_view data) {
    Bytes payload(data.substr(0, DATA_BLOCK_SIZE));
    payload.resize(DATA_BLOCK_SIZE, FILL_BYTE);
    // Numbers wrap: block 256 goes out as 0x00 with complement 0xFF, and block 257 as 0x01 with
    // 0xFE.
    const auto number = static_cast<unsigned char>(packet_number % 256);
    return with_crc(Bytes{STX, static_cast<char>(number), static_cast<char>(255 - number)} + payload, payload);
}

bool _send_data_packet(SerialPort& serial, int packet_number, std::string_view data) {
    try {
        serial.write(_build_data_packet(packet_number, data));
        return true;
    } catch (const std::exception& e) {
        LOG_ERROR("[ERROR] 发送数据包失败: {}", e.what());
        return false;
    }
}

Bytes _build_closing_packet() {
    const Bytes zeros(HEADER_DATA_SIZE, '\0');
    return with_crc(Bytes{SOH, '\0', '\0'} + zeros, zeros);
}

bool YModemTransfer(const Bytes& firmware_data, const std::string& file_name, SerialPort& serial, TextView& textview,
                    const ProgressCallback& progress_callback, const WaitClock& clock) {
    // Building Transfer and running it in one expression keeps the references it holds valid for
    // all of run().
    try {
        return Transfer(firmware_data, file_name, serial, textview, progress_callback, clock).run();
    } catch (const std::exception& e) {
        // Reporting through the caller's view can itself throw; that is logged, so nothing leaves
        // this function.
        try {
            textview.append({EventCode::YmodemError, {e.what()}});
        } catch (const std::exception& again) {
            LOG_ERROR("YMODEM transfer error {} not shown: {}", e.what(), again.what());
        }
        return false;
    }
}

bool YmodemFromMemory(const Bytes& firmware_data, const std::string& file_name, SerialPort& serial, TextView& textview,
                      const ProgressCallback& progress_callback, const WaitClock& clock) {
    return YModemTransfer(firmware_data, file_name, serial, textview, progress_callback, clock);
}

bool YmodemFromMemoryStable(const Bytes& firmware_data, const std::string& file_name, SerialPort& serial,
                            TextView& textview, const ProgressCallback& progress_callback, const WaitClock& clock) {
    return YModemTransfer(firmware_data, file_name, serial, textview, progress_callback, clock);
}

bool Ymodem(const std::string& file_path, SerialPort& serial, TextView& textview,
            const ProgressCallback& progress_callback, const WaitClock& clock) {
    try {
        const auto data = GetFileDataAll(file_path);
        const auto name = GetFileName(file_path);
        // Either failure has already been logged by the file reader and ends here without any line
        // on `textview`.
        if (!data || !name) return false;
        // The header name drops the directory: "fw/app.bin" is sent as "app.bin".
        return YModemTransfer(*data, name->first + name->second, serial, textview, progress_callback, clock);
    } catch (const std::exception& e) {
        LOG_ERROR("Ymodem兼容函数错误: {}", e.what());
        return false;
    }
}
