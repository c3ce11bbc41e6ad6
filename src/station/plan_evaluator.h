#pragma once
// Judges one run against a test plan as the run goes: samples, packets and output switching are
// fed in time order, and the state of every rule can be read at any moment (live rule states in
// the panel) or at the end (the verdict). Memory does not grow with the run, so a day-long
// recorded session is judged by streaming it through.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "station/run_inputs.h"
#include "station/test_plan.h"

enum class RuleState { Pending, Passed, Failed };

struct RuleResult {
    std::string name;
    RuleState state = RuleState::Pending;
    std::optional<double> measured;  // in the rule's unit; empty when nothing was measured
    std::string measured_text;       // "5.02 W", "none"
    std::string limit_text;          // "4.5 W <= mean power <= 6 W"
    std::optional<double> first_failure_s;  // seconds from the start of the run
};

struct PlanResult {
    bool passed = false;
    std::vector<RuleResult> rules;
};

class RuleCheck;

class PlanEvaluator {
public:
    explicit PlanEvaluator(const TestPlan& plan);
    ~PlanEvaluator();
    PlanEvaluator(const PlanEvaluator&) = delete;
    PlanEvaluator& operator=(const PlanEvaluator&) = delete;

    void add_sample(const RunSample& sample);
    void add_packet(const RunPacket& packet);
    void add_output_change(const OutputChange& change);

    // Every rule as it stands `elapsed_s` seconds into the run: failed once a failure is certain,
    // passed once its window is over without one, pending before.
    std::vector<RuleResult> states(double elapsed_s) const;
    // The verdict of the whole run: every rule at the plan's end; passed when all passed.
    PlanResult finish() const;

private:
    double _duration_s;
    std::vector<std::unique_ptr<RuleCheck>> _checks;
    std::vector<RuleCheck*> _sample_checks;
    std::vector<RuleCheck*> _packet_checks;
    std::vector<RuleCheck*> _output_checks;
};

// The verdict of a recorded run.
PlanResult evaluate_run(const TestPlan& plan, const RunInputs& inputs);
