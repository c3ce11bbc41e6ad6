#pragma once
// Writing the files the user keeps (settings, records, firmware, reports).

#include <filesystem>
#include <string_view>

// Replaces `file` with `content` through a temporary file in the same folder renamed over it, so a
// crash mid-write never leaves half a file. Throws std::runtime_error naming the file and the reason.
void replace_file_contents(const std::filesystem::path& file, std::string_view content);
