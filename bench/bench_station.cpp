// Judging a day-long run: a 10-rule plan over 24 hours of 2 ms samples (43.2 million) and 20 Qi
// packets a second, fed to the plan's rule checks as a recorded session is streamed through them.
// The baseline feeds the same inputs to a plan of one packet rule, which shows the generator's
// own share of the time.

#include <benchmark/benchmark.h>

#include "station/plan_evaluator.h"

namespace {

constexpr double DAY_S = 24 * 3600.0;
constexpr double SAMPLE_S = 0.002;
constexpr double PACKET_S = 0.05;

const char* TEN_RULES = R"({"name": "day", "duration_s": 86400, "rules": [
    {"name": "transfer starts", "kind": "transfer_starts_within", "seconds": 5},
    {"name": "mean power", "kind": "mean", "quantity": "power", "min": 4.5, "max": 6.0, "from_s": 10},
    {"name": "voltage floor", "kind": "min", "quantity": "voltage", "min": 4.75},
    {"name": "voltage ceiling", "kind": "max", "quantity": "voltage", "max": 5.25},
    {"name": "current ceiling", "kind": "max", "quantity": "current", "max": 1.5},
    {"name": "only charge complete", "kind": "no_ept_except", "codes": [1]},
    {"name": "steady control", "kind": "control_error_within", "limit": 20, "after_s": 10},
    {"name": "power reports", "kind": "min_packets_per_minute", "header": 4, "count": 10},
    {"name": "clean packets", "kind": "no_checksum_errors"},
    {"name": "output on", "kind": "output_stays_on"}]})";

const char* ONE_PACKET_RULE = R"({"name": "base", "duration_s": 86400, "rules": [
    {"name": "output on", "kind": "output_stays_on"}]})";

// The day's inputs in time order, made as they are fed: a slightly rippling 5 V / 1 A, and
// control error and power report packets in turn, decoded once (the decoder's own cost is the
// analyzer's, measured with it).
void feed_day(PlanEvaluator& evaluator) {
    const std::uint8_t report_bytes[] = {0x04, 0x80, 0x84};
    const qi::DecodedPacket report = qi::decode(qi::Direction::Ask, report_bytes);
    std::vector<qi::DecodedPacket> control_errors;
    for (int value = -3; value <= 3; ++value) {
        const auto byte = static_cast<std::uint8_t>(value);
        const std::uint8_t bytes[] = {0x03, byte, static_cast<std::uint8_t>(0x03 ^ byte)};
        control_errors.push_back(qi::decode(qi::Direction::Ask, bytes));
    }
    double next_packet = 0;
    std::uint64_t packet = 0;
    const auto samples = static_cast<std::uint64_t>(DAY_S / SAMPLE_S);
    for (std::uint64_t i = 0; i < samples; ++i) {
        const double t = static_cast<double>(i) * SAMPLE_S;
        const double ripple = static_cast<double>(i % 50) * 0.001;
        evaluator.add_sample({t, 5.0 + ripple, 1.0 - ripple});
        if (t >= next_packet) {
            const bool control = packet++ % 2 == 0;
            evaluator.add_packet(t, control ? control_errors[packet % 7] : report);
            next_packet += PACKET_S;
        }
    }
}

void evaluate_day(benchmark::State& state, const char* plan_json) {
    const TestPlan plan = parse_test_plan(plan_json);
    for (auto _ : state) {
        PlanEvaluator evaluator(plan);
        feed_day(evaluator);
        const PlanResult result = evaluator.finish();
        benchmark::DoNotOptimize(result.passed);
        if (!result.passed) state.SkipWithError("the day's run should pass");
    }
    state.counters["samples"] = DAY_S / SAMPLE_S;
}

void BM_Evaluate24hTenRules(benchmark::State& state) { evaluate_day(state, TEN_RULES); }
void BM_Feed24hBaseline(benchmark::State& state) { evaluate_day(state, ONE_PACKET_RULE); }

}  // namespace

BENCHMARK(BM_Evaluate24hTenRules)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Feed24hBaseline)->Unit(benchmark::kMillisecond)->Iterations(3);
