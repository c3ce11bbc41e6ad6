#pragma once
// Every wait of the update centre in one place, with the clock that blocking waits go through:
// the application keeps these values; unit tests shrink them so that a minute of reconnection
// attempts runs in a moment.

#include "controller/discovery.h"

struct UpdateTiming {
    double stop_settle_s = 0.5;        // after data reading was stopped
    double cleanup_wait_s = 1.0;       // after the old connection was closed
    int initial_wait_ms = 2000;        // for the restarting tester before the first attempt
    int attempt_interval_ms = 3000;    // between reconnection attempts
    int max_reconnect_attempts = 15;   // before the fallback
    double port_release_wait_s = 2.0;  // before opening a port found again
    int final_message_delay_ms = 800;  // completed dialog to the "更新完成" box
    int resume_timers_delay_ms = 500;  // resume step to the main window's timers
    int resume_retry_delay_ms = 1000;  // the same after a failed resume step
    int full_first_check_ms = 1500;    // full update: first look at the port after the system flash
    int full_recheck_ms = 1000;        // full update: next look while the port is closed
    int full_settle_ms = 300;          // full update: from an open port to the kernel phase
    double rebuild_wait_s = 0.5;       // between closing and reopening the port before the kernel
    double refresh_wait_s = 0.1;       // after refreshing the port before the kernel
    DiscoveryClock clock = system_discovery_clock();
};
