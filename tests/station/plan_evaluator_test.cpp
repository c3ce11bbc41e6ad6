// Judging runs: a good run of the example plan passes; each fault fails exactly its rule, at the
// moment it happened; live states move from pending to decided as the run goes.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "qi/qi_decoder.h"
#include "station/plan_evaluator.h"

namespace {

TestPlan example_plan() { return load_test_plan(QUARN_SOURCE_DIR "/resources/plans/5w-basic.json"); }

// A receiver's packet of one message byte, as a session stores it.
RecordedPacket packet(double time, std::uint8_t header, std::uint8_t message, bool checksum_ok = true) {
    const auto checksum = static_cast<std::uint8_t>(header ^ message ^ (checksum_ok ? 0 : 0xFF));
    return {time, PacketDirection::Ask, {header, message, checksum}};
}

// A 60 s run that passes the example plan: 5 V and 1 A, control errors of 2 from 1 s on, a power
// report every 2 s and a "charge complete" end of power transfer just before the end.
struct GoodRun {
    double voltage_dip_at = -1;
    double current_spike_at = -1;
    double current_from_10_s = 1.0;
    double control_from = 1.0;
    double big_control_error_at = -1;
    double power_reports_until = 60;
    double ept_3_at = -1;
    double bad_checksum_at = -1;
    double output_off_at = -1;

    RunInputs build() const {
        RunInputs in;
        for (int i = 0; i < 600; ++i) {
            const double t = i * 0.1;
            double v = 5.0;
            double a = t >= 10 ? current_from_10_s : 1.0;
            if (std::abs(t - voltage_dip_at) < 1e-9) v = 4.6;
            if (std::abs(t - current_spike_at) < 1e-9) a = 1.6;
            in.samples.push_back({t, v, a, output_off_at < 0 || t < output_off_at});
        }
        for (int i = 0; i < 240; ++i) {
            const double t = i * 0.25;
            if (t >= control_from) in.packets.push_back(packet(t, 0x03, t == big_control_error_at ? 25 : 2));
            if (i % 8 == 0 && t < power_reports_until) in.packets.push_back(packet(t, 0x04, 128));
            if (t == ept_3_at) in.packets.push_back(packet(t, 0x02, 3));
            if (t == bad_checksum_at) {
                // Damaged packets of the kinds the rules read: judged for their checksum only.
                in.packets.push_back(packet(t, 0x04, 128, false));
                in.packets.push_back(packet(t, 0x03, 100, false));
                in.packets.push_back(packet(t, 0x02, 3, false));
            }
            // The transmitter's packets, even damaged ones with a header the rules count, are not judged.
            if (i % 4 == 1) in.packets.push_back({t, PacketDirection::Fsk, {0x04, 0x80, 0x00}});
        }
        in.packets.push_back(packet(59.5, 0x02, 1));
        return in;
    }
};

TEST(PlanEvaluator, GoodRunPassesWithItsMeasuredValues) {
    const PlanResult result = evaluate_run(example_plan(), GoodRun{}.build());
    EXPECT_TRUE(result.passed);
    ASSERT_EQ(result.rules.size(), 9u);
    for (const RuleResult& r : result.rules) {
        EXPECT_EQ(r.state, RuleState::Passed) << r.name;
        EXPECT_FALSE(r.first_failure_s) << r.name;
    }
    EXPECT_EQ(result.rules[0].measured, 1.0);  // first control error at 1 s
    EXPECT_NEAR(*result.rules[1].measured, 5.0, 1e-9);
    EXPECT_EQ(result.rules[1].measured_text, "5 W");
    EXPECT_EQ(result.rules[1].limit_text, "4.5 W <= mean power <= 6 W from 10 s to 60 s");
    EXPECT_EQ(result.rules[2].limit_text, "min voltage >= 4.75 V");
    EXPECT_EQ(result.rules[5].measured, 2.0);
    EXPECT_EQ(result.rules[6].measured, 30.0);  // one report every 2 s
    EXPECT_EQ(result.rules[6].measured_text, "30/min");
    EXPECT_EQ(result.rules[7].measured, 0.0);
}

struct Fault {
    const char* what;
    std::function<void(GoodRun&)> apply;
    std::string failed_rule;
    double failed_at;
    std::string measured_text;
};

void PrintTo(const Fault& fault, std::ostream* out) { *out << fault.what; }

class Faults : public testing::TestWithParam<Fault> {};

TEST_P(Faults, FailOnlyTheirRuleAtTheMomentOfTheFault) {
    GoodRun run;
    GetParam().apply(run);
    const PlanResult result = evaluate_run(example_plan(), run.build());
    EXPECT_FALSE(result.passed);
    for (const RuleResult& r : result.rules) {
        if (r.name == GetParam().failed_rule) {
            EXPECT_EQ(r.state, RuleState::Failed);
            ASSERT_TRUE(r.first_failure_s);
            EXPECT_NEAR(*r.first_failure_s, GetParam().failed_at, 1e-9);
            EXPECT_EQ(r.measured_text, GetParam().measured_text);
        } else {
            EXPECT_EQ(r.state, RuleState::Passed) << r.name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    KnownAnswers, Faults,
    testing::Values(Fault{"late_transfer", [](GoodRun& r) { r.control_from = 7.0; }, "transfer starts", 5.0, "7 s"},
                    Fault{"low_power", [](GoodRun& r) { r.current_from_10_s = 0.8; }, "mean power", 60.0, "4 W"},
                    Fault{"voltage_dip", [](GoodRun& r) { r.voltage_dip_at = 33.3; }, "voltage floor", 33.3, "4.6 V"},
                    Fault{"current_spike", [](GoodRun& r) { r.current_spike_at = 20.0; }, "current ceiling", 20.0, "1.6 A"},
                    Fault{"wrong_ept", [](GoodRun& r) { r.ept_3_at = 45.0; }, "only charge complete", 45.0, "reason 3"},
                    Fault{"control_error", [](GoodRun& r) { r.big_control_error_at = 12.0; }, "steady control", 12.0, "25"},
                    Fault{"few_reports", [](GoodRun& r) { r.power_reports_until = 15.0; }, "power reports", 60.0, "8/min"},
                    Fault{"bad_checksums", [](GoodRun& r) { r.bad_checksum_at = 22.5; }, "clean packets", 22.5, "3"},
                    Fault{"output_off", [](GoodRun& r) { r.output_off_at = 40.0; }, "output on", 40.0, "1"}),
    [](const testing::TestParamInfo<Fault>& info) { return std::string(info.param.what); });

TEST(PlanEvaluator, ControlErrorBeforeTheSteadyPartIsAllowed) {
    GoodRun run;
    run.big_control_error_at = 5.0;
    EXPECT_TRUE(evaluate_run(example_plan(), run.build()).passed);
}

TEST(PlanEvaluator, LiveStatesAreDecidedOnlyWhenCertain) {
    GoodRun run;
    run.voltage_dip_at = 33.3;
    const RunInputs in = run.build();
    PlanEvaluator evaluator(example_plan());
    for (const RunSample& s : in.samples)
        if (s.time <= 40) evaluator.add_sample(s);
    qi::Decoder decoder;
    for (const RecordedPacket& p : in.packets)
        if (p.time <= 40) evaluator.add_packet(p.time, decoder.read(qi_direction(p.direction), p.bytes, p.time));

    const auto at_40 = evaluator.states(40);
    EXPECT_EQ(at_40[0].state, RuleState::Passed);   // transfer started at 1 s
    EXPECT_EQ(at_40[1].state, RuleState::Pending);  // the mean is judged at 60 s
    EXPECT_EQ(at_40[2].state, RuleState::Failed);   // the dip at 33.3 s cannot be undone
    EXPECT_EQ(at_40[3].state, RuleState::Pending);
    EXPECT_EQ(at_40[6].state, RuleState::Pending);  // its minute is not over
    EXPECT_FALSE(at_40[6].measured);
}

TEST(PlanEvaluator, MissingTransferFailsAtItsLimitNotBefore) {
    GoodRun run;
    run.control_from = 100;
    PlanEvaluator evaluator(example_plan());
    for (const RunSample& s : run.build().samples) evaluator.add_sample(s);
    EXPECT_EQ(evaluator.states(4.9)[0].state, RuleState::Pending);
    const RuleResult at_5 = evaluator.states(5.0)[0];
    EXPECT_EQ(at_5.state, RuleState::Failed);
    EXPECT_EQ(at_5.first_failure_s, 5.0);
    EXPECT_EQ(at_5.measured_text, "none");
}

TEST(PlanEvaluator, PacketRateCountsTheLastMinuteBackFromTheEnd) {
    // 150 s: minutes 0-60 and 60-120 are whole, 90-150 covers the rest. Reports every 5 s stop at
    // 130 s, so the whole minutes hold 12 each and the last one 8 (90 to 125).
    const TestPlan plan = parse_test_plan(R"({"name": "p", "duration_s": 150, "rules": [
        {"name": "reports", "kind": "min_packets_per_minute", "header": 4, "count": 10}]})");
    RunInputs in;
    for (double t = 0; t < 130; t += 5) in.packets.push_back(packet(t, 0x04, 0));
    const RuleResult r = evaluate_run(plan, in).rules[0];
    EXPECT_EQ(r.state, RuleState::Failed);
    EXPECT_EQ(r.first_failure_s, 150.0);
    EXPECT_EQ(r.measured, 8.0);
}

TEST(PlanEvaluator, WindowWithoutSamplesFails) {
    const TestPlan plan = parse_test_plan(R"({"name": "p", "duration_s": 10, "rules": [
        {"name": "v", "kind": "mean", "quantity": "voltage", "min": 1}]})");
    const RuleResult r = evaluate_run(plan, {}).rules[0];
    EXPECT_EQ(r.state, RuleState::Failed);
    EXPECT_EQ(r.first_failure_s, 10.0);
    EXPECT_EQ(r.measured_text, "none");
}

}  // namespace
