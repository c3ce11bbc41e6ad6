// A test plan as a user or a script may write it. It is read into a plan that keeps its promises
// (a run of positive length, every rule's window inside it, rule names unique) and that a run can
// be judged against, or it is refused with a PlanError saying why; nothing else escapes.

#include <cmath>
#include <cstdint>
#include <set>
#include <string>

#include "fuzz_support.h"
#include "station/plan_evaluator.h"
#include "station/test_plan.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TestPlan plan;
    try {
        plan = parse_test_plan(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const PlanError& e) {
        FUZZ_CHECK(std::string(e.what()).size() > 0);
        return 0;
    }
    FUZZ_CHECK(plan.duration_s > 0 && std::isfinite(plan.duration_s));
    std::set<std::string> names;
    for (const Rule& rule : plan.rules) {
        FUZZ_CHECK(names.insert(rule.name).second);
        FUZZ_CHECK(rule.from_s.value_or(0) < rule.to_s.value_or(plan.duration_s));
        FUZZ_CHECK(rule.to_s.value_or(plan.duration_s) <= plan.duration_s);
    }
    with_duration(plan, plan.duration_s);  // its own length fits, or the reading let a window through

    RunInputs run;
    run.samples.push_back({0.0, 5.0, 1.0});
    run.samples.push_back({plan.duration_s, 5.0, 1.0});
    const PlanResult result = evaluate_run(plan, run);
    FUZZ_CHECK(result.rules.size() == plan.rules.size());
    return 0;
}
