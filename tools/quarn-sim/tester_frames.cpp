/*
 * Serializes tester frames: measurement_payload packs a Measurement into 15 little-endian bytes,
 * and FrameBuilder::frame wraps any payload in the 0xEE header with its crc8, the command and a
 * crc16_xmodem trailer, advancing its sequence byte per frame. The serial number, version and Qi
 * helpers only build payloads for frame().
 */
#include "tester_frames.h"

#include "checksums.h"

namespace sim {
namespace {

void put_le16(Bytes& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// Copies at most `size` bytes and leaves the rest zero: "V2.13" in 8 bytes becomes five characters
// and three NULs.
Bytes fixed_ascii(const std::string& text, std::size_t size) {
    Bytes out(size, 0);
    for (std::size_t i = 0; i < size && i < text.size(); ++i) out[i] = static_cast<std::uint8_t>(text[i]);
    return out;
}

}  // namespace

Bytes measurement_payload(const Measurement& m) {
    Bytes p;
    p.reserve(15);
    put_le16(p, m.vrect_mv);
    put_le16(p, m.vout_mv);
    put_le16(p, m.isense_ma);
    put_le16(p, m.mode);
    put_le16(p, m.temperature);
    put_le16(p, m.op_frequency);
    p.push_back(static_cast<std::uint8_t>(m.cep));
    put_le16(p, m.rpp);
    return p;
}

Bytes FrameBuilder::frame(std::uint16_t cmd, std::span<const std::uint8_t> payload) {
    Bytes out;
    out.reserve(payload.size() + 9);
    out.push_back(0xEE);
    // Counts the payload plus the two command bytes, so a 15-byte measurement gives 17.
    put_le16(out, static_cast<std::uint16_t>(payload.size() + 2));
    // Wraps from 255 to 0 as a uint8_t.
    out.push_back(_seq++);
    out.push_back(crc8(std::span(out.data(), 4)));
    put_le16(out, cmd);
    out.insert(out.end(), payload.begin(), payload.end());
    // The trailer covers everything before it, header included, and goes out high byte first,
    // unlike the little-endian fields.
    const std::uint16_t crc = crc16_xmodem(out);
    out.push_back(static_cast<std::uint8_t>(crc >> 8));
    out.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    return out;
}

Bytes FrameBuilder::serial_number(const std::string& sn) { return frame(CMD_CHECK_SN, fixed_ascii(sn, 12)); }

Bytes FrameBuilder::version(const std::string& software, const std::string& hardware) {
    Bytes payload = fixed_ascii(software, 8);
    const Bytes hw = fixed_ascii(hardware, 6);
    payload.insert(payload.end(), hw.begin(), hw.end());
    return frame(CMD_CHECK_VERSION, payload);
}

Bytes FrameBuilder::qi_packet(std::uint16_t cmd, std::span<const std::uint8_t> packet, std::uint16_t capture_ms) {
    Bytes payload(packet.begin(), packet.end());
    put_le16(payload, capture_ms);
    return frame(cmd, payload);
}

}  // namespace sim
