#pragma once
// A session on disk is up to three files sharing one name stem: the rows ("record_….csv", or any
// export CSV), the Qi packets ("….packets.jsonl") and the metadata ("….meta.json"). Only the rows
// are required: an older record or an export alone is a session too.

#include <filesystem>
#include <string>

inline constexpr std::string_view PACKETS_SUFFIX = ".packets.jsonl";
inline constexpr std::string_view METADATA_SUFFIX = ".meta.json";

struct SessionFiles {
    std::filesystem::path rows;
    std::filesystem::path packets;
    std::filesystem::path metadata;
};

// The files of the session `file` belongs to: given any of the three (a packets or metadata file
// dropped on the window names its rows too).
SessionFiles session_files(const std::filesystem::path& file);
