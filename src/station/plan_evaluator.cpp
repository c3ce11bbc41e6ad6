/*
 * Builds one check per plan rule and keeps, beside the owning list, two lists of plain pointers to
 * the checks that take samples and those that take packets, so each input goes only to the checks
 * that asked for it. The owning list keeps the plan's order, which states() and finish() report
 * in.
 */
#include "station/plan_evaluator.h"

#include <algorithm>

#include "qi/qi_decoder.h"
#include "station/rule_checks.h"

PlanEvaluator::PlanEvaluator(const TestPlan& plan) : _duration_s(plan.duration_s) {
    for (const Rule& rule : plan.rules) {
        auto check = make_rule_check(rule, plan.duration_s);
        // A check may sit in both lists; get() is read before the move, and the object keeps its
        // address after it.
        if (check->inputs() & RuleCheck::Samples) _sample_checks.push_back(check.get());
        if (check->inputs() & RuleCheck::Packets) _packet_checks.push_back(check.get());
        _checks.push_back(std::move(check));
    }
}

PlanEvaluator::~PlanEvaluator() = default;

void PlanEvaluator::add_sample(const RunSample& sample) {
    for (RuleCheck* check : _sample_checks) check->add_sample(sample);
}

void PlanEvaluator::add_packet(double time, const qi::DecodedPacket& packet) {
    // Packets in any other direction are dropped here before any check sees them.
    if (packet.direction != qi::Direction::Ask) return;
    for (RuleCheck* check : _packet_checks) check->add_packet(time, packet);
}

std::vector<RuleResult> PlanEvaluator::states(double elapsed_s) const {
    std::vector<RuleResult> results;
    results.reserve(_checks.size());
    for (const auto& check : _checks) results.push_back(check->result(elapsed_s));
    return results;
}

PlanResult PlanEvaluator::finish() const {
    PlanResult result;
    result.rules = states(_duration_s);
    // all_of is true over no rules, so a plan without rules passes.
    result.passed = std::all_of(result.rules.begin(), result.rules.end(),
                                [](const RuleResult& r) { return r.state == RuleState::Passed; });
    return result;
}

PlanResult evaluate_run(const TestPlan& plan, const RunInputs& inputs) {
    PlanEvaluator evaluator(plan);
    for (const RunSample& s : inputs.samples) evaluator.add_sample(s);
    qi::Decoder decoder;
    for (const RecordedPacket& p : inputs.packets)
        evaluator.add_packet(p.time, decoder.read(qi_direction(p.direction), p.bytes, p.time));
    return evaluator.finish();
}
