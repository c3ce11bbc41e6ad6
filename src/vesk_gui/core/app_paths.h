#pragma once
// Process-wide places and names fixed at start-up.

#include <QString>

#include <filesystem>

inline constexpr const char* VERSION = "Ver1.0.0";

// The folder of the path by which the program was started (the current folder when that path has
// none): it holds settings.json and the debug log.
std::filesystem::path start_directory();
// The folder of the program's own files (icon, font, translation, example battery model).
QString resource_directory();
std::filesystem::path settings_path();

// Fixed once at start-up from argv[0]; tests point it at a folder of their own. A start folder the
// user cannot write to (an installed program's folder) gives way to the per-user folder, so that
// settings and records are never lost to a failed save.
void set_start_directory(const std::filesystem::path& dir);
std::filesystem::path start_directory_of(const char* argv0);
// "Quarn" in the user's documents folder (or home folder), made when missing.
std::filesystem::path per_user_directory();
