#include "value_profiles.h"

#include <algorithm>
#include <cmath>

namespace sim {
namespace {

std::uint16_t clamp16(double v) { return static_cast<std::uint16_t>(std::clamp(std::lround(v), 0L, 65535L)); }

// Share of the charging time spent at constant current; the rest is the falling current.
constexpr double CONSTANT_CURRENT_SHARE = 0.6;
// The charger stops at this fraction of the charging current and keeps a trickle after that.
constexpr double TERMINATION_FRACTION = 0.05;

}  // namespace

std::optional<ProfileKind> profile_from_name(const std::string& name) {
    if (name == "constant") return ProfileKind::Constant;
    if (name == "ramp") return ProfileKind::Ramp;
    if (name == "charging") return ProfileKind::Charging;
    return std::nullopt;
}

const char* profile_name(ProfileKind kind) {
    switch (kind) {
        case ProfileKind::Constant: return "constant";
        case ProfileKind::Ramp: return "ramp";
        case ProfileKind::Charging: return "charging";
    }
    return "?";
}

ValueProfile::ValueProfile(const ProfileSettings& settings) : _settings(settings), _rng(settings.seed) {}

double ValueProfile::current_ma(double t_s) const {
    const double full = _settings.isense_ma;
    const double period = std::max(_settings.period_s, 0.001);
    switch (_settings.kind) {
        case ProfileKind::Constant: return full;
        case ProfileKind::Ramp: return full * std::fmod(t_s, period) / period;
        case ProfileKind::Charging: {
            const double cc_end = CONSTANT_CURRENT_SHARE * period;
            if (t_s < cc_end) return full;
            // Exponential fall that reaches the termination current at the end of the period.
            const double tau = (period - cc_end) / -std::log(TERMINATION_FRACTION);
            const double falling = full * std::exp(-(t_s - cc_end) / tau);
            return std::max(falling, full * TERMINATION_FRACTION * 0.2);
        }
    }
    return full;
}

Measurement ValueProfile::at(double t_s, bool output_on) {
    const bool noisy = _settings.kind == ProfileKind::Charging;
    double current = output_on ? current_ma(t_s) : 0.0;
    double vout = _settings.vout_mv;
    if (noisy) {
        if (current > 0) current += current * 0.004 * _noise(_rng);
        vout += 6.0 * _noise(_rng) - 0.02 * current;  // a little ripple and droop under load
    }
    current = std::max(current, 0.0);
    const double vrect = _settings.vrect_mv ? *_settings.vrect_mv : vout + 450.0 + 0.35 * current;

    Measurement m;
    m.vout_mv = clamp16(vout);
    m.isense_ma = clamp16(current);
    m.vrect_mv = clamp16(vrect);
    m.mode = output_on ? 1 : 0;
    m.temperature = clamp16(28.0 + current / 150.0);
    m.op_frequency = clamp16(127.0 + current / 100.0);
    m.cep = static_cast<std::int8_t>(noisy ? std::clamp(std::lround(2.0 * _noise(_rng)), -8L, 8L) : 0);
    m.rpp = clamp16(vrect * current / 1000.0);
    return m;
}

}  // namespace sim
