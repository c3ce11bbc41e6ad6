#pragma once
// The Qi packets beside the live buffers: every packet of the session's packet stream, on the
// chart's time axis, for the packet lane, the markers' statistics and the selection export. The
// store follows the history: a packet whose time has left the buffer is dropped, and emptying or
// restarting the history empties the store. A packet keeps what the lane and the statistics read
// (type, phase, control error, end reason) and its bytes, from which its text is decoded again
// when asked for, so a long stream stays light.

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "qi/qi_decoder.h"
#include "vesk_gui/core/realtime_data.h"

class LivePackets {
public:
    // Bytes kept of a packet: more than any Qi packet has.
    static constexpr std::size_t MAX_BYTES = 32;
    // A stream without samples (the tester sends packets but no frames) still stays bounded.
    static constexpr std::size_t MAX_PACKETS = 1'000'000;

    struct Packet {
        double time;         // seconds on the chart's time axis
        double monotonic_s;  // as captured: the key the analyzer knows the packet by
        std::int64_t wall_ms;
        float reference_power_w;  // 0: none known when it came
        qi::PacketType type;
        qi::Direction direction;
        qi::Phase phase;
        qi::ChecksumState checksum;
        std::int8_t control_error;    // for a Control Error
        std::uint8_t end_reason;      // for an End Power Transfer: its reason code
        std::uint8_t size;
        std::array<std::uint8_t, MAX_BYTES> bytes;

        // The packet decoded again, as it was when it came.
        qi::DecodedPacket decoded() const;
        // "12.345 s  CE -9  (Power Transfer)": what hovering its tick shows.
        std::string text() const;
    };

    // Follows the history: packets older than its oldest sample go, and a history emptied or
    // restarted (a new generation) empties the store. New packets take its time origin.
    void follow(const RealtimeData::Reader& history);
    void add(const qi::CapturedPacket& captured);
    void clear();

    std::size_t size() const { return _packets.size(); }
    const Packet& operator[](std::size_t i) const { return _packets[i]; }
    // Index of the first packet at or after `time` (size() when none).
    std::size_t first_at(double time) const;
    // Index of the packet captured at `monotonic_s`, if the store still holds it.
    std::optional<std::size_t> find(double monotonic_s) const;

private:
    std::deque<Packet> _packets;
    qi::Decoder _decoder;
    unsigned long long _generation = 0;
    double _start_time = 0;
};
