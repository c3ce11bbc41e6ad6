#pragma once
// A test plan: a name, a duration and the rules a unit must pass, read from the JSON that the
// station's users and their scripts write:
//   {"name": "5 W basic", "duration_s": 60, "rules": [{"name": "mean power", "kind": "mean", ...}]}
// Reading is strict: an unknown key, a value of the wrong type or a window the run cannot have is
// a PlanError naming the rule, so that nothing runs on a plan that does not say what was meant.

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

class PlanError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class RuleKind {
    TransferStartsWithin,
    Mean,
    Min,
    Max,
    NoEptExcept,
    ControlErrorWithin,
    MinPacketsPerMinute,
    NoChecksumErrors,
    OutputStaysOn,
};

enum class Quantity { Voltage, Current, Power };

struct Rule {
    std::string name;
    RuleKind kind = RuleKind::NoChecksumErrors;
    // Measurement rules (mean, min, max): the quantity, its bounds and the window of the run.
    Quantity quantity = Quantity::Voltage;
    std::optional<double> min;
    std::optional<double> max;
    std::optional<double> from_s;  // empty: from the start
    std::optional<double> to_s;    // empty: to the end
    double seconds = 0;            // transfer_starts_within
    std::vector<int> codes;        // no_ept_except: the reasons allowed
    int limit = 0;                 // control_error_within: largest |control error|
    double after_s = 0;            // control_error_within: start of the steady part
    int header = 0;                // min_packets_per_minute
    int count = 0;                 // min_packets_per_minute
};

struct TestPlan {
    std::string name;
    double duration_s = 0;
    std::vector<Rule> rules;
};

// Parses a plan; throws PlanError with a message for the person who wrote it.
TestPlan parse_test_plan(const std::string& json_text);
// Reads and parses a plan file; a file that cannot be read is a PlanError too.
TestPlan load_test_plan(const std::filesystem::path& file);
// The plan run for `duration_s` seconds instead of its own: throws PlanError naming the first rule
// whose window does not fit into the shorter run.
TestPlan with_duration(TestPlan plan, double duration_s);

const char* kind_name(RuleKind kind);
const char* quantity_name(Quantity quantity);
