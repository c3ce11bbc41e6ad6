/*
 * Implements one RuleCheck per rule kind, chosen by make_rule_check from the rule's kind. A check
 * receives samples or packets as its inputs() bits say and keeps running figures only.
 * RuleCheck::result asks it for failure_at, decided_at, measured and limit_text, and makes a
 * RuleResult that is Failed once a failure time has been reached, Passed once decided_at has been
 * reached, and otherwise left in its default state. WholeRunCheck and CountCheck share a
 * FirstFailure and decide at the run's end; the statistic and packet-rate checks decide at the end
 * of their window.
 */
#include "station/rule_checks.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>
#include <vector>

namespace {

// Four significant digits: 12.3456 prints as "12.35".
std::string number_text(double value) { return fmt::format("{:.4g}", value); }

// A window of the run as "from 10 s to 60 s", empty for the whole run.
std::string window_text(const Rule& rule) {
    if (!rule.from_s && !rule.to_s) return {};
    if (!rule.to_s) return fmt::format(" from {} s", number_text(*rule.from_s));
    // With only to_s set, the start prints as 0: " from 0 s to 60 s".
    return fmt::format(" from {} s to {} s", number_text(rule.from_s.value_or(0.0)), number_text(*rule.to_s));
}

// The integer field `key` of a sound packet of `type`; none for other packets.
std::optional<int> sound_value(const qi::DecodedPacket& p, qi::PacketType type, std::string_view key) {
    // A packet whose checksum is not Good gives no value, so it neither starts transfer nor counts
    // as a control error.
    if (p.type != type || p.checksum != qi::ChecksumState::Good) return std::nullopt;
    const qi::Field* field = p.field(key);
    return field ? std::optional<int>(static_cast<int>(field->integer)) : std::nullopt;
}

std::optional<int> control_error(const qi::DecodedPacket& p) {
    return sound_value(p, qi::PacketType::ControlError, "control_error");
}

// Keeps the first moment a condition broke.
class FirstFailure {
public:
    void note(double time) {
        // Later calls are ignored; with inputs fed in time order this keeps the earliest moment.
        if (!_time) _time = time;
    }
    const std::optional<double>& time() const { return _time; }

private:
    std::optional<double> _time;
};

// min, max and mean of a quantity over a window of the run.
class StatisticCheck : public RuleCheck {
public:
    StatisticCheck(const Rule& rule, double duration_s)
        : RuleCheck(rule), _from(rule.from_s.value_or(0.0)), _to(rule.to_s.value_or(duration_s)) {}

    int inputs() const override { return Samples; }

    void add_sample(const RunSample& s) override {
        // Both bounds are inclusive.
        if (s.time < _from || s.time > _to) return;
        const double v = value(s);
        ++_count;
        _sum += v;
        _min = std::min(_min, v);
        _max = std::max(_max, v);
        // A minimum below its floor (a maximum above its ceiling) stays so for the rest of the run.
        const Rule& r = rule();
        // Min and Max fail at the first crossing sample, since a later sample cannot undo an
        // extreme; Mean is judged only at the window's end.
        if (r.kind == RuleKind::Min && r.min && v < *r.min) _failure.note(s.time);
        if (r.kind == RuleKind::Max && r.max && v > *r.max) _failure.note(s.time);
    }

protected:
    std::optional<double> failure_at(double elapsed_s) const override {
        if (_failure.time()) return _failure.time();
        // Before the window ends no statistic failure is reported, because the figure can still
        // change.
        if (elapsed_s < _to) return std::nullopt;
        const auto stat = statistic();
        const Rule& r = rule();
        // A window without samples fails at its end too; e.g. a mean of 4.8 against a floor of 4.9
        // fails at _to.
        if (!stat || (r.min && *stat < *r.min) || (r.max && *stat > *r.max)) return _to;
        return std::nullopt;
    }
    double decided_at() const override { return _to; }
    std::optional<double> measured(double) const override { return statistic(); }
    std::string unit() const override {
        switch (rule().quantity) {
            case Quantity::Voltage: return "V";
            case Quantity::Current: return "A";
            case Quantity::Power: return "W";
        }
        return {};
    }
    std::string limit_text() const override {
        const Rule& r = rule();
        const std::string what = fmt::format("{} {}", kind_name(r.kind), quantity_name(r.quantity));
        std::string text;
        if (r.min && r.max)
            text = fmt::format("{} {} <= {} <= {} {}", number_text(*r.min), unit(), what, number_text(*r.max), unit());
        else if (r.min)
            text = fmt::format("{} >= {} {}", what, number_text(*r.min), unit());
        else
            text = fmt::format("{} <= {} {}", what, number_text(*r.max), unit());
        return text + window_text(r);
    }

private:
    double value(const RunSample& s) const {
        switch (rule().quantity) {
            case Quantity::Voltage: return s.voltage;
            case Quantity::Current: return s.current;
            // Power is taken per sample as voltage times current, not from the mean voltage and
            // mean current.
            case Quantity::Power: return s.voltage * s.current;
        }
        return 0.0;
    }
    std::optional<double> statistic() const {
        if (_count == 0) return std::nullopt;
        switch (rule().kind) {
            case RuleKind::Min: return _min;
            case RuleKind::Max: return _max;
            // Every other kind reaching this class is Mean.
            default: return _sum / static_cast<double>(_count);
        }
    }

    double _from;
    double _to;
    std::uint64_t _count = 0;
    double _sum = 0.0;
    // The infinities make the first sample set both extremes; they are read only when _count is
    // above 0.
    double _min = std::numeric_limits<double>::infinity();
    double _max = -std::numeric_limits<double>::infinity();
    FirstFailure _failure;
};

// Power transfer has started with the receiver's first Control Error packet.
class TransferStartCheck : public RuleCheck {
public:
    using RuleCheck::RuleCheck;
    int inputs() const override { return Packets; }
    void add_packet(double time, const qi::DecodedPacket& p) override {
        // Only the first good Control Error packet counts.
        if (!_start && control_error(p)) _start = time;
    }

protected:
    bool in_time() const { return _start && *_start <= rule().seconds; }
    // With seconds = 5 and no start by then, the rule fails at 5 once 5 s have elapsed; a start at
    // 6.2 s comes too late and changes nothing.
    std::optional<double> failure_at(double elapsed_s) const override {
        if (in_time() || elapsed_s < rule().seconds) return std::nullopt;
        return rule().seconds;
    }
    // A start in time passes the rule at once instead of at the deadline.
    double decided_at() const override { return in_time() ? *_start : rule().seconds; }
    std::optional<double> measured(double) const override { return _start; }
    std::string unit() const override { return "s"; }
    std::string limit_text() const override {
        return fmt::format("first control error within {} s", number_text(rule().seconds));
    }

private:
    std::optional<double> _start;
};

// Rules that look at every packet or output change until the end of the run and fail at the first
// offending one.
class WholeRunCheck : public RuleCheck {
public:
    WholeRunCheck(const Rule& rule, double duration_s) : RuleCheck(rule), _duration_s(duration_s) {}

protected:
    // A noted failure is certain as soon as it happens, whatever the elapsed time.
    std::optional<double> failure_at(double) const override { return _failure.time(); }
    double decided_at() const override { return _duration_s; }

    FirstFailure _failure;

private:
    double _duration_s;
};

class EptCheck : public WholeRunCheck {
public:
    using WholeRunCheck::WholeRunCheck;
    int inputs() const override { return Packets; }
    void add_packet(double time, const qi::DecodedPacket& p) override {
        const auto code = sound_value(p, qi::PacketType::EndPowerTransfer, "reason_code");
        // codes are the allowed reasons; with an empty list every End Power Transfer fails the
        // rule.
        if (!code || std::find(rule().codes.begin(), rule().codes.end(), *code) != rule().codes.end()) return;
        // The first offending reason is what the result shows as measured.
        if (!_first_code) _first_code = *code;
        _failure.note(time);
    }

protected:
    std::optional<double> measured(double) const override { return _first_code; }
    std::string measured_text(double) const override {
        return _first_code ? fmt::format("reason {}", *_first_code) : "none";
    }
    std::string limit_text() const override {
        if (rule().codes.empty()) return "no end power transfer";
        return fmt::format("end power transfer only with reason {}", fmt::join(rule().codes, ", "));
    }

private:
    std::optional<int> _first_code;
};

class ControlErrorCheck : public WholeRunCheck {
public:
    using WholeRunCheck::WholeRunCheck;
    int inputs() const override { return Packets; }
    void add_packet(double time, const qi::DecodedPacket& p) override {
        const auto value = control_error(p);
        // Packets before after_s are ignored, both for the limit and for the largest value
        // reported.
        if (!value || time < rule().after_s) return;
        const int size = std::abs(*value);
        // Tracks the largest magnitude, so -7 and 7 count alike.
        _largest = std::max(_largest.value_or(0), size);
        if (size > rule().limit) _failure.note(time);
    }

protected:
    std::optional<double> measured(double) const override {
        return _largest ? std::optional<double>(*_largest) : std::nullopt;
    }
    std::string limit_text() const override {
        return fmt::format("|control error| <= {} after {} s", rule().limit, number_text(rule().after_s));
    }

private:
    std::optional<int> _largest;
};

// Counts of offending inputs, failing at the first.
class CountCheck : public WholeRunCheck {
public:
    using WholeRunCheck::WholeRunCheck;

protected:
    // Reports 0, not none, when nothing offended.
    std::optional<double> measured(double) const override { return static_cast<double>(_count); }
    void count(double time) {
        ++_count;
        _failure.note(time);
    }

private:
    std::uint64_t _count = 0;
};

class ChecksumCheck : public CountCheck {
public:
    using CountCheck::CountCheck;
    int inputs() const override { return Packets; }
    void add_packet(double time, const qi::DecodedPacket& p) override {
        if (damaged(p)) count(time);
    }

protected:
    std::string limit_text() const override { return "no checksum errors"; }
};

// The output state comes with every measurement frame; each switch-off counts once.
class OutputCheck : public CountCheck {
public:
    using CountCheck::CountCheck;
    int inputs() const override { return Samples; }
    void add_sample(const RunSample& s) override {
        // Only an on-to-off change counts; since _on starts true, a run whose first sample is off
        // counts once, and a long off stretch still counts once.
        if (_on && !s.output_on) count(s.time);
        _on = s.output_on;
    }

protected:
    std::string limit_text() const override { return "output stays on"; }

private:
    bool _on = true;  // as a run starts
};

// Packets of one header per minute, in each whole minute of the window; a window that does not
// divide into minutes ends with a minute counted back from its end, and one shorter than a minute
// is judged at the rate it had.
class PacketRateCheck : public RuleCheck {
public:
    PacketRateCheck(const Rule& rule, double duration_s) : RuleCheck(rule) {
        const double from = rule.from_s.value_or(0.0);
        const double to = rule.to_s.value_or(duration_s);
        _from = from;
        // From 0 to 150 this makes [0, 60) and [60, 120); a start of 120 no longer fits a whole
        // minute.
        for (double start = from; start + MINUTE <= to; start += MINUTE) _windows.push_back({start, start + MINUTE});
        _whole_minutes = _windows.size();
        // The trailing window counts back from the end: for 0 to 150 it is [90, 150], overlapping
        // the second minute; for 0 to 45 it is [0, 45]; for 0 to 120 none is added. There is
        // always at least one window.
        if (_windows.empty() || _windows.back().end < to)
            _windows.push_back({std::max(from, to - MINUTE), to});
    }

    int inputs() const override { return Packets; }
    void add_packet(double time, const qi::DecodedPacket& p) override {
        if (p.header != rule().header || damaged(p) || time < _from) return;
        const auto minute = static_cast<std::size_t>((time - _from) / MINUTE);
        // Packets past the whole minutes give an index beyond them and are skipped here.
        if (minute < _whole_minutes) ++_windows[minute].packets;
        Window& last = _windows.back();
        // The trailing window also counts its own packets, so with windows up to 150 a packet at
        // 100 s counts in [60, 120) and in [90, 150).
        if (_windows.size() > _whole_minutes && time >= last.start && time < last.end) ++last.packets;
    }

protected:
    std::optional<double> failure_at(double elapsed_s) const override {
        for (const Window& w : _windows)
            if (w.end <= elapsed_s && w.rate() < rule().count) return w.end;
        return std::nullopt;
    }
    // The constructor always leaves a window, so back() is defined.
    double decided_at() const override { return _windows.back().end; }
    std::optional<double> measured(double elapsed_s) const override {
        std::optional<double> lowest;
        for (const Window& w : _windows)
            if (w.end <= elapsed_s) lowest = std::min(lowest.value_or(w.rate()), w.rate());
        return lowest;
    }
    std::string unit() const override { return "/min"; }
    std::string limit_text() const override {
        return fmt::format("at least {} packets 0x{:02X} per minute{}", rule().count, rule().header, window_text(rule()));
    }

private:
    static constexpr double MINUTE = 60.0;
    struct Window {
        double start;
        double end;
        std::uint64_t packets = 0;
        // Scaled to a minute, so 45 packets in a 45 s window give a rate of 60.
        double rate() const { return static_cast<double>(packets) * MINUTE / (end - start); }
    };
    double _from = 0.0;
    std::vector<Window> _windows;
    std::size_t _whole_minutes = 0;
};

}  // namespace

std::string RuleCheck::measured_text(double elapsed_s) const {
    const auto value = measured(elapsed_s);
    if (!value) return "none";
    const std::string u = unit();
    if (u.empty()) return number_text(*value);
    // A unit starting with '/' attaches without a space ("12/min"); others get one ("5 V").
    return u.front() == '/' ? number_text(*value) + u : fmt::format("{} {}", number_text(*value), u);
}

RuleResult RuleCheck::result(double elapsed_s) const {
    RuleResult r;
    r.name = _rule.name;
    r.measured = measured(elapsed_s);
    r.measured_text = measured_text(elapsed_s);
    r.limit_text = limit_text();
    const auto failure = failure_at(elapsed_s);
    // A failure time later than elapsed_s is not yet a failure.
    if (failure && *failure <= elapsed_s) {
        r.state = RuleState::Failed;
        r.first_failure_s = failure;
    } else if (elapsed_s >= decided_at()) {
        r.state = RuleState::Passed;
    }
    return r;
}

std::unique_ptr<RuleCheck> make_rule_check(const Rule& rule, double duration_s) {
    switch (rule.kind) {
        case RuleKind::TransferStartsWithin: return std::make_unique<TransferStartCheck>(rule);
        case RuleKind::Mean:
        case RuleKind::Min:
        case RuleKind::Max: return std::make_unique<StatisticCheck>(rule, duration_s);
        case RuleKind::NoEptExcept: return std::make_unique<EptCheck>(rule, duration_s);
        case RuleKind::ControlErrorWithin: return std::make_unique<ControlErrorCheck>(rule, duration_s);
        case RuleKind::MinPacketsPerMinute: return std::make_unique<PacketRateCheck>(rule, duration_s);
        case RuleKind::NoChecksumErrors: return std::make_unique<ChecksumCheck>(rule, duration_s);
        case RuleKind::OutputStaysOn: return std::make_unique<OutputCheck>(rule, duration_s);
    }
    // Reached only for a kind outside the switch; callers then receive nullptr.
    return nullptr;
}
