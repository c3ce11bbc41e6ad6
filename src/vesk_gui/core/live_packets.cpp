#include "vesk_gui/core/live_packets.h"

#include <algorithm>

void LivePackets::follow(const RealtimeData::Reader& history) {
    // The decoder goes on: emptying the chart does not end the conversation on the pad.
    if (history.generation() != _generation) {
        clear();
        _generation = history.generation();
    }
    _start_time = history.start_time();
    const auto times = history.times();
    if (times.empty()) return;  // nothing has left a history that holds no sample yet
    _drop_front(view().first_at(times.front()));
}

void LivePackets::add(const qi::CapturedPacket& captured) {
    if (size() == MAX_PACKETS) _drop_front(1);
    _packets.push_back(TimelinePacket::read(_decoder, captured, captured.monotonic_s - _start_time));
}

void LivePackets::clear() {
    _packets.clear();
    _first = 0;
}

void LivePackets::_drop_front(std::size_t count) {
    _first += count;
    if (_first >= size()) {
        _packets.erase(_packets.begin(), _packets.begin() + static_cast<std::ptrdiff_t>(_first));
        _first = 0;
    }
}
