#pragma once
// Every wait of the update centre in one place: the application keeps these values; unit tests
// shrink them so that a minute of reconnection attempts runs in a moment. All are timer steps on
// the GUI thread, none blocks it.

struct UpdateTiming {
    int initial_wait_ms = 2000;        // for the restarting tester before the first attempt
    int attempt_interval_ms = 3000;    // between reconnection attempts
    int max_reconnect_attempts = 15;   // then the search gives up
    int serial_answer_ms = 1000;       // for a tester's answer to the serial-number question
    int serial_poll_ms = 20;           // between looks at that answer
    int final_message_delay_ms = 800;  // completed dialog to the "更新完成" box
};
