#include "vesk_gui/core/live_packets.h"

#include <fmt/format.h>

#include <algorithm>

#include "qi/qi_text.h"

qi::DecodedPacket LivePackets::Packet::decoded() const {
    qi::DecodeContext context;
    if (reference_power_w > 0) context.reference_power_w = reference_power_w;
    qi::DecodedPacket p = qi::decode(direction, {bytes.data(), size}, context);
    p.phase = phase;
    return p;
}

std::string LivePackets::Packet::text() const {
    const std::string_view phase_text = qi::phase_name(phase);
    return fmt::format("{:.3f} s  {}  {}{}", time, qi::direction_name(direction), qi::summary(decoded()),
                       phase_text.empty() ? std::string() : fmt::format("  ({})", phase_text));
}

void LivePackets::follow(const RealtimeData::Reader& history) {
    // The decoder goes on: emptying the chart does not end the conversation on the pad.
    if (history.generation() != _generation) {
        clear();
        _generation = history.generation();
    }
    _start_time = history.start_time();
    const auto times = history.times();
    if (times.empty()) return;  // nothing has left a history that holds no sample yet
    while (!_packets.empty() && _packets.front().time < times.front()) _packets.pop_front();
}

void LivePackets::add(const qi::CapturedPacket& captured) {
    const qi::DecodeContext context = _decoder.context();
    const qi::DecodedPacket decoded = _decoder.read(captured);
    Packet p{};
    p.time = captured.monotonic_s - _start_time;
    p.monotonic_s = captured.monotonic_s;
    p.wall_ms = captured.wall_ms;
    p.reference_power_w = static_cast<float>(context.reference_power_w.value_or(0.0));
    p.type = decoded.type;
    p.direction = decoded.direction;
    p.phase = decoded.phase;
    p.checksum = decoded.checksum;
    if (const qi::Field* f = decoded.field("control_error")) p.control_error = static_cast<std::int8_t>(f->integer);
    if (const qi::Field* f = decoded.field("reason_code")) p.end_reason = static_cast<std::uint8_t>(f->integer);
    p.size = static_cast<std::uint8_t>(std::min(captured.bytes.size(), MAX_BYTES));
    std::copy_n(captured.bytes.begin(), p.size, p.bytes.begin());
    if (_packets.size() == MAX_PACKETS) _packets.pop_front();
    _packets.push_back(p);
}

void LivePackets::clear() { _packets.clear(); }

std::size_t LivePackets::first_at(double time) const {
    const auto it = std::lower_bound(_packets.begin(), _packets.end(), time,
                                     [](const Packet& p, double t) { return p.time < t; });
    return static_cast<std::size_t>(it - _packets.begin());
}

std::optional<std::size_t> LivePackets::find(double monotonic_s) const {
    const auto it = std::lower_bound(_packets.begin(), _packets.end(), monotonic_s,
                                     [](const Packet& p, double t) { return p.monotonic_s < t; });
    if (it == _packets.end() || it->monotonic_s != monotonic_s) return std::nullopt;
    return static_cast<std::size_t>(it - _packets.begin());
}
