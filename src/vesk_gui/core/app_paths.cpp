#include "vesk_gui/core/app_paths.h"

#include <QCoreApplication>

namespace {
std::filesystem::path g_start_directory = ".";
}

std::filesystem::path start_directory() { return g_start_directory; }

QString resource_directory() { return QCoreApplication::applicationDirPath(); }

std::filesystem::path settings_path() { return g_start_directory / "settings.json"; }

void set_start_directory(const std::filesystem::path& dir) { g_start_directory = dir; }

std::filesystem::path start_directory_of(const char* argv0) {
    const std::filesystem::path parent = std::filesystem::path(argv0 ? argv0 : "").parent_path();
    return parent.empty() ? std::filesystem::path(".") : parent;
}
