/*
 * Maps any of a session's three files to all three, stripping a companion suffix to get the stem;
 * otherwise the file itself is the rows.
 */
#include "sessions/session_files.h"

SessionFiles session_files(const std::filesystem::path& file) {
    std::string stem = file.filename().string();
    bool companion = false;
    for (const auto suffix : {PACKETS_SUFFIX, METADATA_SUFFIX})
        if (stem.ends_with(suffix)) {
            stem.resize(stem.size() - suffix.size());
            companion = true;
        }
    const auto folder = file.parent_path();
    if (!companion) stem = file.stem().string();
    // For example, run.meta.json gives run.csv, run.packets.jsonl and itself.
    return {companion ? folder / (stem + ".csv") : file, folder / (stem + std::string(PACKETS_SUFFIX)),
            folder / (stem + std::string(METADATA_SUFFIX))};
}
