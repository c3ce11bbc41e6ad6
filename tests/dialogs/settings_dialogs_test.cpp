/*
 * Tests the device settings dialog and the graphics settings dialog against an isolated settings
 * store. Both dialogs write to the shared setting object: check boxes and spin boxes update it at
 * once, while the OK or close button writes settings.json, which saved() reads back. Device
 * buttons send text commands through a DeviceSession, and these are checked against a simulated
 * tester process. Failures show a CustomMessageBox, which an on_next_modal callback registered
 * before the click answers; the graphics dialog also emits one signal per control, recorded with
 * QSignalSpy.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest/QTest>

#include <fstream>
#include <memory>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "support/isolated_settings.h"
#include "support/event_loop.h"
#include "support/pty_pair.h"
#include "support/sim_process.h"
#include "ui_graphics.h"
#include "ui_settings.h"
#include "vesk_custom/custom_message_box.h"
#include "vesk_gui/core/app_paths.h"
#include "vesk_gui/core/device_session.h"
#include "vesk_gui/core/realtime_data.h"
#include "vesk_gui/core/setting.h"
#include "vesk_gui/dialogs/vesk_graphics.h"
#include "vesk_gui/dialogs/vesk_settings.h"
#include "vesk_gui/shell/theme.h"

namespace {

class SettingsDialogTest : public IsolatedSettingsTest {
protected:
    void SetUp() override {
        IsolatedSettingsTest::SetUp();
        // Each test starts with one registered port, /dev/pts/77, so the device dialog's port list
        // holds an entry besides the automatic one.
        write_registry(R"([{"port": "/dev/pts/77", "description": "listed", "vid": 2310, "pid": 23102}])");
    }
    void TearDown() override {
        // Restores the dark theme, since the graphics tests switch the theme through the dialog to
        // light and to a custom palette.
        set_theme("dark");
        IsolatedSettingsTest::TearDown();
    }

    nlohmann::json saved() const {
        // Reads settings.json from the isolated directory. json::parse throws if the file is
        // missing or empty, so this is only called after a save.
        std::ifstream in(_dir / "settings.json");
        return nlohmann::json::parse(in);
    }

    // Opens the dialog the way the main window's button does, with or without Shift held.
    template <typename Dialog>
    static void open_through_button(Dialog& dialog, Qt::KeyboardModifiers modifiers) {
        // The click carries the given modifier state, which the dialog sees while showing. The
        // temporary button and its connection are destroyed on return.
        QPushButton opener("open");
        QObject::connect(&opener, &QPushButton::clicked, &dialog, &Dialog::show);
        QTest::mouseClick(&opener, Qt::LeftButton, modifiers);
    }
};

using DeviceSettingsTest = SettingsDialogTest;
using GraphicsSettingsTest = SettingsDialogTest;

}  // namespace

TEST_F(DeviceSettingsTest, ShiftOpensTheMaxPowerAndCalibrationRows) {
    DeviceSession session(1000);
    VeskSettings dialog(&session);
    open_through_button(dialog, Qt::ShiftModifier);
    EXPECT_TRUE(dialog.isVisible());
    // With Shift the dialog grows to 460 pixels high to hold the four extra controls; without it
    // the height is 400.
    EXPECT_EQ(dialog.height(), 460);
    EXPECT_EQ(dialog.width(), 303);
    for (QWidget* w : {(QWidget*)dialog.ui->btnSetMaxP, (QWidget*)dialog.ui->spinBoxMaxP,
                       (QWidget*)dialog.ui->btnCali1, (QWidget*)dialog.ui->btnCali2})
        EXPECT_TRUE(w->isVisible()) << w->objectName().toStdString();
    dialog.close();

    // Reopening the same dialog without Shift hides those rows again, so the choice is made on
    // every showing, not once.
    open_through_button(dialog, Qt::NoModifier);
    EXPECT_EQ(dialog.height(), 400);
    for (QWidget* w : {(QWidget*)dialog.ui->btnSetMaxP, (QWidget*)dialog.ui->spinBoxMaxP,
                       (QWidget*)dialog.ui->btnCali1, (QWidget*)dialog.ui->btnCali2})
        EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
    EXPECT_TRUE(dialog.ui->btnLockKey->isVisible());
}

TEST_F(DeviceSettingsTest, PortListSaveAndImmediateCheckBoxes) {
    // The preset port is absent from the registry, and the preset baud rate differs from the one
    // the dialog saves.
    setting.comport = "/dev/ttyGONE";
    setting.baudrate = 921600;
    DeviceSession session(1000);
    VeskSettings dialog(&session);
    dialog.show();
    // A saved port that no longer exists shows as automatic; the registry's port is listed.
    EXPECT_EQ(dialog.ui->comboBoxPort->currentIndex(), 0);
    EXPECT_EQ(dialog.ui->comboBoxPort->currentText(), "自动");
    EXPECT_GE(dialog.ui->comboBoxPort->findText("/dev/pts/77"), 1);

    // Check boxes act at once, before any save.
    dialog.ui->checkBoxOutputWarn->setChecked(true);
    EXPECT_TRUE(setting.output_warning);
    dialog.ui->checkBoxOutputWarn->setChecked(false);
    EXPECT_FALSE(setting.output_warning);
    dialog.ui->checkBoxSetLock->setChecked(true);
    EXPECT_TRUE(setting.lock_when_output);
    EXPECT_FALSE(std::filesystem::exists(_dir / "settings.json"));

    QTest::mouseClick(dialog.ui->btnOk, Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    nlohmann::json file = saved();
    // Automatic is stored as an empty port name, and saving writes 5120000 for the baud rate even
    // though 921600 was preset.
    EXPECT_EQ(file["comport"], "");
    EXPECT_EQ(file["baudrate"], 5120000);
    EXPECT_EQ(file["lock_when_output"], true);

    // A chosen port is stored by name and selected again on the next showing.
    dialog.show();
    dialog.ui->comboBoxPort->setCurrentText("/dev/pts/77");
    dialog.ui->btnOk->click();
    EXPECT_EQ(saved()["comport"], "/dev/pts/77");
    // Showing again re-reads the settings, so the port combo and the lock check box reflect what
    // was saved.
    dialog.show();
    EXPECT_EQ(dialog.ui->comboBoxPort->currentText(), "/dev/pts/77");
    EXPECT_TRUE(dialog.ui->checkBoxSetLock->isChecked());
}

TEST_F(DeviceSettingsTest, ButtonsSendTheirCommandsToTheTester) {
    // Starts a simulated tester with a constant profile; its port is connected in normal mode so
    // that commands go out.
    SimProcess sim({"--profile", "constant"});
    DeviceSession session(1000);
    session.connect_normal(sim.port());
    VeskSettings dialog(&session);
    // The spin box maximum is 25 and it has no decimals, so 12.6 rounds to 13 and the max-power
    // button sends setpower 13.
    dialog.ui->spinBoxMaxP->setValue(30);  // clamped to 25
    EXPECT_EQ(dialog.ui->spinBoxMaxP->value(), 25);
    dialog.ui->spinBoxMaxP->setValue(12.6);  // no decimals: 13
    const struct {
        QPushButton* button;
        const char* command;
    } cases[] = {
        {dialog.ui->btnSetMaxP, "setpower 13"},         {dialog.ui->btnEnableShortProtect, "setSFB 1"},
        {dialog.ui->btnDisableShortProtect, "setSFB 0"}, {dialog.ui->btnLockKey, "lockkey 1"},
        {dialog.ui->btnUnlockKey, "lockkey 0"},          {dialog.ui->btnCali1, "calibus 1"},
        {dialog.ui->btnCali2, "calibus 2"},
    };
    // The calibration buttons' confirmation box runs modally inside click(), so the callback that
    // accepts it must be registered before the click.
    for (const auto& c : cases) {
        // Calibration asks first; yes here.
        if (c.button == dialog.ui->btnCali1 || c.button == dialog.ui->btnCali2)
            on_next_modal([](QWidget* modal) { qobject_cast<CustomMessageBox*>(modal)->accept(); });
        c.button->click();
        // Waits for the simulator to report a line matching the command text, so each button's
        // command is checked in turn.
        EXPECT_TRUE(sim.wait_for_command([&](const auto& line) { return SimProcess::is_text(line, c.command); }))
            << c.command;
    }
    // Disconnects while the simulator object is still alive.
    session.disconnect_tester();
}

TEST_F(DeviceSettingsTest, ButtonWithoutUsableTesterTellsTheUser) {
    PtyPair bootloader_port, unplugged_port;
    // Three sessions that cannot send: one never connected, one connected to a bootloader, and one
    // whose port has lost its other end.
    const struct {
        std::function<void(DeviceSession&)> connect;
        const char* needle;
    } cases[] = {
        {[](DeviceSession&) {}, "未连接"},
        {[&](DeviceSession& s) { s.connect_bootloader(bootloader_port.slave_name()); }, "Bootloader"},
        // Unplugged while nothing polls, so the session still holds it when the button is pressed.
        {[&](DeviceSession& s) {
             s.connect_normal(unplugged_port.slave_name());
             s.stop_acquisition();
             unplugged_port.close_master();
         },
         "未能发送"},
    };
    // A fresh session and dialog per case, so no connection state carries from one case into the
    // next.
    for (const auto& c : cases) {
        DeviceSession session(1000);
        c.connect(session);
        VeskSettings dialog(&session);
        QString shown;
        on_next_modal([&](QWidget* modal) {
            auto* box = qobject_cast<CustomMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            // Captures the message text before accepting the box, so it can be checked after
            // click() returns.
            shown = box->messageLabel->text();
            box->accept();
        });
        dialog.ui->btnLockKey->click();
        // Each case is identified by a fragment of its message text.
        EXPECT_TRUE(shown.contains(c.needle)) << shown.toStdString();
    }
}

TEST_F(GraphicsSettingsTest, EachControlWritesItsSettingAndSignal) {
    VeskGraphics dialog;
    dialog.show();
    // The spies attach after show(), so any signals emitted while the dialog fills its fields are
    // not counted.
    QSignalSpy max_fps(&dialog, &VeskGraphics::set_max_fps_sig);
    QSignalSpy state_fps(&dialog, &VeskGraphics::state_fps_sig);
    QSignalSpy interp(&dialog, &VeskGraphics::set_interp_sig);

    // Each control writes its setting and emits its signal with the same value in one step.
    dialog.ui->spinMaxFps->setValue(33.3);
    EXPECT_DOUBLE_EQ(setting.graph_max_fps, 33.3);
    ASSERT_EQ(max_fps.count(), 1);
    EXPECT_DOUBLE_EQ(max_fps[0][0].toDouble(), 33.3);
    // 500 exceeds the field's maximum of 120, and the clamped value is what reaches both the
    // setting and the signal.
    dialog.ui->spinStateFps->setValue(500);  // clamped by the field
    EXPECT_DOUBLE_EQ(setting.state_fps, 120);
    EXPECT_DOUBLE_EQ(state_fps.takeLast()[0].toDouble(), 120);
    dialog.ui->comboInterp->setCurrentIndex(3);
    EXPECT_EQ(setting.interp, 3);
    EXPECT_EQ(interp.takeLast()[0].toInt(), 3);

    const struct {
        QDoubleSpinBox* field;
        double value;
        // Holds a reference to the setting member, so each check reads the value after the edit
        // rather than a copy made when the table was built.
        const Number& stored;
    } fields[] = {
        {dialog.ui->spinStateVThres, 0.005, setting.v_threshold}, {dialog.ui->spinStateIThres, 0.01, setting.i_threshold},
        {dialog.ui->spinCaliVk, 1.01, setting.v_cali_k},          {dialog.ui->spinCaliVb, -0.002, setting.v_cali_b},
        {dialog.ui->spinCaliIk, 0.99, setting.i_cali_k},          {dialog.ui->spinCaliIb, 0.0005, setting.i_cali_b},
    };
    for (const auto& f : fields) {
        f.field->setValue(f.value);
        EXPECT_DOUBLE_EQ(f.stored, f.value) << f.field->objectName().toStdString();
    }
    // The second calibration pair does nothing.
    dialog.ui->spinCaliVk_2->setValue(2);
    EXPECT_DOUBLE_EQ(setting.v_cali_k, 1.01);

    // Toggling whichever way the box starts keeps the test independent of the stored default.
    dialog.ui->checkBoxUseCali->setChecked(!setting.use_cali);
    EXPECT_EQ(setting.use_cali, dialog.ui->checkBoxUseCali->isChecked());
    dialog.ui->checkBoxAntialias->setChecked(false);
    EXPECT_FALSE(setting.antialias);
    // Anti-aliasing is mirrored into the plot configuration as well as the plain setting.
    EXPECT_FALSE(setting.plot_config.antialias);
    dialog.ui->comboInput->setCurrentIndex(0);
    // Input index 0 sets bitadjust.
    EXPECT_TRUE(setting.bitadjust);
    dialog.ui->comboTheme->setCurrentIndex(1);
    EXPECT_EQ(setting.theme, "light");

    // Closing writes settings.json with every value edited above.
    QTest::mouseClick(dialog.ui->btnClose, Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    const nlohmann::json file = saved();
    EXPECT_EQ(file["interp"], 3);
    EXPECT_EQ(file["antialias"], false);
    EXPECT_EQ(file["theme"], "light");
    EXPECT_DOUBLE_EQ(file["v_cali_b"].get<double>(), -0.002);
}

TEST_F(GraphicsSettingsTest, DataLengthEmitsOnceOnChangeAndBoundsTheDisplayLength) {
    setting.data_pts = 1000;
    setting.display_pts = 800;
    VeskGraphics dialog;
    dialog.show();
    QSignalSpy length(&dialog, &VeskGraphics::set_data_len_sig);
    // The display length's maximum follows the data length, so a data length of 1000 allows the
    // stored display length of 800.
    EXPECT_EQ(dialog.ui->spinDisplayLength->maximum(), 1000);
    EXPECT_EQ(dialog.ui->spinDisplayLength->value(), 800);

    // Leaving the field unchanged emits nothing.
    emit dialog.ui->spinDataLength->editingFinished();
    EXPECT_EQ(length.count(), 0);

    // setValue alone does not emit editingFinished, so each edit is finished by hand.
    dialog.ui->spinDataLength->setValue(500);
    emit dialog.ui->spinDataLength->editingFinished();
    // Changing the data length from 1000 to 500 and finishing the edit emits the signal once and
    // stores data_pts.
    ASSERT_EQ(length.count(), 1);
    EXPECT_EQ(length[0][0].toLongLong(), 500);
    EXPECT_EQ(setting.data_pts, 500);
    // The display length is clamped to the new maximum; the setting follows on the next edit.
    EXPECT_EQ(dialog.ui->spinDisplayLength->maximum(), 500);
    EXPECT_EQ(dialog.ui->spinDisplayLength->value(), 500);
    EXPECT_EQ(setting.display_pts, 800);
    emit dialog.ui->spinDisplayLength->editingFinished();
    EXPECT_EQ(setting.display_pts, 500);

    // A length the machine cannot hold is refused with a message and the field returns.
    QString shown;
    // Registered before the edit that may raise the refusal box. If the capacity check passes on
    // this machine, no box appears and the block below is skipped.
    on_next_modal([&](QWidget* modal) {
        shown = qobject_cast<CustomMessageBox*>(modal)->messageLabel->text();
        qobject_cast<CustomMessageBox*>(modal)->accept();
    });
    dialog.ui->spinDataLength->setValue(999999999);
    // Checked only where RealtimeData reports that 999999999 points cannot be held, since the
    // outcome depends on the machine.
    if (RealtimeData::capacity_problem(999999999)) {
        emit dialog.ui->spinDataLength->editingFinished();
        EXPECT_FALSE(shown.isEmpty());
        EXPECT_EQ(dialog.ui->spinDataLength->value(), 500);
        EXPECT_EQ(setting.data_pts, 500);
        EXPECT_EQ(length.count(), 1);
    }
}

TEST_F(GraphicsSettingsTest, CustomPalettesAreListedAndReselected) {
    // Adds a custom palette based on light to the settings before the dialog is built, so that it
    // joins the theme list.
    setting.color_palette["sunset"] = {{"based_on_dark_or_light", "light"}, {"line1", "orange"}};
    setting.theme = "sunset";
    VeskGraphics dialog;
    QStringList entries;
    // Collects the theme names, where built-in themes come first and custom palettes follow.
    for (int i = 0; i < dialog.ui->comboTheme->count(); ++i) entries << dialog.ui->comboTheme->itemText(i);
    EXPECT_EQ(entries, QStringList({"暗黑风格", "明亮风格", "sunset"}));  // never the template palette
    dialog.show();
    EXPECT_EQ(dialog.ui->comboTheme->currentText(), "sunset");
    dialog.ui->comboTheme->setCurrentIndex(0);
    // Index 0 stores dark, and index 2 stores the custom palette's name.
    EXPECT_EQ(setting.theme, "dark");
    dialog.ui->comboTheme->setCurrentIndex(2);
    EXPECT_EQ(setting.theme, "sunset");

    // Without OpenGL the box is disabled, yet a stored true still shows ticked.
    setting.opengl = true;
    // initValues re-reads the settings into the controls without showing the dialog again.
    dialog.initValues();
    EXPECT_FALSE(dialog.ui->checkBoxOpenGL->isEnabled());
    EXPECT_TRUE(dialog.ui->checkBoxOpenGL->isChecked());
}
