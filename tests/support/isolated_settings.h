#pragma once
// A test fixture that gives each test a start folder of its own (settings.json lands there), fresh
// settings and a port registry listing no ports unless the test writes some.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "vesk_gui/core/app_paths.h"
#include "vesk_gui/core/setting.h"

class IsolatedSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        _dir = std::filesystem::temp_directory_path() / ("quarn-test-" + std::to_string(::getpid()));
        std::filesystem::create_directories(_dir);
        set_start_directory(_dir);
        setting = Setting();
        _registry = _dir / "ports.json";
        write_registry("[]");
        setenv("VESK_VIRTUAL_PORTS", _registry.c_str(), 1);
    }
    void TearDown() override { std::filesystem::remove_all(_dir); }

    void write_registry(const std::string& json) const { std::ofstream(_registry) << json; }

    std::filesystem::path _dir;
    std::filesystem::path _registry;
};
