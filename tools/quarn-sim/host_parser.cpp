/*
 * Accumulates host bytes across feed calls and cuts them into frames, text lines and garbage. A
 * frame starts at 0xEE with a little-endian payload length; text runs to LF, or ends early where a
 * 0xEE follows. Anything incomplete stays in _buffer for the next feed. flush empties the buffer
 * when the caller decides the line has gone quiet.
 */
#include "host_parser.h"

#include <algorithm>

namespace sim {
namespace {

HostMessage text_message(std::vector<std::uint8_t>::const_iterator begin, std::vector<std::uint8_t>::const_iterator end,
                         bool terminated) {
    HostMessage m;
    m.kind = HostMessage::Kind::Text;
    m.raw.assign(begin, end);
    // raw keeps the line end. text drops every trailing CR and LF, so "OUTP ON\r\n" becomes "OUTP
    // ON".
    m.text.assign(begin, end);
    while (!m.text.empty() && (m.text.back() == '\r' || m.text.back() == '\n')) m.text.pop_back();
    m.terminated = terminated;
    return m;
}

}  // namespace

std::vector<HostMessage> HostParser::feed(std::span<const std::uint8_t> bytes) {
    _buffer.insert(_buffer.end(), bytes.begin(), bytes.end());
    std::vector<HostMessage> out;
    std::size_t pos = 0;
    while (pos < _buffer.size()) {
        if (_buffer[pos] == 0xEE) {
            // At least three bytes are needed to read the length, so fewer wait for the next feed.
            if (_buffer.size() - pos < 3) break;
            // Little-endian length: bytes 0x05 0x01 give 261, which is above MAX_PAYLOAD and turns
            // the 0xEE into garbage.
            const std::size_t n = _buffer[pos + 1] | (static_cast<std::size_t>(_buffer[pos + 2]) << 8);
            // Only the 0xEE itself is discarded and scanning resumes at the next byte, so a real
            // frame further on is still found.
            if (n > MAX_PAYLOAD) {
                HostMessage g;
                g.kind = HostMessage::Kind::Garbage;
                g.raw = {0xEE};
                out.push_back(std::move(g));
                ++pos;
                continue;
            }
            // Seven header bytes (start, two length, seq, one skipped byte, two cmd), then the
            // payload and two trailing bytes; n = 4 gives 13. No checksum is verified here.
            const std::size_t total = 7 + n + 2;
            if (_buffer.size() - pos < total) break;
            HostMessage f;
            f.kind = HostMessage::Kind::Frame;
            f.seq = _buffer[pos + 3];
            // cmd is little-endian, taken from header bytes 5 and 6.
            f.cmd = static_cast<std::uint16_t>(_buffer[pos + 5] | (_buffer[pos + 6] << 8));
            f.payload.assign(_buffer.begin() + static_cast<long>(pos + 7), _buffer.begin() + static_cast<long>(pos + 7 + n));
            f.raw.assign(_buffer.begin() + static_cast<long>(pos), _buffer.begin() + static_cast<long>(pos + total));
            out.push_back(std::move(f));
            pos += total;
            continue;
        }
        const auto begin = _buffer.cbegin() + static_cast<long>(pos);
        const auto newline = std::find(begin, _buffer.cend(), '\n');
        // A 0xEE is looked for only before the next LF, so a 0xEE after the line end is handled
        // once that line has been emitted.
        const auto frame_start = std::find(begin, newline, 0xEE);
        if (frame_start != newline) {
            // A frame follows text that had no line end: that text was a complete command.
            out.push_back(text_message(begin, frame_start, false));
            pos = static_cast<std::size_t>(frame_start - _buffer.cbegin());
            continue;
        }
        // With no LF and no 0xEE the text may still be growing, so it waits for more bytes or for
        // flush.
        if (newline == _buffer.cend()) break;
        HostMessage line = text_message(begin, newline + 1, true);
        // A bare CR LF yields empty text and is consumed without producing a message.
        if (!line.text.empty()) out.push_back(std::move(line));
        pos = static_cast<std::size_t>(newline - _buffer.cbegin()) + 1;
    }
    // Consumed bytes are erased once after the loop, which keeps pos valid while scanning.
    _buffer.erase(_buffer.begin(), _buffer.begin() + static_cast<long>(pos));
    return out;
}

std::vector<HostMessage> HostParser::flush() {
    std::vector<HostMessage> out;
    if (_buffer.empty()) return out;
    // A leading 0xEE here can only be a frame that never completed, so all pending bytes go out as
    // one garbage message; otherwise they form unterminated text.
    if (_buffer.front() == 0xEE) {
        HostMessage g;
        g.kind = HostMessage::Kind::Garbage;
        g.raw = _buffer;
        out.push_back(std::move(g));
    } else {
        HostMessage line = text_message(_buffer.cbegin(), _buffer.cend(), false);
        if (!line.text.empty()) out.push_back(std::move(line));
    }
    _buffer.clear();
    return out;
}

}  // namespace sim
