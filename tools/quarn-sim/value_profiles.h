#pragma once
// What the simulated tester measures over time. "constant" gives exactly the configured values
// (tests rely on that); "ramp" sweeps the current from 0 up to the configured value and starts
// over; "charging" follows a battery being charged: constant current, then a current that falls
// as the battery fills, then a trickle, with a little measurement noise so a chart looks alive.

#include <cstdint>
#include <optional>
#include <random>
#include <string>

#include "tester_frames.h"

namespace sim {

enum class ProfileKind { Constant, Ramp, Charging };

std::optional<ProfileKind> profile_from_name(const std::string& name);
const char* profile_name(ProfileKind kind);

struct ProfileSettings {
    ProfileKind kind = ProfileKind::Constant;
    int vout_mv = 5000;
    int isense_ma = 1000;
    std::optional<int> vrect_mv;  // none: derived from the output voltage and current
    double period_s = 60.0;       // ramp: one sweep; charging: empty to full
    unsigned seed = 1;
};

class ValueProfile {
public:
    explicit ValueProfile(const ProfileSettings& settings);

    // The measurement `t_s` seconds after the start of normal mode. With the output off the
    // current is 0.
    Measurement at(double t_s, bool output_on);

private:
    double current_ma(double t_s) const;

    ProfileSettings _settings;
    std::mt19937 _rng;
    std::normal_distribution<double> _noise{0.0, 1.0};
};

}  // namespace sim
