#pragma once
// Small session files written into a temporary folder for one test.

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

class SessionFolder {
public:
    std::filesystem::path path(std::string_view name) const {
        return std::filesystem::path(_dir.path().toStdString()) / name;
    }
    std::filesystem::path write(std::string_view name, std::string_view content) const {
        const auto file = path(name);
        std::ofstream(file, std::ios::binary) << content;
        return file;
    }

private:
    QTemporaryDir _dir;
};
