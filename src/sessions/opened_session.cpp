/*
 * Finds a session's files from any one of them, then reads its rows, packet log and metadata in
 * turn, passing control so a long read can be cancelled.
 */
#include "sessions/opened_session.h"

OpenedSession open_session(const std::filesystem::path& file, ReadControl* control) {
    OpenedSession session;
    session.files = session_files(file);
    session.data = load_session_rows(session.files.rows, control);
    session.packets = read_packet_log(session.files.packets, control);
    session.metadata = read_session_metadata(session.files.metadata);
    return session;
}

// Both sessions need at least one row, because first_time reads the front of the time column.
double overlay_shift_at_starts(const OpenedSession& base, const OpenedSession& overlay) {
    return base.first_time() - overlay.first_time();
}
