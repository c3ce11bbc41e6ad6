// The main window says what is true of the tester now: who it is as it answers, what its frames
// carry, and nothing measured once it no longer measures.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest/QTest>

#include "support/event_loop.h"
#include "support/form_part.h"
#include "support/isolated_settings.h"
#include "support/sim_process.h"
#include "vesk_gui/core/device_session.h"
#include "vesk_gui/main_window/vesk_mainwindow.h"
#include "vesk_gui/windows/transparent_floating_window.h"
#include "vesk_gui_template/applestyledisplay.h"

namespace {

using HonestWindowStateTest = IsolatedSettingsTest;

// Every grid check reads a QLabel found through form_part by its object name.
QString text_of(VeskMainwindow& window, const char* name) { return form_part<QLabel>(window, name)->text(); }

// The status grid's value labels: protocol, negotiated power, frequency, potential power, CE,
// received power, firmware, hardware, serial number.
constexpr const char* GRID[] = {"label_14", "label_15", "label_12", "label_18", "label_27",
                                "label_42", "label_36", "label_11", "labelSerialNumber"};

}  // namespace

// The simulator is given a fixed voltage, current, serial number and versions, so every grid label
// has a known expected value. Before connecting, all nine labels must show a dash.
TEST_F(HonestWindowStateTest, StatusGridShowsTheTesterAsItAnswersAndDashesOtherwise) {
    SimProcess sim({"--profile", "constant", "--vrect-mv", "5500", "--isense-ma", "1200", "--serial", "QRN000777000",
                    "--sw-version", "1.2.3", "--hw-version", "HW1.00"});
    VeskMainwindow window;
    for (const char* name : GRID) EXPECT_EQ(text_of(window, name), "—") << name;

    form_part<QPushButton>(window, "btnConnect")->click();
    // The firmware version is waited for first. The hardware version is then checked without
    // waiting, so it must already be filled in by the time the firmware version is.
    ASSERT_TRUE(wait_until([&] { return text_of(window, "label_36") == "1.2.3"; }, 5000)) << text_of(window, "label_36").toStdString();
    EXPECT_EQ(text_of(window, "label_11"), "HW1.00");
    EXPECT_TRUE(wait_until([&] { return text_of(window, "labelSerialNumber") == "QRN000777000"; }, 3000));
    // The frame's own control error, received power (5.5 V x 1.2 A in mW) and frequency.
    EXPECT_TRUE(wait_until([&] { return text_of(window, "label_42") == "6600"; }, 3000)) << text_of(window, "label_42").toStdString();
    EXPECT_EQ(text_of(window, "label_27"), "0");
    EXPECT_EQ(text_of(window, "label_12"), "139 kHz");
    // The tester reports no protocol or powers of the link.
    for (const char* name : {"label_14", "label_15", "label_18"}) EXPECT_EQ(text_of(window, name), "—") << name;

    // Disconnecting must put every grid label back to a dash at once, with no wait.
    form_part<QPushButton>(window, "btnConnect")->click();
    for (const char* name : GRID) EXPECT_EQ(text_of(window, name), "—") << name;
}

// The floating window is wired to the value and clear signals here, so the test can see that
// clearing reaches it as well as the main window's cards.
TEST_F(HonestWindowStateTest, AfterDisconnectNothingMeasuredIsShown) {
    SimProcess sim({"--profile", "constant", "--vout-mv", "5000", "--isense-ma", "1200"});
    VeskMainwindow window;
    TransparentFloatingWindow floating;
    QObject::connect(&window, &VeskMainwindow::uip_values_signal, &floating, &TransparentFloatingWindow::update_values);
    QObject::connect(&window, &VeskMainwindow::readout_cleared, &floating, &TransparentFloatingWindow::clear_values);
    auto* voltage = form_part<AppleStyleDisplay>(window, "lcdVoltage");
    form_part<QPushButton>(window, "btnConnect")->click();
    // All three readouts must first show live values: the card at 5.000, the floating window's
    // zero-padded "05.000 V", and a frame rate other than 0.0Hz. This way the dashes after
    // disconnect are a real change.
    ASSERT_TRUE(wait_until([&] { return voltage->text() == "5.000"; }, 5000));
    ASSERT_TRUE(wait_until([&] { return floating.voltage_label->text() == "05.000 V"; }, 3000))
        << floating.voltage_label->text().toStdString();
    ASSERT_TRUE(wait_until([&] { return text_of(window, "labelFps").endsWith("Hz") && text_of(window, "labelFps") != "0.0Hz"; }, 3000));

    form_part<QPushButton>(window, "btnConnect")->click();
    // Every AppleStyleDisplay in the window is checked, not only the voltage card that was waited
    // on.
    for (AppleStyleDisplay* card : window.findChildren<AppleStyleDisplay*>())
        EXPECT_EQ(card->text(), "—") << card->objectName().toStdString();
    EXPECT_EQ(floating.voltage_label->text(), "— V");
    EXPECT_EQ(floating.power_label->text(), "— W");
    EXPECT_EQ(text_of(window, "labelFps"), "—");
}

// While connected, the caption ends with the simulator's port. After the simulator unplugs itself
// and the session reaches Lost, the port must be gone from the caption.
TEST_F(HonestWindowStateTest, ALossLeavesNoPortInTheCaption) {
    VeskMainwindow window;
    SimProcess sim({"--profile", "constant", "--unplug-after", "1"});
    form_part<QPushButton>(window, "btnConnect")->click();
    const QString port = QString::fromStdString(sim.port());
    ASSERT_TRUE(window.title_bar->label->text().endsWith(port));
    ASSERT_TRUE(wait_until([&] { return window.session()->state() == DeviceSession::State::Lost; }, 8000));
    EXPECT_FALSE(window.title_bar->label->text().contains(port)) << window.title_bar->label->text().toStdString();
}

// The lease from lend_for_flash holds the connection for flashing. While it is held, the state
// label reads "updating" and the voltage card shows a dash. When the scope ends, the lease is
// released and the label returns to connected with no reconnect.
TEST_F(HonestWindowStateTest, AFirmwareUpdateSaysUpdatingNotConnected) {
    SimProcess sim({"--profile", "constant"});
    VeskMainwindow window;
    form_part<QPushButton>(window, "btnConnect")->click();
    ASSERT_EQ(text_of(window, "labelConnectState"), "已连接");
    {
        const auto lease = window.session()->lend_for_flash();
        EXPECT_EQ(text_of(window, "labelConnectState"), "正在更新");
        EXPECT_EQ(form_part<AppleStyleDisplay>(window, "lcdVoltage")->text(), "—");
    }
    // The tester stayed where it was: measurement and the label come back.
    EXPECT_EQ(text_of(window, "labelConnectState"), "已连接");
    // The second click disconnects the tester before the window is destroyed.
    form_part<QPushButton>(window, "btnConnect")->click();
}
