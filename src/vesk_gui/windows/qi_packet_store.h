#pragma once
// Every decoded Qi packet of an analysis, kept compact so that a long session stays light: 32
// bytes a packet plus its bytes, which go into one shared array. A packet's fields are not kept:
// they are decoded again from its bytes (with the reference power and phase stored here) when a
// row is shown or exported, which is cheaper than keeping them.

#include <cstdint>
#include <span>
#include <vector>

#include "qi/qi_packet.h"

class QiPacketStore {
public:
    struct Record {
        double monotonic_s;
        std::int64_t wall_ms;
        std::uint32_t offset;      // of the bytes in the shared array
        float timeout_gap_s;       // 0: no control-error time-out before this packet
        float reference_power_w;   // 0: none known when it came
        std::uint8_t size;         // bytes captured (at most 255 kept)
        qi::PacketType type;
        std::uint8_t direction : 1;
        std::uint8_t checksum : 2;
        std::uint8_t phase : 3;

        qi::Direction dir() const { return static_cast<qi::Direction>(direction); }
    };

    void append(const qi::CapturedPacket& captured, const qi::DecodedPacket& decoded,
                const qi::DecodeContext& context);
    void clear();

    std::size_t size() const { return _records.size(); }
    const Record& record(std::size_t index) const { return _records[index]; }
    std::span<const std::uint8_t> bytes(const Record& r) const { return {_bytes.data() + r.offset, r.size}; }
    // The packet decoded again, as it was when it came (phase, time-out, reference power).
    qi::DecodedPacket decoded(std::size_t index) const;

private:
    std::vector<Record> _records;
    std::vector<std::uint8_t> _bytes;
};
