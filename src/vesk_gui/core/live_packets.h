#pragma once
// The Qi packets beside the live buffers: every packet of the session's packet stream, on the
// chart's time axis, for the packet lane, the markers' statistics and the selection export. The
// store follows the history: a packet whose time has left the buffer is dropped, and emptying or
// restarting the history empties the store.
//
// The packets lie in one contiguous array so the lane reads a visible range as a plain span:
// dropped packets only move the start forward, and the array is compacted once the dropped part
// is as large as the kept one, which keeps dropping cheap on average.

#include <cstddef>
#include <vector>

#include "qi/qi_decoder.h"
#include "vesk_gui/core/realtime_data.h"
#include "vesk_gui/core/timeline_packets.h"

class LivePackets {
public:
    // A stream without samples (the tester sends packets but no frames) still stays bounded.
    static constexpr std::size_t MAX_PACKETS = 1'000'000;

    // Follows the history: packets older than its oldest sample go, and a history emptied or
    // restarted (a new generation) empties the store. New packets take its time origin.
    void follow(const RealtimeData::Reader& history);
    void add(const qi::CapturedPacket& captured);
    void clear();

    // The packets held, oldest first; valid until the store next changes.
    PacketSpan view() const { return PacketSpan({_packets.data() + _first, _packets.size() - _first}); }
    std::size_t size() const { return _packets.size() - _first; }

private:
    void _drop_front(std::size_t count);

    std::vector<TimelinePacket> _packets;
    std::size_t _first = 0;  // packets before it are dropped, waiting for the next compaction
    qi::Decoder _decoder;
    unsigned long long _generation = 0;
    double _start_time = 0;
};
