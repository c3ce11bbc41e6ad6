// The tool windows as start-up wires them to the main window, against a simulated tester.
#include <gtest/gtest.h>

#include <QtTest/QTest>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <unistd.h>

#include <qcustomplot.h>

#include "app/application_windows.h"
#include "support/event_loop.h"
#include "support/form_part.h"
#include "support/isolated_settings.h"
#include "support/sim_process.h"
#include "ui_graphics.h"
#include "vesk_gui/core/app_paths.h"
#include "vesk_gui/core/setting.h"
#include "vesk_gui/dialogs/vesk_graphics.h"
#include "vesk_gui/dialogs/vesk_settings.h"
#include "vesk_gui/main_window/battery_simulator.h"
#include "vesk_gui/main_window/vesk_mainwindow.h"
#include "vesk_gui/windows/result_graph_window.h"
#include "vesk_gui/windows/transparent_floating_window.h"

using WiringTest = IsolatedSettingsTest;

TEST_F(WiringTest, ButtonsOpenTheToolWindowsAndClosingTheMainWindowClosesThem) {
    // ApplicationWindows builds the main window and every tool window with the same connections
    // start-up makes, so buttons on the main window drive the others.
    ApplicationWindows windows;
    VeskMainwindow& main = windows.main_window();
    // Test programs do not sit beside the example model; the application loads it the same way.
    main.battery_simulator->load_example_model(QUARN_SOURCE_DIR "/resources/Li-ion.csv");
    // The model combo lists the loaded model by its file's base name.
    EXPECT_EQ(form_part<QComboBox>(main, "comboBatSimCurve")->currentText(), "Li-ion");

    form_part<QPushButton>(main, "btnRecordFloatWindow")->click();
    EXPECT_TRUE(windows.floating_window().isVisible());
    // Emitting the main window's readings signal reaches the floating window, which formats 6.25
    // as 06.250 W.
    emit main.uip_values_signal(5.0, 1.25, 6.25);
    EXPECT_EQ(windows.floating_window().power_label->text(), "06.250 W");

    // The preview plots the loaded model as 1001 points whose voltage runs from 3.0 to 4.2.
    form_part<QPushButton>(main, "btnBatSimPreview")->click();
    ResultGraphWindow& result = windows.result_window();
    EXPECT_TRUE(result.isVisible());
    EXPECT_EQ(result.x_data.size(), 1001);
    EXPECT_DOUBLE_EQ(result.y_data.front(), 3.0);
    EXPECT_DOUBLE_EQ(result.y_data.back(), 4.2);

    form_part<QPushButton>(main, "btnSettings")->click();
    form_part<QPushButton>(main, "btnGraphics")->click();
    EXPECT_TRUE(windows.settings_dialog().isVisible());
    EXPECT_TRUE(windows.graphics_dialog().isVisible());
    // A new data length reaches the live buffers.
    windows.graphics_dialog().ui->spinDataLength->setValue(2000);
    // setValue does not emit editingFinished, so the edit is finished by hand.
    emit windows.graphics_dialog().ui->spinDataLength->editingFinished();
    // The new length is read back from the main window's live data buffer, not from the settings.
    EXPECT_EQ(main.data().read().data_length(), 2000);
    // Anti-aliasing reaches the live chart and the result graph alike.
    windows.graphics_dialog().ui->checkBoxAntialias->setChecked(false);
    // Both plots must turn anti-aliasing of plottables off, which shows the graphics dialog's
    // signal is connected to the live chart and to the result graph.
    for (QCustomPlot* plot : std::initializer_list<QCustomPlot*>{form_part<LivePlot>(main, "widgetGraph1"), result.plot})
        EXPECT_TRUE(plot->notAntialiasedElements().testFlag(QCP::aePlottables));
    windows.graphics_dialog().ui->checkBoxAntialias->setChecked(true);
    for (QCustomPlot* plot : std::initializer_list<QCustomPlot*>{form_part<LivePlot>(main, "widgetGraph1"), result.plot})
        EXPECT_TRUE(plot->antialiasedElements().testFlag(QCP::aePlottables));

    // Closing the main window hides every tool window that ApplicationWindows created.
    main.close();
    EXPECT_FALSE(windows.floating_window().isVisible());
    EXPECT_FALSE(result.isVisible());
    EXPECT_FALSE(windows.settings_dialog().isVisible());
    EXPECT_FALSE(windows.graphics_dialog().isVisible());
}

TEST_F(WiringTest, BatterySimulationChargesByTheTestersEnergyAndSwitchesOffAtTheTarget) {
    // 5 V x 1.2 A = 6 W into 0.1 Wh (360 J): from 99 % to 100 % takes 3.6 J, well under a second.
    SimProcess sim({"--profile", "constant", "--vout-mv", "5000", "--isense-ma", "1200"});
    ApplicationWindows windows;
    VeskMainwindow& main = windows.main_window();
    main.battery_simulator->load_example_model(QUARN_SOURCE_DIR "/resources/Li-ion.csv");
    // Connecting opens the simulator's port, and api() must be non-null before the simulation can
    // drive the output.
    form_part<QPushButton>(main, "btnConnect")->click();
    ASSERT_TRUE(main.api());
    // These three fields set the capacity, the starting level and the target; a target of 100
    // makes the run end on its own.
    form_part<QDoubleSpinBox>(main, "spinBoxBatSimCap")->setValue(0.1);
    form_part<QDoubleSpinBox>(main, "spinBoxBatSimCurrent")->setValue(99);
    form_part<QDoubleSpinBox>(main, "spinBoxBatSimStop")->setValue(100);
    // Starting the simulation switches the output on, opens the result graph and moves its
    // crosshair as the level rises.
    form_part<QPushButton>(main, "btnBatSim")->click();

    EXPECT_TRUE(sim.wait_for_command([](const auto& c) { return SimProcess::is_text(c, "OUTP ON"); }));
    ASSERT_TRUE(wait_until([&] { return main.battery_simulator->running(); }, 2000));
    EXPECT_TRUE(windows.result_window().isVisible());
    ASSERT_TRUE(wait_until([&] { return windows.result_window().vLine != nullptr; }, 2000));
    // Waits up to five seconds for the level to reach the target and the simulation to stop by
    // itself.
    ASSERT_TRUE(wait_until([&] { return !main.battery_simulator->running(); }, 5000));
    EXPECT_TRUE(sim.wait_for_command([](const auto& c) { return SimProcess::is_text(c, "OUTP OFF"); }));
    // On stopping, the level field and the crosshair both show the target, and the button text
    // returns to its idle label.
    EXPECT_DOUBLE_EQ(form_part<QDoubleSpinBox>(main, "spinBoxBatSimCurrent")->value(), 100.0);
    EXPECT_DOUBLE_EQ(windows.result_window().vLine->point1->coords().x(), 100.0);
    EXPECT_EQ(form_part<QPushButton>(main, "btnBatSim")->text(), "点击开启功能");

    // Stopping acquisition stops a running simulation as its button does.
    form_part<QDoubleSpinBox>(main, "spinBoxBatSimCurrent")->setValue(10);
    form_part<QPushButton>(main, "btnBatSim")->click();
    ASSERT_TRUE(wait_until([&] { return main.battery_simulator->running(); }, 2000));
    // Clicking connect again stops acquisition, which stops the running simulation at once and
    // makes the capacity field editable again.
    form_part<QPushButton>(main, "btnConnect")->click();
    EXPECT_FALSE(main.battery_simulator->running());
    EXPECT_TRUE(form_part<QDoubleSpinBox>(main, "spinBoxBatSimCap")->isEnabled());
}
