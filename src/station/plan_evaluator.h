#pragma once
// Judges one run against a test plan as the run goes: samples and the receiver's decoded packets
// are fed in time order, and the state of every rule can be read at any moment (live rule states in
// the panel) or at the end (the verdict). Memory does not grow with the run, so a day-long
// recorded session is judged by streaming it through.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "qi/qi_packet.h"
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
    // A receiver's packet `time` seconds into the run; the transmitter's are not judged.
    void add_packet(double time, const qi::DecodedPacket& packet);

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
};

// The verdict of a recorded run, its packets read in order by a Qi decoder.
PlanResult evaluate_run(const TestPlan& plan, const RunInputs& inputs);
