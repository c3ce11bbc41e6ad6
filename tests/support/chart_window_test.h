#pragma once
// Fixture of the tests that drive the live chart in a real main window, offscreen: fresh settings in
// a folder of the test's own, the window shown and its history emptied, and samples fed 20 ms apart.

#include <gtest/gtest.h>

#include <QTest>

#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include "vesk_gui/core/app_paths.h"
#include "vesk_gui/core/sample_ingest.h"
#include "vesk_gui/core/setting.h"
#include "vesk_gui/main_window/vesk_mainwindow.h"

class ChartWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        _dir = std::filesystem::temp_directory_path() / ("quarn-chart-window-" + std::to_string(::getpid()));
        std::filesystem::create_directories(_dir);
        set_start_directory(_dir);
        setting = Setting();
        window = std::make_unique<VeskMainwindow>();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->on_btnGraphClear_clicked(true);  // the start-up's zero sample goes
        graph = window->graph;
    }
    void TearDown() override {
        window.reset();
        std::filesystem::remove_all(_dir);
    }

    // The next sample, 20 ms after the one before. An entry carries the arrival of the sample before
    // it, so entry n sits at 0.02 n s.
    void add_next_sample(double volts, double amps) {
        const double start = window->data().read().start_time();
        window->data().add_sample(volts, amps, start + 0.02 * (_n + 1), OPEN_R);
        ++_n;
    }

    std::filesystem::path _dir;
    std::unique_ptr<VeskMainwindow> window;
    RealtimeGraph* graph = nullptr;
    long long _n = 0;  // samples fed so far
};
