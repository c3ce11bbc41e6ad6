#pragma once
// The path of one live sample from the acquisition worker into the session's stores: calibration,
// zero thresholds, the running recording, the energy integrals, the chart history and the rate
// counter.

#include <utility>

#include "vesk_gui/core/realtime_data.h"
#include "vesk_gui/core/record_data.h"
#include "vesk_gui/core/sample.h"

class Setting;

// A reading (volts, amperes) as the application shows and stores it: corrected by the calibration
// when `use_cali` is on, then 0 below the thresholds (negative readings too).
std::pair<double, double> corrected_reading(const Setting& settings, double voltage, double current);

// Resistance stored for a sample without current; the chart leaves such samples out.
inline constexpr double OPEN_R = 1e7;

// What a sample is written into.
struct SampleSinks {
    RealtimeData& data;
    FPSCounter& fps_counter;
    double& continuous_energy_counter;  // joules, never reset
    RecordData* record = nullptr;       // the running recording, or null
    double open_r = OPEN_R;
};

class SampleIngest {
public:
    // Adds one sample as read and returns it as stored: calibrated, thresholds applied.
    Sample add(const SampleSinks& sinks, const Setting& settings, Sample sample);

private:
    bool _logged_first = false;
};
