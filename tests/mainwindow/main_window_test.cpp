// The main window against simulated testers on pseudo-terminals, with real widgets offscreen.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QTabBar>
#include <QTabWidget>
#include <QDoubleSpinBox>
#include <QTest>
#include <QWheelEvent>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>

#include <signal.h>

#include "app/application_windows.h"
#include "support/event_loop.h"
#include "support/form_part.h"
#include "support/log_capture.h"
#include "support/sim_process.h"
#include "support/window_layout.h"
#include "vesk_custom/custom_message_box.h"
#include "vesk_gui/core/app_paths.h"
#include "vesk_gui/core/realtime_data.h"
#include "vesk_gui/core/setting.h"
#include "vesk_gui/dialogs/device_selection_dialog.h"
#include "vesk_gui/main_window/vesk_mainwindow.h"
#include "vesk_gui_template/applestyledisplay.h"

namespace {

class MainWindowTest : public ::testing::Test {
protected:
    // Each test runs in a fresh per-process directory under the system temp dir, which becomes the
    // start directory, so settings.json lands there and is deleted in TearDown; the global setting
    // is reset to defaults so no stored port or flag carries over from an earlier test.
    void SetUp() override {
        _dir = std::filesystem::temp_directory_path() / ("quarn-mainwindow-" + std::to_string(::getpid()));
        std::filesystem::create_directories(_dir);
        set_start_directory(_dir);
        setting = Setting();
        // No tester unless a test starts a simulator (which points this variable at its own registry).
        _empty_registry = _dir / "no-ports.json";
        std::ofstream(_empty_registry) << "[]";
        // The final 1 overwrites the variable, so a registry left pointing at an earlier test's
        // simulator is replaced.
        setenv("VESK_VIRTUAL_PORTS", _empty_registry.c_str(), 1);
    }
    void TearDown() override { std::filesystem::remove_all(_dir); }

    // Reads the status label; the tests expect "已连接" when connected, "未连接" after a user
    // disconnect, "连接已断开" after a loss and "Bootloader模式" for a bootloader handle.
    static QString connection_label(VeskMainwindow& window) { return form_part<QLabel>(window, "labelConnectState")->text(); }

    std::filesystem::path _dir;
    std::filesystem::path _empty_registry;
};

TEST_F(MainWindowTest, ConnectShowsLiveValuesAndDisconnectStopsTheStream) {
    // The simulator reports a constant 5000 mV and 1200 mA, so the cards must read 5.000 V, 1.200
    // A and their product 6.000 W.
    SimProcess sim({"--profile", "constant", "--vout-mv", "5000", "--isense-ma", "1200"});
    VeskMainwindow window;
    form_part<QPushButton>(window, "btnConnect")->click();

    EXPECT_EQ(connection_label(window), "已连接");
    EXPECT_EQ(window.title_bar->label->text(), " Quarn 无线充电测试仪 上位机 Ver1.0.0 - " + QString::fromStdString(sim.port()));
    // After connecting, the window must send a frame matched by is_frame(c, 8) and then "getmsg
    // 20", the 20 ms default period that also appears below as the data timer and chart interval.
    ASSERT_TRUE(sim.wait_for_command([](const auto& c) { return SimProcess::is_frame(c, 8); }));
    ASSERT_TRUE(sim.wait_for_command([](const auto& c) { return SimProcess::is_text(c, "getmsg 20"); }));
    // qWaitFor polls until the first streamed sample reaches the voltage card or 5 s pass.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form_part<AppleStyleDisplay>(window, "lcdVoltage")->text() == "5.000"; }, 5000));
    // Default interp 1: digit count 7, three decimals on the cards.
    EXPECT_EQ(form_part<AppleStyleDisplay>(window, "lcdCurrent")->text(), "1.200");
    EXPECT_EQ(form_part<AppleStyleDisplay>(window, "lcdPower")->text(), "6.000");
    EXPECT_EQ(window.vesk_thread()->data_timer->interval(), 20);
    EXPECT_EQ(window.graph->frame_interval_ms(), 20);
    EXPECT_EQ(window.state_lcd_refresh->interval_ms(), 100);  // the cards at their default 10 fps

    // A second click on the same button disconnects: api() turns false, the chart and data timer
    // stop, and the tester is told "getmsg 0".
    form_part<QPushButton>(window, "btnConnect")->click();
    EXPECT_FALSE(window.api());
    EXPECT_EQ(connection_label(window), "未连接");
    // Without a port the caption loses its " - port" suffix and returns to the plain program name.
    EXPECT_EQ(window.title_bar->label->text(), "Quarn  无线充电测试仪上位机 Ver1.0.0");
    EXPECT_FALSE(window.graph->live());
    EXPECT_FALSE(window.vesk_thread()->data_timer->isActive());
    EXPECT_TRUE(sim.wait_for_command([](const auto& c) { return SimProcess::is_text(c, "getmsg 0"); }));
    // The history ends with what the tester measured: the disconnection adds no sample.
    const auto history = window.data().read();
    const auto n = history.update_count();
    // At least two samples prove the stream ran; the last must still be the simulator's 5.0 V and
    // 1.2 A, not a zero sample.
    ASSERT_GT(n, 1);
    EXPECT_EQ(history.voltages()[n - 1], 5.0);
    EXPECT_EQ(history.currents()[n - 1], 1.2);
}

TEST_F(MainWindowTest, AHalfTypedSamplePeriodNeverReachesTheTester) {
    SimProcess sim({"--profile", "constant"});
    VeskMainwindow window;
    window.show();
    form_part<QPushButton>(window, "btnConnect")->click();
    ASSERT_TRUE(sim.wait_for_command([](const auto& c) { return SimProcess::is_text(c, "getmsg 20"); }));

    QDoubleSpinBox* period = form_part<QDoubleSpinBox>(window, "doubleSpinBoxSampleRate");
    period->setFocus();
    // selectAll makes the typed digits replace the current value instead of being appended to it.
    period->selectAll();
    // Typed one key at a time, "100" passes through 1 and 10; the loop below checks that neither
    // was ever sent, so the period is only committed on Return.
    QTest::keyClicks(period, "100");
    QTest::keyClick(period, Qt::Key_Return);
    ASSERT_TRUE(sim.wait_for_command([](const auto& c) { return SimProcess::is_text(c, "getmsg 100"); }));
    for (const auto& command : sim.commands())
        for (const char* partial : {"getmsg 1", "getmsg 10"})
            EXPECT_FALSE(SimProcess::is_text(command, partial)) << partial;
}

TEST_F(MainWindowTest, ClosingSavesTheSettingsAndTheWheelTurnsTabsOnlyWhileConnected) {
    VeskMainwindow window;
    window.show();
    // The wheel goes where the user's wheel goes: to the tab bar, which handles it itself.
    QTabBar* bar = form_part<QTabWidget>(window, "tabWidget")->tabBar();
    // The event's position is the bar's centre, over the tabs, with its global position mapped
    // from the bar.
    const QPoint over_tabs = bar->rect().center();
    const auto wheel_down = [&] {
        // An angle delta of -120 is one standard wheel notch downward.
        QWheelEvent event(over_tabs, bar->mapToGlobal(over_tabs), {}, QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(bar, &event);
    };
    // Disconnected, the notch is ignored and the first tab stays current.
    wheel_down();
    EXPECT_EQ(form_part<QTabWidget>(window, "tabWidget")->currentIndex(), 0);
    // The simulator is started only now, so the connect click below finds it; connected, the same
    // notch moves to tab 1.
    SimProcess sim;
    form_part<QPushButton>(window, "btnConnect")->click();
    wheel_down();
    EXPECT_EQ(form_part<QTabWidget>(window, "tabWidget")->currentIndex(), 1);

    // Set after connecting, so the file can only hold this value if closing writes the current
    // settings out.
    setting.comport = "/dev/ttyACM7";
    window.close();
    // Closing writes settings.json into the start directory chosen in SetUp.
    std::ifstream saved(_dir / "settings.json");
    const std::string text((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("\"comport\": \"/dev/ttyACM7\""), std::string::npos);
}

TEST_F(MainWindowTest, DisplaysShowEnergyAveragePowerAndWattHours) {
    VeskMainwindow window;
    const double t0 = 1000.0;
    // restart(t0) sets the start of the history; each sample below is {time, volts, amps}.
    window.data().restart(t0);
    // 30 s of 5 V x 1 A, one sample every 20 ms.
    for (int k = 1; k <= 1500; ++k) window.session()->add_sample({t0 + 0.02 * k, 5.0, 1.0});
    // Refreshes the cards directly from the history, with no stream or paced timer running.
    window.update_state_lcd();
    // Energy is 5 W × 30 s = 150 J, shown as 150.000.
    EXPECT_EQ(form_part<AppleStyleDisplay>(window, "lcdEnerge")->text(), "150.000");
    // The card named lcdResistence carries the watt hours: 150 J / 3600 = 0.0417, rounded to
    // 0.042.
    EXPECT_EQ(form_part<AppleStyleDisplay>(window, "lcdResistence")->text(), "0.042");
    // Average power is 150 J over 30 s, 5.000 W, equal to the last sample's 5 V × 1 A on the
    // voltage and power cards.
    EXPECT_EQ(form_part<AppleStyleDisplay>(window, "lcdAvgPower")->text(), "5.000");
    EXPECT_EQ(form_part<AppleStyleDisplay>(window, "lcdVoltage")->text(), "5.000");
    EXPECT_EQ(form_part<AppleStyleDisplay>(window, "lcdPower")->text(), "5.000");
}

// Timer ticks and paints on the GUI thread, by the receiver's class; the acquisition worker's poll
// is left out, as it must run to see the tester's next frame.
class QuietWatch : public QObject {
public:
    // Installed on qApp, the filter sees every event sent to any object of the application before
    // its receiver does; the destructor removes it, so the counts cover only the watch's lifetime.
    explicit QuietWatch(const QObject* poll) : _poll(poll) { qApp->installEventFilter(this); }
    ~QuietWatch() override { qApp->removeEventFilter(this); }
    std::map<std::string, int> timers;
    std::map<std::string, int> paints;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Keys are the class name, a space and the object name, so an unnamed QTimer counts as
        // "QTimer " and an unnamed LivePlot as "LivePlot ".
        const std::string name = watched->metaObject()->className() + (" " + watched->objectName().toStdString());
        if (event->type() == QEvent::Timer && watched != _poll) ++timers[name];
        if (event->type() == QEvent::Paint) ++paints[name];
        // Returning false only observes: every event still reaches its receiver.
        return false;
    }

private:
    const QObject* _poll;
};

TEST_F(MainWindowTest, AStoppedStreamOrAPausedChartDrawsNothingAndOnlyThePollTicks) {
    SimProcess sim({"--profile", "constant"});
    VeskMainwindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    form_part<QPushButton>(window, "btnConnect")->click();
    AppleStyleDisplay* voltage = form_part<AppleStyleDisplay>(window, "lcdVoltage");
    ASSERT_TRUE(QTest::qWaitFor([&] { return voltage->text() == "5.000"; }, 5000));
    // Nothing holds the keyboard: a blinking text cursor would be a tick of Qt's own.
    window.setFocus();

    // Paused while the samples flow: the chart stays as it is; the cards and the rate still follow.
    form_part<QPushButton>(window, "btnGraphKeep")->click();
    QTest::qWait(300);  // a draw asked for before the pause may still be on its way on a busy machine
    {
        QuietWatch watch(window.vesk_thread()->data_timer);
        QTest::qWait(1000);
        // The paused chart must not paint once in the whole second.
        EXPECT_EQ(watch.paints.count("LivePlot "), 0u);
        // The paced refreshes: the cards' and the output state's, ten a second each at most, and the
        // tester's identity panel, four a second.
        EXPECT_LE(watch.timers["QTimer "], 2 * 11 + 5);
    }
    // A second click on the same button resumes the chart before the stream is stopped.
    form_part<QPushButton>(window, "btnGraphKeep")->click();

    // The tester stops streaming: once "no data" is shown, nothing ticks and nothing is painted.
    sim.signal(SIGUSR1);
    // receiving() turning false is the session noticing that frames stopped; the voltage card then
    // shows a dash instead of the last value.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.session()->receiving(); }, 3000));
    EXPECT_EQ(voltage->text(), "—");
    // The 100 ms grace lets the paint caused by the dash finish before counting starts.
    QTest::qWait(100);
    QuietWatch watch(window.vesk_thread()->data_timer);
    QTest::qWait(1000);
    // An empty map means no timer other than the data poll fired during the whole second.
    EXPECT_EQ(watch.timers, (std::map<std::string, int>{}));
    EXPECT_EQ(watch.paints, (std::map<std::string, int>{}));
}

TEST_F(MainWindowTest, TheIdleApplicationTicksAndPaintsNothing) {
    // Every window built, as the program starts them, and no tester connected.
    ApplicationWindows windows;
    // ApplicationWindows builds every window, so any of them ticking or painting while idle would
    // show in the counts.
    VeskMainwindow& window = windows.main_window();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.setFocus();
    QTest::qWait(300);  // the first paints
    // Only the data timer is excluded; with no tester nothing else may tick or paint in 1.5 s.
    QuietWatch watch(window.vesk_thread()->data_timer);
    QTest::qWait(1500);
    EXPECT_EQ(watch.timers, (std::map<std::string, int>{}));
    EXPECT_EQ(watch.paints, (std::map<std::string, int>{}));
}

TEST_F(MainWindowTest, TimerIntervalsTakeTheLongerOfPeriodAndFrameTime) {
    // graph_interval_ms takes the longer of the period and 1000/fps, rounded half to even: 1000/60
    // = 16.67 gives 17, 1000/10 = 100 beats 20, and 20.5 against 10 rounds to 20 while 21.5 rounds
    // to 22.
    EXPECT_EQ(VeskMainwindow::graph_interval_ms(20, 60), 20);
    EXPECT_EQ(VeskMainwindow::graph_interval_ms(2, 60), 17);
    EXPECT_EQ(VeskMainwindow::graph_interval_ms(20, 10), 100);
    EXPECT_EQ(VeskMainwindow::graph_interval_ms(1000, 10), 1000);
    EXPECT_EQ(VeskMainwindow::graph_interval_ms(20.5, 100), 20);  // halves to even
    EXPECT_EQ(VeskMainwindow::graph_interval_ms(21.5, 100), 22);

    VeskMainwindow window;
    // A rate of 0.5 fps leaves the data period at 20 ms.
    window.set_data_fps(0.5);
    EXPECT_EQ(window.data_ms(), 20.0);
}

TEST_F(MainWindowTest, NoTesterAndNoStoredPortSaysSo) {
    VeskMainwindow window;
    QString title, text;
    // The handler receives the modal the connect click opens, reads its title and text and accepts
    // it so the click can return.
    on_next_modal([&](QWidget* modal) {
        auto* box = qobject_cast<CustomMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        text = box->messageLabel->text();
        box->accept();
    });
    form_part<QPushButton>(window, "btnConnect")->click();
    // With an empty registry and no stored port, the box says no tester was found and nothing
    // connects: no api and no live chart.
    EXPECT_EQ(title, "未找到Quarn");
    EXPECT_EQ(text, "Cannot find Quarn\n请检查连接是否正确");
    EXPECT_FALSE(window.api());
    EXPECT_FALSE(window.graph->live());
}

TEST_F(MainWindowTest, StoredPortIsOpenedWhenNoTesterIsFound) {
    SimProcess sim({"--profile", "constant"});
    // The tester is not listed: only the port the user stored leads to it.
    setenv("VESK_VIRTUAL_PORTS", _empty_registry.c_str(), 1);
    // The stored port is the fallback: with discovery empty, connecting opens setting.comport
    // directly.
    setting.comport = sim.port();
    VeskMainwindow window;
    form_part<QPushButton>(window, "btnConnect")->click();

    ASSERT_TRUE(window.api());
    // A port opened this way is a normal connection, not a bootloader handle.
    EXPECT_FALSE(window.api().is_bootloader());
    EXPECT_EQ(connection_label(window), "已连接");
    EXPECT_TRUE(sim.wait_for_command([](const auto& c) { return SimProcess::is_frame(c, 8); }));
}

TEST_F(MainWindowTest, NormalAndBootloaderTestersOpenTheChoiceNormalFirst) {
    SimProcess normal;
    SimProcess::Options in_bootloader;
    in_bootloader.wait_for = SimProcess::WaitFor::Bootloader;
    // Both simulators write to one registry so discovery lists both; the second's options make its
    // start wait for bootloader mode.
    in_bootloader.registry = normal.registry_path();
    SimProcess bootloader({"--start-in-bootloader"}, in_bootloader);
    VeskMainwindow window;
    LogCapture log;
    QStringList listed;
    QString next_title;
    // Answers the selection dialog with `row` (-1: cancel) and then the box that may follow it.
    const auto choose = [&](int row) {
        // row is captured by value because choose returns before the modal opens; everything else
        // is captured by reference and outlives the handler.
        on_next_modal([&, row](QWidget* modal) {
            auto* dialog = qobject_cast<DeviceSelectionDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            listed.clear();
            for (int i = 0; i < dialog->deviceList->count(); ++i) listed << dialog->deviceList->item(i)->text();
            // Cancelling returns before a follow-up handler is registered, as no second box
            // follows a cancelled choice.
            if (row < 0) return dialog->reject();
            // Registered before OK is clicked, because the click itself opens the confirmation box
            // modally.
            on_next_modal([&](QWidget* next) {
                next_title = next->windowTitle();
                qobject_cast<CustomMessageBox*>(next)->accept();
            });
            dialog->deviceList->setCurrentRow(row);
            dialog->okButton->click();
        });
    };

    // Cancelled selection: both testers listed, normal first, the cancel logged and nothing
    // connected.
    choose(-1);
    form_part<QPushButton>(window, "btnConnect")->click();
    ASSERT_EQ(listed.size(), 2);
    EXPECT_TRUE(listed[0].contains("正常模式"));
    EXPECT_TRUE(listed[1].contains("Bootloader模式"));
    EXPECT_TRUE(log.contains("用户取消设备选择"));
    EXPECT_FALSE(window.api());

    // The bootloader tester, chosen: no question, straight to the confirmation of the connection.
    choose(1);
    form_part<QPushButton>(window, "btnConnect")->click();
    EXPECT_EQ(next_title, "Bootloader设备已连接");
    ASSERT_TRUE(window.api().is_bootloader());
    // The log names the chosen port and its mode.
    EXPECT_TRUE(log.contains("用户选择设备: " + bootloader.port() + " (Bootloader模式)"));
    EXPECT_EQ(connection_label(window), "Bootloader模式");
}

TEST_F(MainWindowTest, OutputSwitchAsksWhenWantedAndTheStableWaitRunsItsActionOnce) {
    SimProcess sim({"--profile", "constant"});
    VeskMainwindow window;
    form_part<QPushButton>(window, "btnConnect")->click();
    ASSERT_TRUE(window.api());
    // The frames report the output on; switched off, the frames report it off.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.output_state(); }, 5000));
    window.set_output_state(false);
    // set_output_state(false) sends "OUTP OFF" and shows off before any frame confirms it; the
    // later checks require it to stay off once confirmed.
    EXPECT_TRUE(sim.wait_for_command([](const auto& c) { return SimProcess::is_text(c, "OUTP OFF"); }));
    EXPECT_FALSE(window.output_state());
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.session()->output().confirmed; }, 3000));
    EXPECT_FALSE(window.output_state());

    // Without the stream, a last "off" sample leaves the switch off.
    window.stopMyTimer();
    // With the timer stopped, no frame overwrites this hand-made "off" sample before update_state
    // reads it.
    window.session()->add_sample({monotonic_seconds(), 0, 0, false});
    window.update_state();
    ASSERT_FALSE(window.output_state());
    // Counts every "OUTP ON" text the simulator has received so far.
    const auto outp_on = [&] {
        const auto texts = sim.texts();
        return std::count(texts.begin(), texts.end(), "OUTP ON");
    };
    setting.output_warning = true;
    // Refused first, then accepted: the refusal must send nothing, so exactly one "OUTP ON"
    // arrives and both times the same question is shown.
    for (const bool answer : {false, true}) {
        SCOPED_TRACE(answer);
        QString question;
        on_next_modal([&](QWidget* modal) {
            question = qobject_cast<CustomMessageBox*>(modal)->messageLabel->text();
            answer ? qobject_cast<CustomMessageBox*>(modal)->accept() : qobject_cast<CustomMessageBox*>(modal)->reject();
        });
        window.set_output_state(true);
        EXPECT_EQ(question, "确定要打开输出?");
    }
    EXPECT_TRUE(sim.wait_for_command([](const auto& c) { return SimProcess::is_text(c, "OUTP ON"); }));
    EXPECT_EQ(outp_on(), 1);

    // With the warning off, the stable wait below opens no question.
    setting.output_warning = false;
    // The stable wait needs frames: the output is stable once one reports it on with current.
    window.startMyTimer();
    LogCapture log;
    int runs = 0;
    // wait_output_stable starts stable_checker_timer at once; the timer must be stopped once the
    // action has run.
    window.wait_output_stable([&] { ++runs; });
    EXPECT_TRUE(window.stable_checker_timer->isActive());
    ASSERT_TRUE(QTest::qWaitFor([&] { return runs > 0; }, 2000));
    EXPECT_FALSE(window.stable_checker_timer->isActive());
    // Exactly one info line reports the stable output, and a second "OUTP ON" reaches the
    // simulator.
    EXPECT_EQ(log.count(vlog::Level::Info, "Output is stable after "), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return outp_on() == 2; }, 3000));
    // The action must not run again within 200 ms after the timer stopped.
    EXPECT_FALSE(QTest::qWaitFor([&] { return runs > 1; }, 200));
}

TEST_F(MainWindowTest, BootloaderTesterAsksFirstAndConnectsOnlyWhenAllowed) {
    SimProcess::Options in_bootloader;
    in_bootloader.wait_for = SimProcess::WaitFor::Bootloader;
    SimProcess sim({"--start-in-bootloader"}, in_bootloader);
    VeskMainwindow window;
    LogCapture log;
    QString title;
    on_next_modal([&](QWidget* modal) {
        auto* box = qobject_cast<CustomMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        // Rejecting the bootloader question logs the cancel and leaves no handle.
        box->reject();
    });
    form_part<QPushButton>(window, "btnConnect")->click();
    EXPECT_EQ(title, "检测到Bootloader设备");
    EXPECT_TRUE(log.contains("用户取消连接Bootloader设备"));
    EXPECT_FALSE(window.api());

    // Yes to the question, then the confirmation box: a bootloader handle, no acquisition.
    on_next_modal([&](QWidget* modal) {
        qobject_cast<CustomMessageBox*>(modal)->accept();
        on_next_modal([&](QWidget* next) {
            title = next->windowTitle();
            qobject_cast<CustomMessageBox*>(next)->accept();
        });
    });
    form_part<QPushButton>(window, "btnConnect")->click();
    EXPECT_EQ(title, "Bootloader设备已连接");
    ASSERT_TRUE(window.api().is_bootloader());
    EXPECT_EQ(connection_label(window), "Bootloader模式");
    // The acquisition worker gets no api for a bootloader handle, and the chart stays idle.
    EXPECT_FALSE(window.vesk_thread()->api);
    EXPECT_FALSE(window.graph->live());
}

TEST_F(MainWindowTest, CaptionNamesTheTesterTheWorkerTookAfterALoss) {
    // The window first: on a busy machine its building could outlast the first tester's time.
    VeskMainwindow window;
    SimProcess first({"--profile", "constant", "--unplug-after", "2"});
    // Both simulators share one registry; the first unplugs itself after the given time, leaving
    // the second as the tester to move to.
    SimProcess::Options shared;
    shared.registry = first.registry_path();
    SimProcess second({"--profile", "constant"}, shared);
    // Row 0 of the selection dialog is the first simulator, as the assert below checks.
    on_next_modal([&](QWidget* modal) {
        auto* dialog = qobject_cast<DeviceSelectionDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->deviceList->setCurrentRow(0);
        dialog->okButton->click();
    });
    form_part<QPushButton>(window, "btnConnect")->click();
    ASSERT_EQ(window.session()->port(), first.port());
    const auto caption = [&] { return window.title_bar->label->text(); };
    EXPECT_TRUE(caption().endsWith(" - " + QString::fromStdString(first.port()))) << caption().toStdString();

    // The session's port moves to the second tester without any click; the caption and status
    // label must follow it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.session()->port() == second.port(); }, 8000));
    EXPECT_EQ(caption(), " Quarn 无线充电测试仪 上位机 Ver1.0.0 - " + QString::fromStdString(second.port()));
    EXPECT_EQ(connection_label(window), "已连接");
}

TEST_F(MainWindowTest, UnplugStopsTheReadoutAndConnectWorksOnceTheTesterIsBack) {
    VeskMainwindow window;
    {
        // The simulator lives only in this block, so its process is gone before the checks below.
        SimProcess sim({"--profile", "constant", "--unplug-after", "1"});
        form_part<QPushButton>(window, "btnConnect")->click();
        ASSERT_TRUE(window.api());
        // api() turning false without a click is the window noticing the unplug.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window.api(); }, 8000));
    }
    EXPECT_EQ(connection_label(window), "连接已断开");
    // No stale live values next to that label, and no made-up zero: the cards are cleared.
    EXPECT_EQ(form_part<AppleStyleDisplay>(window, "lcdVoltage")->text(), "—");
    EXPECT_EQ(form_part<AppleStyleDisplay>(window, "lcdCurrent")->text(), "—");
    EXPECT_EQ(form_part<AppleStyleDisplay>(window, "lcdPower")->text(), "—");
    EXPECT_EQ(form_part<QLabel>(window, "labelFps")->text(), "0.0Hz");
    EXPECT_FALSE(window.graph->live());
    EXPECT_FALSE(window.state_lcd_refresh->enabled());

    // No phantom energy: nothing is added once the tester is gone.
    const double energy_after_loss = window.data().read().energy();
    // qWaitFor returns false when the condition never holds, so a false result means the energy
    // stayed unchanged for 300 ms.
    EXPECT_FALSE(QTest::qWaitFor([&] { return window.data().read().energy() != energy_after_loss; }, 300));

    SimProcess back({"--profile", "constant"});
    // Connecting again finds the new simulator and restarts frames and live values.
    form_part<QPushButton>(window, "btnConnect")->click();
    EXPECT_EQ(connection_label(window), "已连接");
    EXPECT_TRUE(back.wait_for_command([](const auto& c) { return SimProcess::is_frame(c, 8); }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return form_part<AppleStyleDisplay>(window, "lcdVoltage")->text() == "5.000"; }, 5000));
}

TEST_F(MainWindowTest, MinimumSizeIsTheLayoutsAndNothingOverlapsThere) {
    VeskMainwindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const auto layout_minimum = [&] { return window.layout()->totalMinimumSize(); };
    // The window's minimum is exactly its layout's, and at least as wide as the title bar needs.
    EXPECT_EQ(window.minimumSize(), layout_minimum());
    EXPECT_GE(window.minimumWidth(), window.title_bar->minimumSizeHint().width());
    // The window opens at 920 x 800 within the screen or, where the contents need more, at their minimum.
    const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
    // For example, with a 1280 × 720 available area and a 700 × 600 layout minimum, the window
    // opens at 920 × 720.
    EXPECT_EQ(window.size(), QSize(920, 800).boundedTo(screen).expandedTo(layout_minimum()));

    // A caption longer than the contents are wide widens the window, and only while it lasts.
    window.title_bar->set_name(QString("Quarn ").repeated(60));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.minimumWidth() > layout_minimum().width(); }));
    EXPECT_EQ(window.minimumWidth(), window.title_bar->minimumSizeHint().width());
    window.title_bar->set_name("Quarn");
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.minimumSize() == layout_minimum(); }));

    window.resize(window.minimumSize());
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.size() == window.minimumSize(); }));
    // Lets the layout apply the new geometry before positions are read.
    QApplication::processEvents();
    // At the minimum size nothing may overlap, all six value cards must exist, and label_29 must
    // be at least 50 px wide and as wide as its text.
    window_layout::expect_nothing_overlaps(window, window.title_bar);
    EXPECT_EQ(window.findChildren<AppleStyleDisplay*>().size(), 6);
    QLabel* period_caption = form_part<QLabel>(window, "label_29");
    EXPECT_GE(period_caption->width(),
              std::max(50, period_caption->fontMetrics().horizontalAdvance(period_caption->text())));
}

TEST_F(MainWindowTest, TabsSitCentredOverTheirPagesAtAnyWidth) {
    VeskMainwindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTabWidget* tabs = form_part<QTabWidget>(window, "tabWidget");
    QTabBar* bar = tabs->tabBar();
    // Checked at the minimum size and at a large one.
    for (const QSize size : {window.minimumSize(), QSize(1600, 1000)}) {
        window.resize(size);
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.size() == size; }));
        QApplication::processEvents();
        // Tab rectangles are in bar coordinates; shifting by the bar's offset in the tab widget
        // puts both gaps in the widget's frame.
        const QRect first = bar->tabRect(0).translated(bar->mapTo(tabs, QPoint(0, 0)));
        const QRect last = bar->tabRect(bar->count() - 1).translated(bar->mapTo(tabs, QPoint(0, 0)));
        const int left_gap = first.left();
        // QRect::right() is left + width - 1, hence the -1 on the widget width.
        const int right_gap = tabs->width() - 1 - last.right();
        EXPECT_GE(left_gap, 0) << size.width();
        // Centred means the two gaps differ by at most 2 px; every tab must also be at least as
        // wide as its text.
        EXPECT_NEAR(left_gap, right_gap, 2) << size.width();
        for (int i = 0; i < bar->count(); ++i)
            EXPECT_GE(bar->tabRect(i).width(), bar->fontMetrics().horizontalAdvance(bar->tabText(i))) << i;
    }
}

}  // namespace

TEST_F(MainWindowTest, ValueCardsPaintOpaquelyOnceTheirBackgroundIsKnown) {
    VeskMainwindow window;
    window.show();
    // Opaque painting is switched on only once the card knows its background, so the test waits
    // for the attribute.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form_part<AppleStyleDisplay>(window, "lcdVoltage")->testAttribute(Qt::WA_OpaquePaintEvent); }, 5000));
    // A corner of the card shows what the window shows there, not the card colour.
    const QImage card = form_part<AppleStyleDisplay>(window, "lcdVoltage")->grab().toImage();
    // A 2 × 2 grab of the window at the card's top-left corner, mapped into window coordinates.
    const QImage under = window.grab(QRect(form_part<AppleStyleDisplay>(window, "lcdVoltage")->mapTo(&window, QPoint(0, 0)), QSize(2, 2))).toImage();
    EXPECT_EQ(card.pixelColor(0, 0), under.pixelColor(0, 0));
    // A pixel 4 px below the card's top centre must differ from the corner, so the card is not one
    // flat colour.
    EXPECT_NE(card.pixelColor(0, 0), card.pixelColor(card.width() / 2, 4));
}
