/*
 * Tracks the reported output and any pending command; shown() prefers the unconfirmed command
 * until a frame agrees or keeps contradicting it.
 */
#include "vesk_gui/core/output_tracker.h"

void OutputTracker::command(bool on, double t) {
    _commanded = on;
    _commanded_at = t;
}

bool OutputTracker::report(bool on, double t) {
    _reported = on;
    if (!_commanded) return false;
    if (*_commanded == on) {
        _commanded.reset();
        return false;
    }
    // A contrary frame within a second may predate the command.
    if (t - _commanded_at <= CONFIRM_WITHIN_S) return false;
    _commanded.reset();
    return true;
}

void OutputTracker::clear() {
    _reported.reset();
    _commanded.reset();
}

OutputTracker::Shown OutputTracker::shown() const {
    if (_commanded) return {_commanded, false};
    return {_reported, _reported.has_value()};
}
