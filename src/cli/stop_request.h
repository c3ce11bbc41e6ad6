#pragma once
// Ctrl-C (SIGINT), SIGTERM and SIGHUP ask a running command to end in order (stop the tester's
// stream, keep the file) rather than kill the process. A closed output pipe is not a signal
// either: SIGPIPE is ignored, so a failed write tells the command that its reader went away.

class StopRequest {
public:
    // Installs the handlers; call once at start.
    static void install();
    static bool raised();
};
