// Firmware updates end to end, with real timings: a main window connected to the simulated tester,
// the update centre's automatic system update and full update, images served by a loopback HTTP
// server, and the simulator receiving them in its bootloader and coming back.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QtTest/QTest>

#include <cstdlib>
#include <random>

#include "app/application_windows.h"
#include "support/event_loop.h"
#include "support/loopback_http_server.h"
#include "support/sim_process.h"
#include "ui_updates.h"
#include "updates/message_box_answer.h"
#include "vesk_gui/core/device_session.h"
#include "vesk_gui/dialogs/auto_firmware_progress_dialog.h"
#include "vesk_gui/main_window/vesk_mainwindow.h"
#include "vesk_gui/updates/auto_update_orchestrator.h"
#include "vesk_gui/updates/vesk_updates.h"

namespace {

QByteArray random_image(int size, unsigned seed) {
    std::mt19937 generator(seed);
    QByteArray image(size, '\0');
    for (char& byte : image) byte = static_cast<char>(generator() & 0xFF);
    return image;
}

int received_images(const SimProcess& sim) {
    int n = 0;
    for (const auto& line : sim.commands())
        if (line.value("kind", "") == "event" && line.value("event", "") == "received") ++n;
    return n;
}

class UpdateCentreE2E : public ::testing::Test {
protected:
    void SetUp() override {
        server.route("/Firmware/firmwares/Quarn_MPP_V2.bin", {200, system_image});
        server.route("/Firmware/firmwares/Norbek_MPP_Pass.bin", {200, kernel_image});
        setenv("VESK_UPDATE_SERVER", server.base_url().c_str(), 1);
        windows = std::make_unique<ApplicationWindows>();
        session().connect_normal(sim.port());
        ASSERT_TRUE(samples_flow());
    }
    void TearDown() override {
        windows.reset();
        unsetenv("VESK_UPDATE_SERVER");
    }

    DeviceSession& session() { return *windows->main_window().session(); }
    VeskUpdates& centre() { return windows->update_centre(); }

    bool samples_flow() {
        QSignalSpy samples(&session(), &DeviceSession::sample_added);
        return wait_until([&] { return samples.count() >= 5; }, 5000);
    }

    // Presses the firmware button (no Shift) and returns the progress dialog it opens.
    AutoFirmwareProgressDialog* open_progress_dialog() {
        QTest::mouseClick(centre().ui->btnFWupdatekKey, Qt::LeftButton);
        AutoFirmwareProgressDialog* dialog = centre().orchestrator->auto_firmware_progress;
        EXPECT_TRUE(dialog && dialog->isVisible());
        EXPECT_EQ(centre().ui->btnFWupdatekKey->text(), "自动更新中...");
        return dialog;
    }

    const QByteArray system_image = random_image(96 * 1024, 1);
    const QByteArray kernel_image = random_image(40 * 1024, 2);
    SimProcess sim;
    LoopbackHttpServer server;
    std::unique_ptr<ApplicationWindows> windows;
};

}  // namespace

TEST_F(UpdateCentreE2E, SystemUpdateFindsTheTesterAgainAndStreams) {
    AutoFirmwareProgressDialog* dialog = open_progress_dialog();
    ASSERT_TRUE(dialog);
    auto done_box = answer_next_box(QMessageBox::Ok);
    QTest::mouseClick(dialog->start_button, Qt::LeftButton);

    ASSERT_TRUE(wait_until([&] { return done_box->shown; }, 120000)) << sim.stderr_text();
    EXPECT_EQ(done_box->title, "更新完成");
    EXPECT_EQ(done_box->text, "固件更新成功完成！\n设备已自动重新连接，可以继续使用。");
    const auto report = sim.wait_for_report("Quarn_MPP_V2.bin");
    ASSERT_TRUE(report);
    EXPECT_EQ((*report)["size"], system_image.size());
    EXPECT_EQ((*report)["bad_blocks"], 0);
    EXPECT_EQ(session().state(), DeviceSession::State::Connected);
    EXPECT_TRUE(samples_flow());
    EXPECT_EQ(centre().ui->btnFWupdatekKey->text(), "固件更新");
    EXPECT_TRUE(centre().ui->btnFWupdatekKey->isEnabled());
}

TEST_F(UpdateCentreE2E, FullUpdateSendsSystemThenKernel) {
    AutoFirmwareProgressDialog* dialog = open_progress_dialog();
    ASSERT_TRUE(dialog);
    QTest::mouseClick(dialog->full_button, Qt::LeftButton);

    ASSERT_TRUE(wait_until([&] { return dialog->is_completed || dialog->cancel_button->text() == "关闭"; }, 180000))
        << sim.stderr_text();
    EXPECT_EQ(dialog->status_label->text(), "全更新完成！系统固件和内核均已更新");
    EXPECT_TRUE(dialog->is_completed);
    EXPECT_EQ(dialog->progress_bar->value(), 100);
    EXPECT_TRUE(wait_until([&] { return received_images(sim) == 2; }, 10000));
    const auto report = sim.wait_for_report("Quarn_MPP_V2.bin");
    ASSERT_TRUE(report);
    // The kernel image travels under the system image's name and replaces its report.
    EXPECT_EQ((*report)["size"], kernel_image.size());
    EXPECT_EQ(centre().ui->btnFWupdatekKey->text(), "固件更新");
}
