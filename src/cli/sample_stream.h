#pragma once
// Streams measurements from a connected tester: starts the tester's stream at the given interval,
// turns every measurement frame into one sample, timed as the application times it (the same
// plausibility fallbacks, calibration and zero thresholds too), and stops the stream ("getmsg 0") however the run ends.

#include <chrono>
#include <optional>

#include "vesk_gui/core/sample.h"

class Pimlo;
class Setting;

// Where samples go. Both calls return false to end the run (e.g. the output went away).
class SampleSink {
public:
    virtual ~SampleSink() = default;
    // A sample as stored: calibrated, thresholds applied.
    virtual bool add(const Sample& sample) = 0;
    // After each read of the port that brought samples: a good moment to flush.
    virtual bool batch_done() = 0;
};

class SampleStream {
public:
    SampleStream(Pimlo& tester, const Setting& settings);

    // Runs until `duration` is over (none: no limit), a StopRequest is raised or the sink ends
    // it. Throws CliError(Exit::TesterLost) when the tester is unplugged or sends no measurement
    // for a while, after handing the sink every sample received until then.
    void run(int period_ms, std::optional<double> duration_s, SampleSink& sink);

private:
    // Silence after which a tester counts as lost: a few streaming intervals, at least 3 s.
    static double silence_limit_s(int period_ms);

    Pimlo& _tester;
    const Setting& _settings;
};
