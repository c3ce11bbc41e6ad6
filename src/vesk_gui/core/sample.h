#pragma once
// One live sample: the reading of one measurement frame of the tester, stamped with the host's
// monotonic time at which its bytes were read. Every measurement frame is one sample, and nothing
// else is: no frame, no sample.

#include <cstddef>
#include <cstdint>

struct Sample {
    double time = 0.0;     // monotonic seconds (see FrameStamper)
    double voltage = 0.0;  // V; calibrated and thresholded once it has passed the sample path
    double current = 0.0;  // A, likewise
    bool output_on = true;  // the output state the tester reports with the frame
    int sequence = -1;      // the tester's sequence number of the frame, -1 where the link has none
    // Frames the tester sent since the previous received frame that never arrived (lost on the link,
    // or cut short and dropped).
    std::uint32_t dropped_before = 0;

    double power() const { return voltage * current; }
    bool operator==(const Sample&) const = default;
};

// Times of frames read together. A poll that finds k frames read at `read_at` spaces them back by
// the streaming period (the last at `read_at`), since they were sent that far apart, but never
// before the previous sample's time: times never decrease, so that the energy integral, the chart
// and the record stay in order when a stall lets frames pile up.
class FrameStamper {
public:
    // Time of frame `index` (0 = oldest) of `count` read at `read_at`, `period_s` apart.
    double stamp(double read_at, std::size_t index, std::size_t count, double period_s) {
        double t = read_at - static_cast<double>(count - 1 - index) * period_s;
        if (t < _previous) t = _previous;
        _previous = t;
        return t;
    }
    // A new stream (connection, restart): earlier samples no longer bound the times.
    void reset() { _previous = 0.0; }

private:
    double _previous = 0.0;
};
