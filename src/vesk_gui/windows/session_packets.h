#pragma once
// A session's Qi packets, read by the decoder once, in order, when the session opens: decoding is
// not stored with the session, and what earlier packets told (the phase, the reference power,
// control-error time-outs) decodes the later ones as it did live. The packet table and the chart's
// lane show this one reading.

#include <vector>

#include "sessions/opened_session.h"
#include "vesk_gui/core/timeline_packets.h"
#include "vesk_gui/windows/qi_packet_store.h"

struct SessionPackets {
    QiPacketStore table;               // row for row with the session's packets
    std::vector<TimelinePacket> lane;  // the same packets on the chart's time axis
};

SessionPackets decode_session_packets(const std::vector<RecordedPacket>& recorded);
