#pragma once
// The test station's own settings, kept in station.json in the start folder beside settings.json:
// the results database (a SQLite file or a postgresql:// address, never a password), the last
// plan, the operator and the report format.

#include <filesystem>
#include <string>

struct StationSettings {
    std::string results_target;  // empty: results.db in the start folder
    std::string plan_file;
    std::string operator_name;
    std::string report_format = "pdf";  // "pdf" or "html"

    // The file's settings; defaults for a missing file, and for a damaged one (with a warning).
    static StationSettings load(const std::filesystem::path& file);
    // Throws std::runtime_error when the file cannot be written.
    void save(const std::filesystem::path& file) const;
};
