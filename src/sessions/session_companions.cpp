/*
 * Holds packets on the monotonic clock until save() gets a nonzero origin, then shifts them onto
 * the record's clock for the packets writer.
 */
#include "sessions/session_companions.h"

SessionCompanions::SessionCompanions(const std::filesystem::path& rows_file, SessionMetadata metadata)
    : _files(session_files(rows_file)), _metadata(std::move(metadata)), _packets(_files.packets) {
    save_metadata();
}

void SessionCompanions::add_packet(double time_stamp, PacketDirection direction, std::span<const std::uint8_t> bytes) {
    _waiting.push_back({time_stamp, direction, {bytes.begin(), bytes.end()}});
}

void SessionCompanions::save(double origin) {
    if (origin != 0) {
        for (auto& packet : _waiting) {
            // A packet stamped 12.5 with origin 10.0 is written at 2.5.
            packet.time -= origin;
            _packets.add(packet);
        }
        _waiting.clear();
    }
    _packets.save();
    save_metadata();
}

void SessionCompanions::save_metadata() { write_session_metadata(_files.metadata, _metadata); }

void SessionCompanions::finish(double origin) {
    save(origin);
    _packets.close();
}
