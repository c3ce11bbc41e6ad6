// Firmware updates end to end, with real timings: two simulated testers A and B on the bench, a
// main window connected to A, the update centre's automatic system and full updates of A, images
// served by a loopback HTTP server. A must receive every image and come back streaming; B, which
// streams to another program all the while, must receive nothing at all.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QSignalSpy>
#include <QtTest/QTest>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "app/application_windows.h"
#include "sessions/session_files.h"
#include "controller/pimlo.h"
#include "support/form_part.h"
#include "support/event_loop.h"
#include "support/loopback_http_server.h"
#include "support/sim_process.h"
#include "ui_mainwindow.h"
#include "ui_updates.h"
#include "updates/message_box_answer.h"
#include "vesk_custom/custom_message_box.h"
#include "vesk_gui/core/device_session.h"
#include "vesk_gui/dialogs/auto_firmware_progress_dialog.h"
#include "vesk_gui/main_window/recorder.h"
#include "vesk_gui/main_window/vesk_mainwindow.h"
#include "vesk_gui/updates/auto_update_orchestrator.h"
#include "vesk_gui/updates/vesk_updates.h"

namespace {

constexpr const char* SERIAL_A = "QA2412000001";
constexpr const char* SERIAL_B = "QB2412000002";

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

// The bootloader entry commands (3: system, 4: kernel) in the order the tester got them.
std::vector<int> entry_commands(const SimProcess& sim) {
    std::vector<int> commands;
    for (const auto& line : sim.commands())
        for (int cmd : {3, 4})
            if (SimProcess::is_frame(line, cmd)) commands.push_back(cmd);
    return commands;
}

std::string read_file(const QString& file) {
    std::ifstream in(file.toStdString(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Param: B is listed before A.
class UpdateCentreE2E : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        const std::vector<std::string> a_args{"--serial", SERIAL_A};
        const std::vector<std::string> b_args{"--serial", SERIAL_B};
        if (GetParam()) {
            b = std::make_unique<SimProcess>(b_args);
            a = std::make_unique<SimProcess>(a_args, SimProcess::Options{.registry = b->registry_path()});
        } else {
            a = std::make_unique<SimProcess>(a_args);
            b = std::make_unique<SimProcess>(b_args, SimProcess::Options{.registry = a->registry_path()});
        }
        server.route("/Firmware/firmwares/Quarn_MPP_V2.bin", {200, system_image});
        server.route("/Firmware/firmwares/Norbek_MPP_Pass.bin", {200, kernel_image});
        setenv("VESK_UPDATE_SERVER", server.base_url().c_str(), 1);
        // B streams to another program for the whole test.
        b_reader = std::make_shared<Pimlo>(b->port(), 921600, true);
        b_reader->quarn_start_protocol();
        b_reader->request_message(50);
        windows = std::make_unique<ApplicationWindows>();
        session().connect_normal(a->port());
        ASSERT_TRUE(samples_flow());
        b_commands_before = b->commands().size();
    }
    void TearDown() override {
        windows.reset();
        b_reader->close();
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

    // The window ends on A, in normal mode, streaming; B heard nothing since the update began.
    void expect_a_streams_and_b_untouched() {
        EXPECT_EQ(session().state(), DeviceSession::State::Connected);
        EXPECT_EQ(session().port(), a->find_port(SimProcess::NORMAL_VID, SimProcess::NORMAL_PID).value_or("?"));
        EXPECT_TRUE(samples_flow());
        EXPECT_EQ(session().serial_number(), SERIAL_A);
        EXPECT_EQ(b->commands().size(), b_commands_before) << "B received something during A's update";
        EXPECT_EQ(received_images(*b), 0);
        EXPECT_EQ(centre().ui->btnFWupdatekKey->text(), "固件更新");
        EXPECT_TRUE(centre().ui->btnFWupdatekKey->isEnabled());
    }

    const QByteArray system_image = random_image(96 * 1024, 1);
    const QByteArray kernel_image = random_image(40 * 1024, 2);
    std::unique_ptr<SimProcess> a, b;
    std::shared_ptr<Pimlo> b_reader;
    std::size_t b_commands_before = 0;
    LoopbackHttpServer server;
    std::unique_ptr<ApplicationWindows> windows;
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Bench, UpdateCentreE2E, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "BListedFirst" : "AListedFirst"; });

// A recording running when the update starts is ended and saved with its box, not left with a gap.
TEST_P(UpdateCentreE2E, SystemUpdateReachesOnlyTheConnectedTesterWhichStreamsAgain) {
    Recorder& recorder = *windows->main_window().recorder;
    form_part<QPushButton>(windows->main_window(), "btnGraphRecord")->click();
    ASSERT_TRUE(recorder.graph_record_flag);
    const QString record_file = recorder.graph_record_filename;
    ASSERT_TRUE(samples_flow());
    QString saved_title;
    on_next_modal([&](QWidget* modal) {
        saved_title = modal->windowTitle();
        modal->close();
    });
    AutoFirmwareProgressDialog* dialog = open_progress_dialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(saved_title, "录制完成");
    EXPECT_FALSE(recorder.graph_record_flag);
    const std::string recorded = read_file(record_file);
    EXPECT_GT(std::count(recorded.begin(), recorded.end(), '\n'), 2) << "the rows were saved";
    const SessionFiles recording = session_files(record_file.toStdString());
    for (const auto& file : {recording.rows, recording.packets, recording.metadata}) std::filesystem::remove(file);

    auto done_box = answer_next_box(QMessageBox::Ok);
    QTest::mouseClick(dialog->start_button, Qt::LeftButton);
    EXPECT_FALSE(dialog->kernel_button->isEnabled());
    EXPECT_FALSE(dialog->full_button->isEnabled());
    ASSERT_TRUE(wait_until([&] { return done_box->shown; }, 120000)) << a->stderr_text();
    EXPECT_EQ(done_box->title, "更新完成");
    const auto report = a->wait_for_report("Quarn_MPP_V2.bin");
    ASSERT_TRUE(report);
    EXPECT_EQ((*report)["size"], system_image.size());
    EXPECT_EQ((*report)["bad_blocks"], 0);
    EXPECT_EQ(entry_commands(*a), std::vector<int>{3});
    expect_a_streams_and_b_untouched();
}

TEST_P(UpdateCentreE2E, FullUpdateSendsBothImagesToTheConnectedTesterWhichStreamsAgain) {
    AutoFirmwareProgressDialog* dialog = open_progress_dialog();
    ASSERT_TRUE(dialog);
    QTest::mouseClick(dialog->full_button, Qt::LeftButton);

    ASSERT_TRUE(wait_until([&] { return dialog->is_completed || dialog->cancel_button->text() == "关闭"; }, 240000))
        << a->stderr_text();
    EXPECT_EQ(dialog->status_label->text(), "全更新完成！系统固件和内核均已更新");
    EXPECT_TRUE(dialog->is_completed);
    EXPECT_EQ(dialog->progress_bar->value(), 100);
    EXPECT_EQ(received_images(*a), 2);
    EXPECT_EQ(entry_commands(*a), (std::vector<int>{3, 4}));
    const auto report = a->wait_for_report("Quarn_MPP_V2.bin");
    ASSERT_TRUE(report);
    // The kernel image travels under the system image's name and replaces its report.
    EXPECT_EQ((*report)["size"], kernel_image.size());
    expect_a_streams_and_b_untouched();
}

// Closing the dialog while the tester is being looked for, and answering "No", changes nothing.
TEST_P(UpdateCentreE2E, ClosingTheDialogAndAnsweringNoKeepsTheReconnectionRunning) {
    if (GetParam()) GTEST_SKIP() << "one bench order is enough";
    AutoFirmwareProgressDialog* dialog = open_progress_dialog();
    ASSERT_TRUE(dialog);
    QTest::mouseClick(dialog->start_button, Qt::LeftButton);
    AutoUpdateOrchestrator& orchestrator = *centre().orchestrator;
    ASSERT_TRUE(wait_until([&] { return orchestrator.phase() == AutoUpdateOrchestrator::Phase::AwaitingSystem; }, 120000));
    auto question = answer_next_box(QMessageBox::No);
    dialog->close();
    EXPECT_TRUE(question->shown);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(orchestrator.reconnector->running());
    auto done_box = answer_next_box(QMessageBox::Ok);
    ASSERT_TRUE(wait_until([&] { return done_box->shown; }, 60000));
    expect_a_streams_and_b_untouched();
}

// A failed update gives the tester back: measurement runs again and the window says so truly.
TEST_P(UpdateCentreE2E, AFailedDownloadResumesMeasurement) {
    if (GetParam()) GTEST_SKIP() << "one bench order is enough";
    server.route("/Firmware/firmwares/Quarn_MPP_V2.bin", {404, "gone"});
    AutoFirmwareProgressDialog* dialog = open_progress_dialog();
    ASSERT_TRUE(dialog);
    QTest::mouseClick(dialog->start_button, Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return dialog->cancel_button->text() == "关闭"; }, 60000));
    EXPECT_TRUE(dialog->log_text->toPlainText().contains("错误: 固件更新失败"));
    EXPECT_TRUE(entry_commands(*a).empty());
    expect_a_streams_and_b_untouched();
}

// Quitting while the image travels: the job stops the transfer and joins its threads; nothing
// calls into the destroyed windows.
TEST_P(UpdateCentreE2E, QuittingDuringATransferEndsCleanly) {
    if (GetParam()) GTEST_SKIP() << "one bench order is enough";
    AutoFirmwareProgressDialog* dialog = open_progress_dialog();
    ASSERT_TRUE(dialog);
    QTest::mouseClick(dialog->start_button, Qt::LeftButton);
    ASSERT_TRUE(a->wait_for_command([](const auto& l) { return l.value("kind", "") == "ymodem"; },
                                    std::chrono::milliseconds(60000)));
    windows.reset();
    QTest::qWait(500);  // late reports, had any survived, would arrive now
    EXPECT_TRUE(a->running());
    EXPECT_EQ(b->commands().size(), b_commands_before);
}
