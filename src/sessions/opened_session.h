#pragma once
// Everything a viewer shows of one session: its rows with their pyramids, its packets and its
// metadata, each of the companions optional; and where a second session's trace lies against it.

#include <filesystem>

#include "sessions/packet_log.h"
#include "sessions/session_files.h"
#include "sessions/session_metadata.h"
#include "sessions/session_rows.h"

struct OpenedSession {
    SessionFiles files;
    LoadedSession data;
    PacketLogReading packets;
    MetadataReading metadata;

    double first_time() const { return data.rows.time.front(); }
    double last_time() const { return data.rows.time.back(); }
};

// Opens the session `file` belongs to (its rows, packets or metadata file). Throws like
// load_session_rows; damaged companions are reported in theirs, never thrown.
OpenedSession open_session(const std::filesystem::path& file, ReadControl* control = nullptr);

// The shift added to an overlaid session's times so that it lines up with the session under it:
// both starts together, or a time of the overlay (one of its markers) on a time of the base.
double overlay_shift_at_starts(const OpenedSession& base, const OpenedSession& overlay);
inline double overlay_shift_at_marker(double base_time, double overlay_time) { return base_time - overlay_time; }
