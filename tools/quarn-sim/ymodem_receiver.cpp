/*
 * Drives the receiver from WaitHeader through Receiving and AfterEot to Done, or to Stalled:
 * on_bytes() appends input to a buffer that process() splits into blocks, EOT and CAN, while
 * on_time() resends 'C', drops partial blocks and gives up on silent transfers. The caller should
 * call on_time() by next_deadline(). Every reply goes out through _send, and each notable step is
 * reported through _event as a JSON record tagged as bootloader YMODEM.
 */
#include "ymodem_receiver.h"

#include <algorithm>
#include <cctype>

#include "checksums.h"
#include "logging/log.h"

namespace sim {
namespace {

using namespace std::chrono_literals;

constexpr auto C_INTERVAL = 1s;           // 'C' while nobody sends
constexpr auto FIRST_BLOCK_RETRY = 3s;    // a further 'C' when the first data block does not come
// A started block that gets no further bytes this long is dropped.
constexpr auto PARTIAL_BLOCK_TIMEOUT = 1s;
constexpr auto IDLE_TIMEOUT = 10s;        // a transfer that goes silent this long is given up
constexpr auto C_AFTER_NAK = 100ms;       // lets the sender read the NAK on its own first

}  // namespace

YmodemReceiver::YmodemReceiver(std::optional<int> stall_after_blocks, Send send, Event event)
    : _stall_after(stall_after_blocks), _send(std::move(send)), _event(std::move(event)) {}

// Sends the first 'C' at once and arms the one-second repeat.
void YmodemReceiver::start(TimePoint now) { restart_wait(now); }

// A fresh wait for a header: buffer and result are cleared, so a cancelled or timed-out transfer
// leaves nothing behind.
void YmodemReceiver::restart_wait(TimePoint now) {
    _state = State::WaitHeader;
    _buffer.clear();
    _result = Result{};
    _expected = 1;
    _last_input = now;
    send_byte(CRC_REQUEST);
    _next_c = now + C_INTERVAL;
}

void YmodemReceiver::send_byte(std::uint8_t byte) {
    const std::uint8_t b[1] = {byte};
    _send(b);
}

// mode and kind come first; the fields of the record follow in their own order.
void YmodemReceiver::event(nlohmann::ordered_json record) {
    nlohmann::ordered_json line{{"mode", "bootloader"}, {"kind", "ymodem"}};
    for (const auto& [k, v] : record.items()) line[k] = v;
    _event(line);
}

void YmodemReceiver::on_bytes(std::span<const std::uint8_t> bytes, TimePoint now) {
    if (bytes.empty()) return;
    _last_input = now;
    // _last_input is still updated here, but input while stalled or done is dropped unread.
    if (_state == State::Stalled || _state == State::Done) return;
    _buffer.insert(_buffer.end(), bytes.begin(), bytes.end());
    process(now);
}

void YmodemReceiver::process(TimePoint now) {
    // Consumes whole units from the front until the buffer runs short or the state becomes final;
    // a partial block stays for a later call.
    while (!_buffer.empty() && _state != State::Stalled && _state != State::Done) {
        const std::uint8_t first = _buffer.front();
        if (first == SOH || first == STX) {
            // Start byte, number, complement, data, CRC: 3 + 128 + 2 = 133 bytes for SOH, 3 + 1024
            // + 2 = 1029 for STX.
            const std::size_t total = 3 + (first == SOH ? 128 : 1024) + 2;
            if (_buffer.size() < total) return;
            // Copied before the erase, which would invalidate the range.
            const std::vector<std::uint8_t> block(_buffer.begin(), _buffer.begin() + static_cast<long>(total));
            _buffer.erase(_buffer.begin(), _buffer.begin() + static_cast<long>(total));
            handle_block(block, now);
        } else if (first == EOT) {
            _buffer.erase(_buffer.begin());
            handle_eot(now);
        } else if (first == CAN) {
            // A CAN waits for a second byte: two in a row cancel the transfer, a lone one is
            // skipped.
            if (_buffer.size() < 2) return;
            if (_buffer[1] == CAN) {
                LOG_WARNING("YMODEM transfer cancelled by the sender");
                event({{"event", "cancelled"}});
                // restart_wait() empties the buffer, so nothing is left to process.
                restart_wait(now);
                return;
            }
            _buffer.erase(_buffer.begin());
        } else {
            _buffer.erase(_buffer.begin());  // line noise between blocks
        }
    }
}

// The CRC is checked before the state, so a corrupted block is NAKed in any state.
void YmodemReceiver::handle_block(std::span<const std::uint8_t> block, TimePoint now) {
    const std::uint8_t number = block[1];
    const std::uint8_t second = block[2];
    const auto data = block.subspan(3, block.size() - 5);
    // The CRC trailer is big-endian.
    const std::uint16_t crc = static_cast<std::uint16_t>((block[block.size() - 2] << 8) | block[block.size() - 1]);
    if (crc16_xmodem(data) != crc) {
        reject("crc", number);
        return;
    }
    switch (_state) {
        case State::WaitHeader:
            // The header is taken with a second byte of 0x00 or 0xFF.
            if (number == 0 && (second == 0x00 || second == 0xFF)) handle_header(second, data, now);
            else reject("not a header", number);
            break;
        case State::Receiving:
            // A repeated header means our ACK was lost: answer it again.
            if (number == 0 && _result.blocks == 0 && (second == 0x00 || second == 0xFF)) {
                send_byte(ACK);
                send_byte(CRC_REQUEST);
            } else {
                handle_data(number, second, data);
            }
            break;
        case State::AfterEot:
            // Any block numbered 0 after EOT is taken as the closing block; its content is not
            // read.
            if (number == 0) {
                send_byte(ACK);
                event({{"event", "closing"}});
                finish(true);
            } else {
                reject("data after EOT", number);
            }
            break;
        default: break;
    }
}

void YmodemReceiver::handle_header(std::uint8_t second, std::span<const std::uint8_t> data, TimePoint now) {
    // The name runs to the first NUL; without a NUL the whole block is the name and no size is
    // read.
    const auto name_end = std::find(data.begin(), data.end(), 0);
    const std::string name(data.begin(), name_end);
    if (name.empty()) {
        // An empty header ends a batch: nothing to receive.
        send_byte(ACK);
        event({{"event", "empty-header"}});
        return;
    }
    std::optional<std::uint64_t> size;
    if (name_end != data.end()) {
        std::uint64_t v = 0;
        bool digits = false;
        // The size is the decimal digits right after the NUL, up to the first non-digit: "1234 "
        // gives 1234; no digits leave it unset.
        for (auto it = name_end + 1; it != data.end() && std::isdigit(*it); ++it) {
            v = v * 10 + static_cast<std::uint64_t>(*it - '0');
            digits = true;
        }
        if (digits) size = v;
    }
    _result.name = name;
    _result.announced_size = size;
    _result.header_second_byte = second;
    _state = State::Receiving;
    _expected = 1;
    send_byte(ACK);
    send_byte(CRC_REQUEST);
    // Another 'C' after three seconds if block 1 does not come.
    _next_c = now + FIRST_BLOCK_RETRY;
    LOG_INFO("YMODEM header: {} ({} bytes)", name, size ? std::to_string(*size) : std::string("size not given"));
    event({{"event", "header"}, {"name", name}, {"size", size ? nlohmann::ordered_json(*size) : nlohmann::ordered_json()},
           {"second_byte", second}});
}

void YmodemReceiver::handle_data(std::uint8_t number, std::uint8_t complement, std::span<const std::uint8_t> data) {
    // Block 5 must carry 0xFA.
    if (complement != static_cast<std::uint8_t>(0xFF - number)) {
        reject("complement", number);
        return;
    }
    // Repeat of the block just stored: after block 255, _expected is 0 and 0 - 1 casts to 255. The
    // blocks > 0 test keeps the header's number 0 from matching before any data.
    if (number == static_cast<std::uint8_t>(_expected - 1) && _result.blocks > 0) {
        send_byte(ACK);  // our ACK of it was lost; it is already stored
        event({{"event", "duplicate"}, {"block", number}});
        return;
    }
    if (number != _expected) {
        reject("sequence", number);
        return;
    }
    // Tested before storing: with a limit of 3, blocks 1 to 3 are stored and ACKed and block 4
    // gets no answer.
    if (_stall_after && _result.blocks >= *_stall_after) {
        _state = State::Stalled;
        _next_c.reset();
        LOG_WARNING("Stalling after {} blocks as asked: no more answers", _result.blocks);
        event({{"event", "stalled"}, {"blocks", _result.blocks}});
        return;
    }
    _result.data.insert(_result.data.end(), data.begin(), data.end());
    _result.received_bytes += data.size();
    ++_result.blocks;
    ++_expected;
    // Once data flows the periodic 'C' stops.
    _next_c.reset();
    send_byte(ACK);
    event({{"event", "block"}, {"block", number}, {"size", data.size()}});
}

void YmodemReceiver::handle_eot(TimePoint now) {
    if (_state == State::Receiving) {
        // The first EOT is NAKed so the sender repeats it; an EOT while waiting for a header is
        // ignored.
        send_byte(NAK);
        _state = State::AfterEot;
        // After 100 ms a 'C' asks for the closing block; on_time() then repeats it every second.
        _next_c = now + C_AFTER_NAK;
        event({{"event", "eot"}});
    } else if (_state == State::AfterEot) {
        // A sender that repeats EOT (the common YMODEM form) gets it acknowledged.
        send_byte(ACK);
        send_byte(CRC_REQUEST);
        _next_c = now + C_INTERVAL;
        event({{"event", "eot"}});
    }
}

// number is -1 when on_time() drops a partial block.
void YmodemReceiver::reject(const char* reason, int number) {
    ++_result.bad_blocks;
    _buffer.clear();  // whatever follows a broken block cannot be trusted to start a block
    send_byte(NAK);
    LOG_WARNING("YMODEM block {} rejected ({})", number, reason);
    event({{"event", "bad-block"}, {"block", number}, {"reason", reason}});
}

void YmodemReceiver::finish(bool closing_block) {
    _result.closing_block = closing_block;
    // Padding of the last block is cut: 1500 announced bytes in two 1024-byte blocks store 2048,
    // cut to 1500, while received_bytes keeps 2048.
    if (_result.announced_size && _result.data.size() > *_result.announced_size)
        _result.data.resize(static_cast<std::size_t>(*_result.announced_size));
    _state = State::Done;
    _next_c.reset();
}

void YmodemReceiver::on_time(TimePoint now) {
    if (_state == State::Stalled || _state == State::Done) return;
    // A leftover that starts a block counts as bad; any other leftover, such as a lone CAN, is
    // dropped without a report.
    if (!_buffer.empty() && now - _last_input >= PARTIAL_BLOCK_TIMEOUT) {
        const bool block_start = _buffer.front() == SOH || _buffer.front() == STX;
        _buffer.clear();
        if (block_start) reject("incomplete", -1);
    }
    // While waiting for a header this never fires; the periodic 'C' goes on instead.
    if (_state != State::WaitHeader && now - _last_input >= IDLE_TIMEOUT) {
        if (_state == State::AfterEot) {
            LOG_WARNING("No closing block after EOT; keeping the image");
            // Silence after EOT keeps the data received and finishes without a closing block.
            finish(false);
            return;
        }
        LOG_WARNING("YMODEM transfer went silent; waiting for a new one");
        event({{"event", "timeout"}});
        restart_wait(now);
        return;
    }
    if (_next_c && now >= *_next_c) {
        send_byte(CRC_REQUEST);
        // Three seconds while receiving, one second otherwise.
        _next_c = now + (_state == State::Receiving ? FIRST_BLOCK_RETRY : C_INTERVAL);
    }
}

// Earliest of the pending 'C', the partial-block cutoff and the idle cutoff; while waiting for a
// header with an empty buffer only the 'C' timer counts.
std::optional<YmodemReceiver::TimePoint> YmodemReceiver::next_deadline() const {
    if (_state == State::Stalled || _state == State::Done) return std::nullopt;
    std::optional<TimePoint> d = _next_c;
    auto earliest = [&](TimePoint t) { d = d ? std::min(*d, t) : t; };
    if (!_buffer.empty()) earliest(_last_input + PARTIAL_BLOCK_TIMEOUT);
    if (_state != State::WaitHeader) earliest(_last_input + IDLE_TIMEOUT);
    return d;
}

}  // namespace sim
