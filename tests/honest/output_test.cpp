// The output switch shows what the tester reports, and every switch of the window, the battery
// simulator's included, reaches the tester.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QtTest/QTest>

#include <algorithm>

#include "support/event_loop.h"
#include "support/form_part.h"
#include "support/isolated_settings.h"
#include "support/sim_process.h"
#include "vesk_gui/core/output_tracker.h"
#include "vesk_gui/main_window/battery_simulator.h"
#include "vesk_gui/main_window/output_switch.h"
#include "vesk_gui/main_window/vesk_mainwindow.h"

namespace {

using HonestOutputTest = IsolatedSettingsTest;
using Shown = OutputTracker::Shown;

long count_text(const SimProcess& sim, const std::string& text) {
    const auto texts = sim.texts();
    return std::count(texts.begin(), texts.end(), text);
}

}  // namespace

TEST(OutputTracker, ShowsTheReportedStateAndACommandUntilAFrameConfirmsIt) {
    enum Op { Command, Report, Clear };
    const struct Step {
        Op op;
        bool on;
        double t;
        Shown shown;
        bool refused;
    } steps[] = {
        {Report, true, 0.0, {true, true}, false},
        {Command, false, 1.0, {false, false}, false},
        // A frame in flight still reports "on": the command stands.
        {Report, true, 1.5, {false, false}, false},
        {Report, false, 1.6, {false, true}, false},
        {Command, true, 2.0, {true, false}, false},
        // The tester keeps its output off past the grace time: its report wins.
        {Report, false, 3.5, {false, true}, true},
        {Clear, false, 4.0, {std::nullopt, false}, false},
        {Command, true, 5.0, {true, false}, false},
    };
    OutputTracker tracker;
    EXPECT_EQ(tracker.shown(), (Shown{std::nullopt, false}));
    for (const Step& s : steps) {
        bool refused = false;
        if (s.op == Command) tracker.command(s.on, s.t);
        if (s.op == Report) refused = tracker.report(s.on, s.t);
        if (s.op == Clear) tracker.clear();
        EXPECT_EQ(tracker.shown(), s.shown) << s.t;
        EXPECT_EQ(refused, s.refused) << s.t;
    }
}

TEST_F(HonestOutputTest, TheSwitchSendsTheCommandAndShowsWhatTheTesterReports) {
    SimProcess sim({"--profile", "constant"});
    VeskMainwindow window;
    QLabel* state = window.output_switch->state_label();
    QPushButton* button = window.output_switch->button();
    EXPECT_EQ(state->text(), "输出：—");
    EXPECT_FALSE(button->isEnabled());

    form_part<QPushButton>(window, "btnConnect")->click();
    ASSERT_TRUE(wait_until([&] { return state->text() == "输出：开"; }, 5000)) << state->text().toStdString();
    EXPECT_EQ(button->text(), "关闭输出");

    button->click();
    // Until a frame shows it, the window knows only what it sent.
    EXPECT_EQ(state->text(), "输出：关（已发送，待确认）");
    EXPECT_TRUE(sim.wait_for_command([](const auto& c) { return SimProcess::is_text(c, "OUTP OFF"); }));
    EXPECT_TRUE(wait_until([&] { return state->text() == "输出：关"; }, 3000)) << state->text().toStdString();
    EXPECT_FALSE(window.output_state());
    EXPECT_EQ(button->text(), "打开输出");

    button->click();
    EXPECT_TRUE(sim.wait_for_command([](const auto& c) { return SimProcess::is_text(c, "OUTP ON"); }));
    EXPECT_TRUE(wait_until([&] { return state->text() == "输出：开"; }, 3000)) << state->text().toStdString();

    form_part<QPushButton>(window, "btnConnect")->click();
    EXPECT_EQ(state->text(), "输出：—");
    EXPECT_FALSE(button->isEnabled());
}

// A simulation that reached its target switched the output off; the next one must switch it on
// again and count only once current flows.
TEST_F(HonestOutputTest, ASecondBatteryRunSwitchesTheOutputOnAndCharges) {
    SimProcess sim({"--profile", "constant", "--vout-mv", "5000", "--isense-ma", "2000"});
    VeskMainwindow window;
    BatterySimulator* battery = window.battery_simulator;
    battery->load_battery_model(QUARN_SOURCE_DIR "/resources/Li-ion.csv");
    form_part<QPushButton>(window, "btnConnect")->click();
    ASSERT_TRUE(window.api());
    // 0.1 Wh from 99.5 % to 100 %: 1.8 J, a fraction of a second at 10 W.
    auto* soc = form_part<QDoubleSpinBox>(window, "spinBoxBatSimCurrent");
    form_part<QDoubleSpinBox>(window, "spinBoxBatSimCap")->setValue(0.1);
    form_part<QDoubleSpinBox>(window, "spinBoxBatSimStop")->setValue(100);

    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        soc->setValue(99.5);
        form_part<QPushButton>(window, "btnBatSim")->click();
        ASSERT_TRUE(battery->running());
        EXPECT_TRUE(wait_until([&] { return count_text(sim, "OUTP ON") == run; }, 3000));
        ASSERT_TRUE(wait_until([&] { return !battery->running(); }, 8000));
        EXPECT_DOUBLE_EQ(soc->value(), 100.0);
        EXPECT_TRUE(wait_until([&] { return count_text(sim, "OUTP OFF") == run; }, 3000));
        EXPECT_TRUE(wait_until([&] { return window.output_switch->state_label()->text() == "输出：关"; }, 3000));
    }
    form_part<QPushButton>(window, "btnConnect")->click();
}
