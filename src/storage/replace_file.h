#pragma once
// Writing the files the user keeps (settings, records, firmware, reports).

#include <filesystem>
#include <string_view>

// The platform's text line end, for the text files the user keeps.
#ifdef _WIN32
inline constexpr std::string_view TEXT_EOL = "\r\n";
#else
inline constexpr std::string_view TEXT_EOL = "\n";
#endif

// Replaces `file` with `content` through a temporary file in the same folder renamed over it, so a
// crash mid-write never leaves half a file. Throws std::runtime_error naming the file and the reason.
void replace_file_contents(const std::filesystem::path& file, std::string_view content);
