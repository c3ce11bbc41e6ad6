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
    if (current < s.i_threshold) current = 0;
    return {voltage, current};
}

bool SampleIngest::add(const SampleSinks& sinks, const Setting& s, double voltage, double current, double time_stamp,
                       bool state) {
    if (!_logged_first) {
        _logged_first = true;
        LOG_INFO("First state_callback called: V={:.3f}V, I={:.3f}A, state={}", voltage, current, state);
    }
    std::tie(voltage, current) = corrected_reading(s, voltage, current);

    if (RecordData* record = sinks.record) record->add_sample(voltage, current, time_stamp);

    RealtimeData& d = sinks.data;
    {
        std::lock_guard lock(d.sync_lock);
        d.voltage_tmp.push_back(voltage);
        d.current_tmp.push_back(current);
        const double t = time_stamp - d.start_time;
        const double dt = time_stamp - d.last_time;
        d.last_time = time_stamp;
        const double e = voltage * current * dt;
        sinks.continuous_energy_counter += e;
        d.energy += e;
        const double resistance = current == 0 ? sinks.open_r : voltage / current;
        // Each entry carries the arrival time of the one before it: the first sample after a clear
        // sits at 0 s.
        d.append(voltage, current, voltage * current, resistance, t - dt);
    }

    sinks.fps_counter.tick();

    if (int* counter = sinks.time_axis_check_counter) {
        if (++*counter >= 100) {
            *counter = 0;
            return true;
        }
    }
    return false;
}
