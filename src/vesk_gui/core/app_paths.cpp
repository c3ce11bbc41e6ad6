#include "vesk_gui/core/app_paths.h"

#include <QCoreApplication>
#include <QStandardPaths>

#include <unistd.h>

namespace {
std::filesystem::path g_start_directory = ".";
}

std::filesystem::path start_directory() { return g_start_directory; }

QString resource_directory() {
    // Read from the running program's own path rather than asked of the application object, so that
    // start-up can log it before that object exists.
    static const QString dir = [] {
        std::error_code ec;
        const auto program = std::filesystem::canonical("/proc/self/exe", ec);
        return ec ? QCoreApplication::applicationDirPath() : QString::fromStdString(program.parent_path().string());
    }();
    return dir;
}

std::filesystem::path settings_path() { return g_start_directory / "settings.json"; }

void set_start_directory(const std::filesystem::path& dir) { g_start_directory = dir; }

std::filesystem::path start_directory_of(const char* argv0) {
    const std::filesystem::path parent = std::filesystem::path(argv0 ? argv0 : "").parent_path();
    const std::filesystem::path dir = parent.empty() ? std::filesystem::path(".") : parent;
    return ::access(dir.c_str(), W_OK) == 0 ? dir : per_user_directory();
}

std::filesystem::path per_user_directory() {
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty()) documents = QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
    const std::filesystem::path dir = std::filesystem::path(documents.toStdString()) / "Quarn";
    std::error_code ignored;  // a folder that cannot be made shows up as a failed save, with its message
    std::filesystem::create_directories(dir, ignored);
    return dir;
}
