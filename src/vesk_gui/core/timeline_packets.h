#pragma once
// Qi packets placed on a chart's time axis: what the packet lane, the markers' statistics and the
// selection export read, whether the packets come live from the tester or from a session file. A
// packet keeps what those read (type, phase, control error, end reason) and its bytes, from which
// its text is decoded again when asked for, so a long stream stays light.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "qi/qi_decoder.h"

struct TimelinePacket {
    // Bytes kept of a packet: more than any Qi packet has.
    static constexpr std::size_t MAX_BYTES = 32;

    double time;         // seconds on the chart's time axis
    double monotonic_s;  // as captured: the key the packet tables know the packet by
    std::int64_t wall_ms;
    float reference_power_w;  // 0: none known when it came
    qi::PacketType type;
    qi::Direction direction;
    qi::Phase phase;
    qi::ChecksumState checksum;
    std::int8_t control_error;  // for a Control Error
    std::uint8_t end_reason;    // for an End Power Transfer: its reason code
    std::uint8_t size;
    std::array<std::uint8_t, MAX_BYTES> bytes;

    // `captured` as `decoder` reads it (which moves the decoder on), at `time` on the chart's axis.
    static TimelinePacket read(qi::Decoder& decoder, const qi::CapturedPacket& captured, double time);
    // `captured` as a decoder read it, in `context` (the decoder's before the read).
    static TimelinePacket of(const qi::CapturedPacket& captured, const qi::DecodedPacket& decoded,
                             const qi::DecodeContext& context, double time);

    // The packet decoded again, as it was when it came.
    qi::DecodedPacket decoded() const;
    // "12.345 s  CE -9  (Power Transfer)": what hovering its tick shows.
    std::string text() const;
};

// A read-only run of packets in time order. It points into its store: take a new one after the
// store has changed.
class PacketSpan {
public:
    PacketSpan() = default;
    explicit PacketSpan(std::span<const TimelinePacket> packets) : _packets(packets) {}

    std::size_t size() const { return _packets.size(); }
    bool empty() const { return _packets.empty(); }
    const TimelinePacket& operator[](std::size_t i) const { return _packets[i]; }
    // Index of the first packet at or after `time` (size() when none).
    std::size_t first_at(double time) const;
    // Index of the packet captured at `monotonic_s`, if the run holds it.
    std::optional<std::size_t> find(double monotonic_s) const;

private:
    std::span<const TimelinePacket> _packets;
};
