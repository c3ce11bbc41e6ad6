#pragma once
// One finished run as the results database keeps it.

#include <string>
#include <vector>

#include "station/plan_evaluator.h"

struct RunRecord {
    std::string uid;         // unique across stations: a queued run is never stored twice
    std::string started_at;  // UTC, ISO 8601 ("2026-12-17T01:02:03Z")
    std::string station;     // the computer's host name
    std::string dut;         // the unit's serial number or label
    std::string plan;
    std::string operator_name;
    std::string tester_serial;
    std::string firmware;
    bool passed = false;
    double duration_s = 0;
    std::string report_path;
    std::string session_path;
    std::vector<RuleResult> rules;
};

// A new unique id and the current UTC time for a run starting now.
std::string new_run_uid();
std::string utc_now_iso();
