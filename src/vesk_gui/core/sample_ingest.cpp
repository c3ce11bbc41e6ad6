/*
 * Corrects each raw reading, then passes the corrected sample on to the recording, the realtime
 * store, the energy counter and the rate counter. The caller gets the same corrected sample back,
 * so what it shows matches what was stored.
 */
#include "vesk_gui/core/sample_ingest.h"

#include <tuple>

#include "logging/log.h"
#include "vesk_gui/core/setting.h"

std::pair<double, double> corrected_reading(const Setting& s, double voltage, double current) {
    if (s.use_cali) {
        voltage = voltage * s.v_cali_k + s.v_cali_b;
        current = current * s.i_cali_k + s.i_cali_b;
    }
    // Below the thresholds a reading is noise; negative readings count as none too.
    if (voltage < s.v_threshold) voltage = 0;
    // Thresholds are applied after calibration: a calibrated current of -0.002 with i_threshold
    // 0.01 becomes 0.
    if (current < s.i_threshold) current = 0;
    return {voltage, current};
}

Sample SampleIngest::add(const SampleSinks& sinks, const Setting& s, Sample sample) {
    if (!_logged_first) {
        _logged_first = true;
        LOG_INFO("First state_callback called: V={:.3f}V, I={:.3f}A, state={}", sample.voltage, sample.current,
                 sample.output_on);
    }
    std::tie(sample.voltage, sample.current) = corrected_reading(s, sample.voltage, sample.current);

    // The recording gets the corrected values, not the raw ones.
    if (RecordData* record = sinks.record) record->add_sample(sample);

    // Whatever data.add_sample returns for this sample is added to the caller's counter, which is
    // never reset.
    sinks.continuous_energy_counter +=
        sinks.data.add_sample(sample.voltage, sample.current, sample.time, sinks.open_r);
    sinks.fps_counter.tick();
    return sample;
}
