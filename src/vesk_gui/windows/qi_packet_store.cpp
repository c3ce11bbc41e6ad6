/*
 * Packs each decoded packet into a fixed Record and appends its raw bytes to one shared byte
 * array; the record's offset marks where those bytes start. decoded() rebuilds the full packet by
 * running qi::decode again over those bytes with the reference power saved at append time. It then
 * puts back the stored phase and time-out gap.
 */
#include "vesk_gui/windows/qi_packet_store.h"

#include <algorithm>

void QiPacketStore::append(const qi::CapturedPacket& captured, const qi::DecodedPacket& decoded,
                           const qi::DecodeContext& context) {
    // Bytes beyond 255 are dropped so the count fits the uint8_t size field; a 300-byte capture
    // keeps its first 255.
    const std::size_t size = std::min<std::size_t>(captured.bytes.size(), 255);
    Record r{};
    r.monotonic_s = captured.monotonic_s;
    r.wall_ms = captured.wall_ms;
    // The offset is taken before the insert below, so it points at this packet's first byte.
    r.offset = static_cast<std::uint32_t>(_bytes.size());
    // An absent gap and an absent reference power are both stored as 0, and decoded() reads 0 back
    // as absent.
    r.timeout_gap_s = decoded.timeout_gap_s ? static_cast<float>(*decoded.timeout_gap_s) : 0.0f;
    r.reference_power_w = static_cast<float>(context.reference_power_w.value_or(0.0));
    r.size = static_cast<std::uint8_t>(size);
    r.type = decoded.type;
    r.direction = static_cast<std::uint8_t>(decoded.direction);
    r.checksum = static_cast<std::uint8_t>(decoded.checksum);
    r.phase = static_cast<std::uint8_t>(decoded.phase);
    _records.push_back(r);
    _bytes.insert(_bytes.end(), captured.bytes.begin(), captured.bytes.begin() + static_cast<std::ptrdiff_t>(size));
}

void QiPacketStore::clear() {
    _records = {};
    _bytes = {};
}

qi::DecodedPacket QiPacketStore::decoded(std::size_t index) const {
    const Record& r = _records[index];
    qi::DecodeContext context;
    // 0 stands for none, so only a positive stored value goes back to the decoder.
    if (r.reference_power_w > 0) context.reference_power_w = r.reference_power_w;
    qi::DecodedPacket p = qi::decode(r.dir(), bytes(r), context);
    p.phase = static_cast<qi::Phase>(r.phase);
    if (r.timeout_gap_s > 0) p.timeout_gap_s = r.timeout_gap_s;
    return p;
}
