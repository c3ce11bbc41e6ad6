#pragma once
// What a recording writes beside its record file: the Qi packets of the same time and the
// metadata. The packets arrive with the monotonic time stamps of the sample path; they are written
// on the record's clock, whose origin is the recording's first sample, so packets that come before
// it wait for it.

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "sessions/packet_log.h"
#include "sessions/session_files.h"
#include "sessions/session_metadata.h"

class SessionCompanions {
public:
    // Creates the packets file and writes the metadata beside `rows_file`. Throws
    // std::runtime_error naming the file that cannot be written.
    SessionCompanions(const std::filesystem::path& rows_file, SessionMetadata metadata);

    // A packet at monotonic time `time_stamp`.
    void add_packet(double time_stamp, PacketDirection direction, std::span<const std::uint8_t> bytes);
    SessionMetadata& metadata() { return _metadata; }

    // Writes the packets so far and the metadata, with the record's time origin (0: not fixed
    // yet, the packets wait). Throws std::runtime_error; nothing is lost, a later save retries.
    void save(double origin);
    // Writes the metadata alone (the user's note or a marker changed). Throws std::runtime_error.
    void save_metadata();
    // save(), then closes the packets file.
    void finish(double origin);

private:
    SessionFiles _files;
    SessionMetadata _metadata;
    PacketLogWriter _packets;
    std::vector<RecordedPacket> _waiting;  // on the monotonic clock, until the origin is known
};
