/*
 * Reads and writes the station's settings as a flat JSON object; load never throws for a missing
 * or unparsable file, and save writes all four keys every time.
 */
#include "vesk_gui/station/station_settings.h"

#include <nlohmann/json.hpp>

#include <fstream>

#include "logging/log.h"
#include "storage/replace_file.h"

StationSettings StationSettings::load(const std::filesystem::path& file) {
    StationSettings s;
    std::ifstream in(file);
    // A file that cannot be opened, a missing one included, gives the defaults without a warning.
    if (!in) return s;
    try {
        const auto j = nlohmann::json::parse(in);
        s.results_target = j.value("results_target", s.results_target);
        s.plan_file = j.value("plan_file", s.plan_file);
        s.operator_name = j.value("operator", s.operator_name);
        const std::string format = j.value("report_format", s.report_format);
        // Any other value, such as "PDF", leaves the default "pdf" in place.
        if (format == "pdf" || format == "html") s.report_format = format;
        else LOG_WARNING("{}: report_format \"{}\" is neither pdf nor html; pdf is used", file.string(), format);
    } catch (const nlohmann::json::exception& e) {
        LOG_WARNING("{} cannot be read ({}); the station's defaults are used", file.string(), e.what());
        // A key of the wrong type throws as well, so any error drops every key already read, not
        // just the bad one.
        return StationSettings{};
    }
    return s;
}

void StationSettings::save(const std::filesystem::path& file) const {
    const nlohmann::ordered_json j{{"results_target", results_target},
                                   {"plan_file", plan_file},
                                   {"operator", operator_name},
                                   {"report_format", report_format}};
    replace_file_contents(file, j.dump(4) + "\n");
}
