#pragma once
// What the window may say about the tester's output. The tester reports its output state with
// every measurement frame; between a command and the first frame that shows it obeyed, only the
// command is known, and it is shown as such. A tester that keeps reporting the other state for
// longer than a frame can take to catch up did not obey: its report wins.

#include <optional>

class OutputTracker {
public:
    // Frames in flight when a command is written still carry the old state.
    static constexpr double CONFIRM_WITHIN_S = 1.0;

    struct Shown {
        std::optional<bool> on;  // no value: nothing known (no tester, no frame, no command)
        bool confirmed = false;  // false: the last command, not yet reported back by the tester
        bool operator==(const Shown&) const = default;
    };

    // A command was sent at monotonic time `t`.
    void command(bool on, double t);
    // A frame reported `on` at `t`; true when the tester contradicted a command for longer
    // than CONFIRM_WITHIN_S (the command is then dropped).
    bool report(bool on, double t);
    // The tester is gone or another one is held.
    void clear();
    Shown shown() const;

private:
    std::optional<bool> _reported;
    std::optional<bool> _commanded;
    double _commanded_at = 0.0;
};
