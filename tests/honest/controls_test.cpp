// Controls that looked live and did nothing, and the settings dialog's feedback: each control now
// either acts, or is disabled and says why.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QSignalSpy>
#include <QTabWidget>
#include <QToolTip>
#include <QtTest/QTest>

#include "support/form_part.h"
#include "support/event_loop.h"
#include "support/isolated_settings.h"
#include "support/sim_process.h"
#include "ui_graphics.h"
#include "ui_mainwindow.h"
#include "ui_settings.h"
#include "vesk_custom/custom_message_box.h"
#include "vesk_gui/core/device_session.h"
#include "vesk_gui/dialogs/vesk_graphics.h"
#include "vesk_gui/dialogs/vesk_settings.h"
#include "vesk_gui/main_window/vesk_mainwindow.h"
#include "vesk_gui/shell/unavailable_controls.h"

namespace {

using HonestControlsTest = IsolatedSettingsTest;

void expect_disabled_with_reason(const QWidget* control) {
    EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
    EXPECT_FALSE(control->toolTip().isEmpty()) << control->objectName().toStdString();
}

}  // namespace

// The debug and configuration pages hold controls for commands the tester does not have; the
// waveform page is empty. Nothing there may look live.
TEST_F(HonestControlsTest, PagesTheTesterCannotServeAreDisabledWithAReason) {
    VeskMainwindow window;
    QTabWidget* tabs = form_part<QTabWidget>(window, "tabWidget");
    for (QWidget* page : {form_part<QWidget>(window, "tabPower"), form_part<QWidget>(window, "tabSweep")}) {
        int inputs = 0;
        for (QWidget* child : page->findChildren<QWidget*>()) {
            if (!is_input_control(child) || is_part_of_input(child, page)) continue;
            ++inputs;
            expect_disabled_with_reason(child);
        }
        EXPECT_GT(inputs, 5) << page->objectName().toStdString();
        EXPECT_FALSE(tabs->tabToolTip(tabs->indexOf(page)).isEmpty());
    }
    const int wave = tabs->indexOf(form_part<QWidget>(window, "tabWaveGen"));
    EXPECT_FALSE(tabs->isTabEnabled(wave));
    EXPECT_FALSE(tabs->tabToolTip(wave).isEmpty());
    // The battery page still works.
    EXPECT_TRUE(form_part<QPushButton>(window, "btnBatSim")->isEnabled());
}

TEST_F(HonestControlsTest, GraphicsFieldsNothingReadsAreDisabledWithAReason) {
    VeskGraphics dialog;
    for (QWidget* control : std::initializer_list<QWidget*>{dialog.ui->spinDisplayLength, dialog.ui->comboInput,
                                                           dialog.ui->spinCaliVk_2, dialog.ui->spinCaliVb_2,
                                                           dialog.ui->spinCaliIk_2, dialog.ui->spinCaliIb_2})
        expect_disabled_with_reason(control);
    EXPECT_TRUE(dialog.ui->spinMaxFps->isEnabled());
}

// A lower maximum refresh rate draws less often: the redraw interval is the longer of the sample
// period and the frame time (it took the shorter, so at the default 20 ms nothing below 50 fps counted).
TEST_F(HonestControlsTest, LoweringTheMaximumRefreshRateSlowsTheRedraw) {
    const struct {
        double period_ms, fps;
        int interval_ms;
    } cases[] = {{20, 60, 20}, {20, 10, 100}, {20, 1, 1000}, {2, 60, 17}, {100, 60, 100}};
    for (const auto& c : cases)
        EXPECT_EQ(VeskMainwindow::graph_interval_ms(c.period_ms, c.fps), c.interval_ms) << c.period_ms << " " << c.fps;

    SimProcess sim({"--profile", "constant"});
    VeskMainwindow window;
    form_part<QPushButton>(window, "btnConnect")->click();
    ASSERT_TRUE(window.graph->live());
    setting.graph_max_fps = 10;
    window.set_graph_max_fps(10);
    EXPECT_EQ(window.graph->frame_interval_ms(), 100);
    form_part<QPushButton>(window, "btnConnect")->click();
}

TEST_F(HonestControlsTest, CheckSnAsksTheTesterAndShowsItsAnswer) {
    SimProcess sim({"--profile", "constant", "--serial", "QRN000123456"});
    VeskMainwindow window;
    expect_disabled_with_reason(form_part<QPushButton>(window, "check_sn_bt"));
    form_part<QPushButton>(window, "btnConnect")->click();
    ASSERT_TRUE(form_part<QPushButton>(window, "check_sn_bt")->isEnabled());
    form_part<QPushButton>(window, "check_sn_bt")->click();
    EXPECT_TRUE(sim.wait_for_command([](const auto& c) { return SimProcess::is_frame(c, 5); }));
    EXPECT_TRUE(wait_until([&] { return form_part<QLineEdit>(window, "lineEdit")->text() == "QRN000123456"; }, 3000))
        << form_part<QLineEdit>(window, "lineEdit")->text().toStdString();
    form_part<QPushButton>(window, "btnConnect")->click();
    EXPECT_FALSE(form_part<QPushButton>(window, "check_sn_bt")->isEnabled());
}

TEST_F(HonestControlsTest, SettingsFirmwareButtonOpensTheUpdateCentre) {
    DeviceSession session(1000);
    VeskSettings dialog(&session);
    QSignalSpy requested(&dialog, &VeskSettings::firmware_update_requested);
    dialog.ui->btnFWupdatekKey->click();
    EXPECT_EQ(requested.count(), 1);
}

// The tester answers none of the settings commands: the dialog says what was sent and that no
// confirmation comes; calibration, which rewrites the tester's stored values, asks first.
TEST_F(HonestControlsTest, SettingsCommandsSayTheyWereSentAndCalibrationAsksFirst) {
    SimProcess sim({"--profile", "constant"});
    DeviceSession session(1000);
    session.connect_normal(sim.port());
    VeskSettings dialog(&session);

    dialog.ui->btnEnableShortProtect->click();
    ASSERT_TRUE(sim.wait_for_command([](const auto& c) { return SimProcess::is_text(c, "setSFB 1"); }));
    const QString status = dialog.ui->labelCommandStatus->text();
    EXPECT_TRUE(status.contains("已发送") && status.contains(dialog.ui->btnEnableShortProtect->text()))
        << status.toStdString();

    const auto answer = [](bool yes) {
        on_next_modal([yes](QWidget* modal) {
            auto* box = qobject_cast<CustomMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            yes ? box->accept() : box->reject();
        });
    };
    answer(false);
    dialog.ui->btnCali1->click();
    EXPECT_TRUE(dialog.ui->labelCommandStatus->text().contains("已取消"));
    dialog.ui->btnLockKey->click();  // a later command, so that a declined one would have arrived first
    ASSERT_TRUE(sim.wait_for_command([](const auto& c) { return SimProcess::is_text(c, "lockkey 1"); }));
    for (const auto& command : sim.commands()) EXPECT_FALSE(SimProcess::is_text(command, "calibus 1"));

    answer(true);
    dialog.ui->btnCali1->click();
    EXPECT_TRUE(sim.wait_for_command([](const auto& c) { return SimProcess::is_text(c, "calibus 1"); }));
    EXPECT_TRUE(dialog.ui->labelCommandStatus->text().contains("已发送"));
    session.disconnect_tester();
}

// "abc-5" or "99999999" typed into the interval field is refused with a hint under the field, and
// nothing reaches the tester before the user confirms.
TEST_F(HonestControlsTest, IntervalFieldRefusesBadInputVisibly) {
    VeskMainwindow window;
    window.show();
    QDoubleSpinBox* field = form_part<QDoubleSpinBox>(window, "doubleSpinBoxSampleRate");
    for (const char* typed : {"abc-5", "99999999"}) {
        QToolTip::hideText();
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, typed);
        EXPECT_TRUE(QToolTip::isVisible()) << typed;
        EXPECT_TRUE(QToolTip::text().contains("65535")) << QToolTip::text().toStdString();
        EXPECT_EQ(window.data_ms(), 20.0) << typed;
        QTest::keyClick(field, Qt::Key_Escape);
        field->setValue(20);
    }
}
