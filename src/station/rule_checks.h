#pragma once
// One check per rule of a plan, fed the run's inputs in time order. Each keeps only what its
// verdict needs (counts, extremes, the first failure), never the inputs themselves.

#include <memory>
#include <optional>
#include <string>

#include "station/plan_evaluator.h"

class RuleCheck {
public:
    enum Input { Samples = 1, Packets = 2 };

    explicit RuleCheck(const Rule& rule) : _rule(rule) {}
    virtual ~RuleCheck() = default;

    virtual int inputs() const = 0;
    virtual void add_sample(const RunSample&) {}
    // A receiver's packet `time` seconds into the run.
    virtual void add_packet(double /*time*/, const qi::DecodedPacket&) {}

    RuleResult result(double elapsed_s) const;

protected:
    // The moment the rule failed, once that is certain `elapsed_s` into the run.
    virtual std::optional<double> failure_at(double elapsed_s) const = 0;
    // From this moment on a rule without a failure has passed.
    virtual double decided_at() const = 0;
    virtual std::optional<double> measured(double elapsed_s) const = 0;
    virtual std::string measured_text(double elapsed_s) const;
    virtual std::string unit() const { return {}; }
    virtual std::string limit_text() const = 0;

    const Rule& rule() const { return _rule; }

private:
    Rule _rule;
};

std::unique_ptr<RuleCheck> make_rule_check(const Rule& rule, double duration_s);
