// Reading test plans: the documented shape is accepted, and every mistake stops the plan with a
// message naming the rule at fault.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "station/test_plan.h"

namespace {

// A plan around one rule given as JSON text.
std::string plan_with(const std::string& rule, double duration_s = 60) {
    // std::to_string of a double writes six decimals, e.g. 60 becomes "60.000000", which is still
    // a JSON number. `rule` is pasted between the brackets as is, so two comma-separated objects
    // make two rules, as the duplicate-name case uses.
    return R"({"name": "p", "duration_s": )" + std::to_string(duration_s) + R"(, "rules": [)" + rule + "]}";
}

// Reads the example plan shipped in the source tree and checks rules by position, so reordering
// that file's rules breaks the indices here.
TEST(TestPlan, ExamplePlanReadsEveryRule) {
    const TestPlan plan = load_test_plan(QUARN_SOURCE_DIR "/resources/plans/5w-basic.json");
    EXPECT_EQ(plan.name, "5 W basic");
    EXPECT_EQ(plan.duration_s, 60);
    // ASSERT rather than EXPECT, because the indexed reads below would go past the vector if fewer
    // than nine rules came back.
    ASSERT_EQ(plan.rules.size(), 9u);
    const Rule& mean = plan.rules[1];
    EXPECT_EQ(mean.name, "mean power");
    EXPECT_EQ(mean.kind, RuleKind::Mean);
    EXPECT_EQ(mean.quantity, Quantity::Power);
    EXPECT_EQ(mean.min, 4.5);
    EXPECT_EQ(mean.max, 6.0);
    EXPECT_EQ(mean.from_s, 10);
    EXPECT_EQ(mean.to_s, 60);
    // A bound that is not given stays std::nullopt rather than taking a default number.
    EXPECT_EQ(plan.rules[2].max, std::nullopt);
    EXPECT_EQ(plan.rules[4].codes, std::vector<int>{1});
    EXPECT_EQ(plan.rules[5].limit, 20);
    EXPECT_EQ(plan.rules[5].after_s, 10);
    EXPECT_EQ(plan.rules[6].header, 4);
    EXPECT_EQ(plan.rules[6].count, 10);
    EXPECT_EQ(plan.rules[8].kind, RuleKind::OutputStaysOn);
}

// One malformed plan: a label used for the test's name and printout, the JSON text, and the
// expected message.
struct BadPlan {
    const char* what;
    std::string json;
    std::string message;  // the message, or its start
};

// gtest calls this overload to show the parameter. Printing only the label keeps the
// 200000-character nesting case out of failure output.
void PrintTo(const BadPlan& plan, std::ostream* out) { *out << plan.what; }

class BadPlans : public testing::TestWithParam<BadPlan> {};

// Only PlanError is caught, so any other exception type escapes and gtest reports it as a failure.
// FAIL() returns from the test body rather than throwing, so the catch never swallows it.
TEST_P(BadPlans, AreRefusedNamingTheFault) {
    try {
        parse_test_plan(GetParam().json);
        FAIL() << "accepted";
    } catch (const PlanError& e) {
        // Whole messages, but for the parser's own explanation after "not valid JSON (".
        EXPECT_THAT(e.what(), testing::StartsWith(GetParam().message));
    }
}

// The zero-duration case uses an otherwise valid rule, so only the duration is at fault. The "key
// of another kind" case shows "from_s" is refused for a kind that takes no window. Rules without a
// name are named by their position counted from 1.
INSTANTIATE_TEST_SUITE_P(
    Messages, BadPlans,
    testing::Values(
        BadPlan{"not json", "{\"name\": ", "plan: not valid JSON ("},
        BadPlan{"number beyond a double", "{\"name\": \"a\", \"duration_s\": 1e400, \"rules\": []}",
                "plan: not valid JSON ("},
        BadPlan{"nested too deep", std::string(100000, '[') + std::string(100000, ']'),
                "plan: containers nested deeper than 16 levels"},
        BadPlan{"unknown plan key", R"({"name": "p", "duration_s": 5, "rules": [], "extra": 1})",
                "plan: unknown key \"extra\""},
        BadPlan{"no rules", R"({"name": "p", "duration_s": 5, "rules": []})",
                "plan: \"rules\" must be a list of at least one rule"},
        BadPlan{"duration as text", R"({"name": "p", "duration_s": "60", "rules": []})",
                "plan: \"duration_s\" must be a number"},
        BadPlan{"zero duration", plan_with(R"({"name": "a", "kind": "no_checksum_errors"})", 0),
                "plan: \"duration_s\" must be above 0"},
        BadPlan{"unknown rule key", plan_with(R"({"name": "mean power", "kind": "mean", "quantity": "power", "mx": 6})"),
                "rule \"mean power\": unknown key \"mx\""},
        BadPlan{"key of another kind", plan_with(R"({"name": "clean", "kind": "no_checksum_errors", "from_s": 3})"),
                "rule \"clean\": unknown key \"from_s\""},
        BadPlan{"unknown kind", plan_with(R"({"name": "x", "kind": "median"})"), "rule \"x\": unknown kind \"median\""},
        BadPlan{"rule without a name", plan_with(R"({"kind": "no_checksum_errors"})"), "rule 1: \"name\" is missing"},
        BadPlan{"quantity unknown", plan_with(R"({"name": "q", "kind": "min", "quantity": "energy", "min": 1})"),
                "rule \"q\": \"quantity\" must be voltage, current or power, not \"energy\""},
        BadPlan{"bound as text", plan_with(R"({"name": "q", "kind": "max", "quantity": "current", "max": "1.5"})"),
                "rule \"q\": \"max\" must be a number"},
        BadPlan{"no bound", plan_with(R"({"name": "q", "kind": "mean", "quantity": "power"})"),
                "rule \"q\": needs \"min\", \"max\" or both"},
        BadPlan{"bounds crossed", plan_with(R"({"name": "q", "kind": "mean", "quantity": "power", "min": 6, "max": 4})"),
                "rule \"q\": \"min\" is above \"max\""},
        BadPlan{"window past the end", plan_with(R"({"name": "w", "kind": "mean", "quantity": "power", "min": 1, "to_s": 90})"),
                "rule \"w\": \"to_s\" 90 is after the end of the 60 s run"},
        BadPlan{"empty window",
                plan_with(R"({"name": "w", "kind": "mean", "quantity": "power", "min": 1, "from_s": 30, "to_s": 20})"),
                "rule \"w\": the window from 30 s to 20 s is empty"},
        BadPlan{"negative start", plan_with(R"({"name": "w", "kind": "min", "quantity": "voltage", "min": 1, "from_s": -1})"),
                "rule \"w\": \"from_s\" must not be negative"},
        BadPlan{"start limit past the end", plan_with(R"({"name": "t", "kind": "transfer_starts_within", "seconds": 61})"),
                "rule \"t\": \"seconds\" must be above 0 and at most the 60 s of the run"},
        BadPlan{"steady part past the end", plan_with(R"({"name": "c", "kind": "control_error_within", "limit": 5, "after_s": 60})"),
                "rule \"c\": \"after_s\" must be from 0 to before the end of the 60 s run"},
        BadPlan{"fractional limit", plan_with(R"({"name": "c", "kind": "control_error_within", "limit": 2.5})"),
                "rule \"c\": \"limit\" must be a whole number"},
        BadPlan{"header out of range", plan_with(R"({"name": "r", "kind": "min_packets_per_minute", "header": 300, "count": 1})"),
                "rule \"r\": \"header\" must be from 0 to 255"},
        BadPlan{"codes not a list", plan_with(R"({"name": "e", "kind": "no_ept_except", "codes": 1})"),
                "rule \"e\": \"codes\" must be a list of whole numbers"},
        BadPlan{"missing count", plan_with(R"({"name": "r", "kind": "min_packets_per_minute", "header": 4})"),
                "rule \"r\": \"count\" is missing"},
        BadPlan{"same name twice",
                plan_with(R"({"name": "a", "kind": "no_checksum_errors"}, {"name": "a", "kind": "output_stays_on"})"),
                "rule \"a\": another rule has the same name"}),
    [](const testing::TestParamInfo<BadPlan>& info) {
        // gtest test names allow only letters, digits and underscores, so "number beyond a double"
        // becomes "number_beyond_a_double". Labels must stay distinct after this mapping, since
        // gtest refuses duplicate parameter names. The cast avoids isalnum's undefined behaviour
        // on negative chars.
        std::string name = info.param.what;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

// Changing the duration rechecks every window against the new run. At 90 s every window still
// fits; at 30 s "mean power", whose window ends at 60 s as the first test checks, no longer fits.
TEST(TestPlan, ShorterRunMustStillHoldEveryWindow) {
    const TestPlan plan = load_test_plan(QUARN_SOURCE_DIR "/resources/plans/5w-basic.json");
    EXPECT_EQ(with_duration(plan, 90).duration_s, 90);
    try {
        with_duration(plan, 30);
        FAIL() << "accepted";
    } catch (const PlanError& e) {
        // STREQ compares the whole message, not a prefix as in the parameterised cases.
        EXPECT_STREQ(e.what(), "rule \"mean power\": \"to_s\" 60 is after the end of the 30 s run");
    }
}

// A missing file ends in the same exception type as a malformed plan, so one catch covers both.
TEST(TestPlan, MissingFileIsAPlanError) {
    EXPECT_THROW(load_test_plan("/nonexistent/plan.json"), PlanError);
}

}  // namespace
