// Losing the tester during a recording: no row is made up for the loss, the file is closed with
// every row received, a box says so, and a tester that comes back does not go on recording.

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>

#include "support/form_part.h"
#include "support/event_loop.h"
#include "support/sim_process.h"
#include "ui_mainwindow.h"
#include "vesk_custom/custom_message_box.h"
#include "vesk_gui/core/app_paths.h"
#include "vesk_gui/core/setting.h"
#include "vesk_gui/main_window/recorder.h"
#include "vesk_gui/main_window/vesk_mainwindow.h"

TEST(RecordingAtALoss, AddsNoRowAndClosesTheFileWithItsBox) {
    QTemporaryDir dir;
    set_start_directory(dir.path().toStdString());
    setting = Setting();
    auto sim = std::make_unique<SimProcess>(std::vector<std::string>{"--profile", "constant"});
    VeskMainwindow window;
    form_part<QPushButton>(window, "btnConnect")->click();
    ASSERT_TRUE(window.api().pimlo());

    long long recorded = 0;  // samples that reached the recording (the first only sets its clock)
    QObject::connect(window.session(), &DeviceSession::sample_added, [&] {
        if (window.recorder->record()) ++recorded;
    });
    form_part<QPushButton>(window, "btnGraphRecord")->click();
    const QString file = window.recorder->graph_record_filename;
    ASSERT_TRUE(wait_until([&] { return recorded >= 20; }, 5000));

    QString title, message;
    on_next_modal([&](QWidget* modal) {
        auto* box = qobject_cast<CustomMessageBox*>(modal);
        title = box->windowTitle();
        message = box->messageLabel->text();
        box->accept();
    });
    sim->stop();  // the unplug
    ASSERT_TRUE(wait_until([&] { return !message.isEmpty(); }, 5000));
    EXPECT_EQ(title, "录制已停止");
    EXPECT_EQ(window.session()->state(), DeviceSession::State::Lost);
    EXPECT_FALSE(window.recorder->graph_record_flag);
    EXPECT_EQ(window.recorder->record(), nullptr);
    EXPECT_EQ(form_part<QPushButton>(window, "btnGraphRecord")->text(), "录制");
    EXPECT_EQ(form_part<AppleStyleDisplay>(window, "lcdVoltage")->text(), "—");

    std::ifstream in(file.toStdString());
    std::stringstream text;
    text << in.rdbuf();
    const std::string rows = text.str();
    EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), recorded) << "the header and every sample but the first";
    EXPECT_EQ(rows.find(",0.000000,0.000000"), std::string::npos) << "a made-up zero row";
    EXPECT_TRUE(message.contains(QString("已保存 %1 行至：").arg(recorded - 1))) << message.toStdString();
    EXPECT_TRUE(message.contains(QFileInfo(file).fileName()));
}
