/*
 * Turns a plan's JSON text into a TestPlan and refuses anything it does not fully understand,
 * throwing PlanError prefixed with the owner of the fault. parse_test_plan parses the text with a
 * nesting bound and checks the plan's own three keys. It then hands each element of "rules" to
 * parse_rule, which looks the kind up in the kinds() table to learn which extra keys that rule may
 * carry and reads them through Fields. Only after every rule has been read does check_windows test
 * each rule's window against the duration, and with_duration reruns that same check for a new
 * duration.
 */
#include "station/test_plan.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

#include "vesk_gui/core/bounded_json.h"

using nlohmann::json;

namespace {

// A plan nests four levels (the plan, its rules, a rule, a rule's codes); anything much deeper is
// not a plan, and refusing it as it opens keeps a text of a million "[" from exhausting the stack.
constexpr int MAX_NESTING = 16;

// One row of the kind table: the enum value, its spelling in JSON and the extra keys a rule of
// that kind may have. parse_rule adds "name" and "kind" to these before checking the rule's keys.
struct KindInfo {
    RuleKind kind;
    const char* name;
    std::set<std::string> keys;  // beside "name" and "kind"
};

// Built once on first call and shared by parse_rule and kind_name. A kind with no row here cannot
// be written in a plan, and kind_name returns an empty name for it.
const std::vector<KindInfo>& kinds() {
    static const std::vector<KindInfo> table{
        {RuleKind::TransferStartsWithin, "transfer_starts_within", {"seconds"}},
        {RuleKind::Mean, "mean", {"quantity", "min", "max", "from_s", "to_s"}},
        {RuleKind::Min, "min", {"quantity", "min", "max", "from_s", "to_s"}},
        {RuleKind::Max, "max", {"quantity", "min", "max", "from_s", "to_s"}},
        {RuleKind::NoEptExcept, "no_ept_except", {"codes"}},
        {RuleKind::ControlErrorWithin, "control_error_within", {"limit", "after_s"}},
        {RuleKind::MinPacketsPerMinute, "min_packets_per_minute", {"header", "count", "from_s", "to_s"}},
        {RuleKind::NoChecksumErrors, "no_checksum_errors", {}},
        {RuleKind::OutputStaysOn, "output_stays_on", {}},
    };
    return table;
}

// Reads the keys of one JSON object, each failure naming its owner ("rule \"mean power\"").
class Fields {
public:
    // Holds a reference to the object, so a Fields must not outlive the json it reads; every
    // Fields here is a local beside its object.
    Fields(const json& object, std::string owner) : _object(object), _owner(std::move(owner)) {}

    // Every reading error goes through here, so each message starts with its owner, e.g. rule
    // "mean power": "min" is above "max".
    [[noreturn]] void fail(const std::string& what) const { throw PlanError(fmt::format("{}: {}", _owner, what)); }

    bool has(const char* key) const { return _object.contains(key); }

    // Uses at(), so callers must check presence first with require or has; otherwise json's own
    // exception escapes instead of a PlanError. Whole numbers are accepted too and converted to
    // double.
    double number(const char* key) const {
        const json& value = _object.at(key);
        if (!value.is_number()) fail(fmt::format("\"{}\" must be a number", key));
        return value.get<double>();
    }
    // An absent key gives an empty optional, but a key present with a non-number value is still an
    // error, so "min": null fails rather than meaning no bound.
    std::optional<double> optional_number(const char* key) const {
        return has(key) ? std::optional<double>(number(key)) : std::nullopt;
    }
    // The range is checked on the long long before narrowing, so 300 for a 0..255 field is
    // reported with its range. A value written 3.0 is stored as a float by the parser and fails
    // the whole-number test.
    int integer(const char* key, int min, int max) const {
        const json& value = _object.at(key);
        if (!value.is_number_integer()) fail(fmt::format("\"{}\" must be a whole number", key));
        const auto n = value.get<long long>();
        if (n < min || n > max) fail(fmt::format("\"{}\" must be from {} to {}", key, min, max));
        return static_cast<int>(n);
    }
    std::string text(const char* key) const {
        const json& value = _object.at(key);
        if (!value.is_string()) fail(fmt::format("\"{}\" must be a text", key));
        return value.get<std::string>();
    }
    void require(const char* key) const {
        if (!has(key)) fail(fmt::format("\"{}\" is missing", key));
    }
    void allow_only(const std::set<std::string>& keys) const {
        for (const auto& [key, value] : _object.items())
            if (!keys.contains(key)) fail(fmt::format("unknown key \"{}\"", key));
    }

private:
    const json& _object;
    std::string _owner;
};

// Inspects the raw value because it runs before the element is known to be an object. Without a
// text "name" the rule is named by its 1-based position, so index 0 becomes "rule 1".
std::string rule_owner(const json& rule, std::size_t index) {
    if (rule.is_object() && rule.contains("name") && rule["name"].is_string())
        return fmt::format("rule \"{}\"", rule["name"].get<std::string>());
    return fmt::format("rule {}", index + 1);
}

// Matches the text against quantity_name of each quantity, so the JSON spellings are exactly those
// quantity_name returns; case counts.
Quantity parse_quantity(const Fields& f) {
    f.require("quantity");
    const std::string name = f.text("quantity");
    for (const Quantity q : {Quantity::Voltage, Quantity::Current, Quantity::Power})
        if (name == quantity_name(q)) return q;
    // fail is [[noreturn]], so no return is needed after it.
    f.fail(fmt::format("\"quantity\" must be voltage, current or power, not \"{}\"", name));
}

Rule parse_rule(const json& object, std::size_t index) {
    // The owner is worked out before the object check, so even a number in the rules list is
    // reported as "rule N".
    const Fields f(object, rule_owner(object, index));
    if (!object.is_object()) f.fail("must be an object");
    f.require("name");
    f.require("kind");
    Rule rule;
    rule.name = f.text("name");
    if (rule.name.empty()) f.fail("\"name\" must not be empty");
    const std::string kind = f.text("kind");
    // Linear search over the table by exact spelling: "Mean" does not match "mean".
    const auto info = std::find_if(kinds().begin(), kinds().end(), [&](const KindInfo& k) { return kind == k.name; });
    if (info == kinds().end()) f.fail(fmt::format("unknown kind \"{}\"", kind));
    rule.kind = info->kind;
    // Copies the row's keys, so adding "name" and "kind" leaves the shared table untouched.
    std::set<std::string> allowed = info->keys;
    allowed.insert({"name", "kind"});
    // The key check comes before any value is read, so a misspelt "maximum" beside "min" is
    // reported as an unknown key rather than passing with no upper bound.
    f.allow_only(allowed);

    // Keys are checked in the listed order, so a rule missing both "header" and "count" is
    // reported as missing "header".
    const auto require_all = [&](std::initializer_list<const char*> keys) {
        for (const char* key : keys) f.require(key);
    };
    switch (rule.kind) {
        case RuleKind::TransferStartsWithin:
            require_all({"seconds"});
            rule.seconds = f.number("seconds");
            break;
        case RuleKind::Mean:
        case RuleKind::Min:
        case RuleKind::Max:
            rule.quantity = parse_quantity(f);
            rule.min = f.optional_number("min");
            rule.max = f.optional_number("max");
            // At least one bound is needed; equal bounds such as min 5 and max 5 pass.
            if (!rule.min && !rule.max) f.fail("needs \"min\", \"max\" or both");
            if (rule.min && rule.max && *rule.min > *rule.max) f.fail("\"min\" is above \"max\"");
            break;
        case RuleKind::NoEptExcept: {
            require_all({"codes"});
            const json& codes = object.at("codes");
            if (!codes.is_array()) f.fail("\"codes\" must be a list of whole numbers");
            // Codes keep their order and any duplicates, and an empty list is accepted. Each code
            // is range-checked as long long before get<int>, so 256 or -1 fails instead of being
            // stored.
            for (const json& code : codes) {
                if (!code.is_number_integer() || code.get<long long>() < 0 || code.get<long long>() > 255)
                    f.fail("\"codes\" must be a list of whole numbers from 0 to 255");
                rule.codes.push_back(code.get<int>());
            }
            break;
        }
        case RuleKind::ControlErrorWithin:
            require_all({"limit"});
            rule.limit = f.integer("limit", 0, 128);
            // A missing after_s means the steady part starts at 0 s; its range against the run is
            // checked in check_windows.
            rule.after_s = f.optional_number("after_s").value_or(0.0);
            break;
        case RuleKind::MinPacketsPerMinute:
            require_all({"header", "count"});
            rule.header = f.integer("header", 0, 255);
            // count starts at 1, so a minimum of zero packets cannot be written.
            rule.count = f.integer("count", 1, 100000);
            break;
        case RuleKind::NoChecksumErrors:
        case RuleKind::OutputStaysOn:
            break;
    }
    // Kinds whose key set lacks from_s and to_s were already refused in allow_only if they carry
    // them, so for those kinds these stay empty.
    if (f.has("from_s")) rule.from_s = f.number("from_s");
    if (f.has("to_s")) rule.to_s = f.number("to_s");
    return rule;
}

// The windows every rule looks at must lie inside a run of `duration_s` seconds.
void check_windows(const TestPlan& plan) {
    // An empty from_s means 0 and an empty to_s means the full duration. For a 60 s run: to_s 90
    // fails, from_s 30 with to_s 30 fails as empty, and from_s 10 alone gives 10 to 60 s.
    for (const Rule& rule : plan.rules) {
        const auto fail = [&](const std::string& what) {
            throw PlanError(fmt::format("rule \"{}\": {}", rule.name, what));
        };
        const double from = rule.from_s.value_or(0.0);
        const double to = rule.to_s.value_or(plan.duration_s);
        if (from < 0) fail("\"from_s\" must not be negative");
        if (to > plan.duration_s) fail(fmt::format("\"to_s\" {:g} is after the end of the {:g} s run", to, plan.duration_s));
        if (from >= to) fail(fmt::format("the window from {:g} s to {:g} s is empty", from, to));
        // seconds must lie above 0 and at most the run: in a 60 s run, 60 passes while 0 and 61
        // fail.
        if (rule.kind == RuleKind::TransferStartsWithin && (rule.seconds <= 0 || rule.seconds > plan.duration_s))
            fail(fmt::format("\"seconds\" must be above 0 and at most the {:g} s of the run", plan.duration_s));
        // after_s must lie from 0 up to but not at the end: in a 60 s run, 59.5 passes and 60
        // fails.
        if (rule.kind == RuleKind::ControlErrorWithin && (rule.after_s < 0 || rule.after_s >= plan.duration_s))
            fail(fmt::format("\"after_s\" must be from 0 to before the end of the {:g} s run", plan.duration_s));
    }
}

}  // namespace

// Reverse lookup in the kind table; an enum value with no row gives an empty string.
const char* kind_name(RuleKind kind) {
    for (const KindInfo& info : kinds())
        if (info.kind == kind) return info.name;
    return "";
}

const char* quantity_name(Quantity quantity) {
    switch (quantity) {
        case Quantity::Voltage: return "voltage";
        case Quantity::Current: return "current";
        case Quantity::Power: return "power";
    }
    return "";
}

// Checks run in this order: JSON syntax and depth, object shape, unknown keys, missing keys,
// values, each rule, duplicate names, then windows. The first failure is the only one reported.
TestPlan parse_test_plan(const std::string& json_text) {
    json root;
    try {
        root = parse_bounded_json<json>(json_text, MAX_NESTING);
    } catch (const json::exception& e) {
        // Not only a syntax error: a number beyond a double (1e400) is refused as out of range.
        throw PlanError(fmt::format("plan: not valid JSON ({})", e.what()));
    } catch (const JsonTooDeep& e) {
        throw PlanError(fmt::format("plan: {}", e.what()));
    }
    const Fields f(root, "plan");
    if (!root.is_object()) f.fail("must be a JSON object");
    f.allow_only({"name", "duration_s", "rules"});
    // Unknown keys are reported before missing ones, so a plan with "durations" in place of
    // "duration_s" gets the unknown-key message.
    for (const char* key : {"name", "duration_s", "rules"}) f.require(key);
    TestPlan plan;
    plan.name = f.text("name");
    if (plan.name.empty()) f.fail("\"name\" must not be empty");
    plan.duration_s = f.number("duration_s");
    if (plan.duration_s <= 0) f.fail("\"duration_s\" must be above 0");
    const json& rules = root.at("rules");
    // An empty list is refused just like a value that is not a list.
    if (!rules.is_array() || rules.empty()) f.fail("\"rules\" must be a list of at least one rule");
    std::set<std::string> names;
    // Names are compared exactly, so "Power" and "power" are different rules. A repeated name is
    // only found after that rule has fully parsed, so a malformed duplicate reports its own fault
    // first.
    for (std::size_t i = 0; i < rules.size(); ++i) {
        Rule rule = parse_rule(rules[i], i);
        if (!names.insert(rule.name).second)
            throw PlanError(fmt::format("rule \"{}\": another rule has the same name", rule.name));
        plan.rules.push_back(std::move(rule));
    }
    // Runs after every rule has parsed, so a value error in a later rule is reported before a
    // window error in an earlier one.
    check_windows(plan);
    return plan;
}

TestPlan load_test_plan(const std::filesystem::path& file) {
    // Binary mode hands the parser the bytes exactly as stored.
    std::ifstream in(file, std::ios::binary);
    if (!in) throw PlanError(fmt::format("cannot read the plan {}", file.string()));
    std::stringstream text;
    text << in.rdbuf();
    // bad() catches a read that failed part way; a file that read through without error is parsed
    // whatever its length.
    if (in.bad()) throw PlanError(fmt::format("cannot read the plan {}", file.string()));
    return parse_test_plan(text.str());
}

// Takes the plan by value, so the caller's plan keeps its own duration whether or not this throws.
TestPlan with_duration(TestPlan plan, double duration_s) {
    // Written as !(x > 0) so that NaN fails too, since every comparison with NaN is false.
    if (!(duration_s > 0)) throw PlanError("the duration must be above 0 s");
    plan.duration_s = duration_s;
    // A rule with to_s 50 fails when the run is shortened to 30 s, while a rule without to_s
    // simply follows the new end.
    check_windows(plan);
    return plan;
}
