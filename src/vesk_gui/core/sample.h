#pragma once
// One live sample: the reading of one measurement frame of the tester, stamped with the host's
// monotonic time at which its bytes were read. Every measurement frame is one sample, and nothing
// else is: no frame, no sample.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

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

// Times of frames read together. Each frame comes with the time its bytes were read; k frames read
// at one time are spaced back by the streaming period (the last at that time), since they were
// sent that far apart, but never before the previous sample's time: times never decrease, so that
// the energy integral, the chart and the record stay in order when a stall lets frames pile up.
class FrameStamper {
public:
    // Times of `frames` (oldest first; each has read_at_s), `period_s` apart where read together.
    template <class Frames>
    std::vector<double> stamp(const Frames& frames, double period_s) {
        std::vector<double> times(frames.size());
        for (std::size_t first = 0; first < frames.size();) {
            const double read_at = frames[first].read_at_s;
            std::size_t end = first + 1;
            while (end < frames.size() && frames[end].read_at_s == read_at) ++end;
            for (std::size_t i = first; i < end; ++i) {
                _previous = std::max(_previous, read_at - static_cast<double>(end - 1 - i) * period_s);
                times[i] = _previous;
            }
            first = end;
        }
        return times;
    }
    // A new stream (connection, restart): earlier samples no longer bound the times.
    void reset() { _previous = 0.0; }

private:
    double _previous = 0.0;
};
