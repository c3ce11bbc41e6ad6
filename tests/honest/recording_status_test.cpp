// A running recording says how it is going, quitting does not end it unasked, and the folder it
// goes to is chosen once.

#include <gtest/gtest.h>

#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QtTest/QTest>

#include <fstream>

#include <nlohmann/json.hpp>

#include "support/event_loop.h"
#include "support/form_part.h"
#include "support/isolated_settings.h"
#include "support/sim_process.h"
#include "vesk_custom/custom_message_box.h"
#include "vesk_gui/core/app_paths.h"
#include "vesk_gui/main_window/recorder.h"
#include "vesk_gui/main_window/recording_status.h"
#include "vesk_gui/main_window/vesk_mainwindow.h"

namespace {

using HonestRecordingTest = IsolatedSettingsTest;

}  // namespace

// Each case crosses a unit step: 1023 stays in bytes, 1024 is the first value shown as 1.0 KB,
// 85197 / 1024 = 83.2 KB to one decimal, and 5 << 30 bytes is exactly 5.0 GB.
TEST(RecordingStatus, SizesReadInTheirLargestUnit) {
    const struct {
        qint64 bytes;
        const char* text;
    } cases[] = {{0, "0 B"}, {1023, "1023 B"}, {1024, "1.0 KB"}, {85197, "83.2 KB"}, {5LL << 30, "5.0 GB"}};
    for (const auto& c : cases) EXPECT_EQ(RecordingStatus::size_text(c.bytes), c.text) << c.bytes;
}

// The folder is created before the dialog opens, so the dialog can be pointed at a directory that
// exists and the choice can be checked in memory, in the settings file on disk and in the status
// label.
TEST_F(HonestRecordingTest, TheChosenFolderIsKeptAndTheRecordingShowsItsProgress) {
    const auto folder = _dir / "records";
    std::filesystem::create_directories(folder);
    SimProcess sim({"--profile", "constant"});
    VeskMainwindow window;
    window.show();
    auto* status = window.findChild<RecordingStatus*>();
    ASSERT_NE(status, nullptr);
    // The handler is registered before the folder button is clicked, because the click opens the
    // modal dialog and the handler must already be waiting for it; the title check makes sure the
    // dialog is the recording folder chooser.
    on_next_modal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), "选择录制文件夹");
        dialog->setDirectory(QString::fromStdString(folder.string()));
        dialog->selectFile(QString::fromStdString(folder.string()));
        static_cast<QDialog*>(dialog)->accept();
    });
    status->folder_button()->click();
    // The choice must reach all three: the in-memory setting, the "record_folder" key of the saved
    // settings file, and the text of the status label.
    EXPECT_EQ(std::filesystem::path(setting.record_folder), folder);
    EXPECT_EQ(nlohmann::json::parse(std::ifstream(settings_path()))["record_folder"], folder.string());
    EXPECT_TRUE(status->label()->text().contains(QString::fromStdString(folder.string())));

    // The recording only starts once connected, and its file must be created inside the chosen
    // folder rather than in a default location.
    form_part<QPushButton>(window, "btnConnect")->click();
    form_part<QPushButton>(window, "btnGraphRecord")->click();
    ASSERT_TRUE(window.recorder->graph_record_flag);
    const QString file = window.recorder->graph_record_filename;
    EXPECT_EQ(std::filesystem::path(file.toStdString()).parent_path(), folder);
    const QString name = QFileInfo(file).fileName();
    // A " 行 " (rows) count in the label means the status has been refreshed at least once. After
    // that the label must show the recording marker with an elapsed time under ten seconds and end
    // with the file name, and the folder button is disabled while recording.
    ASSERT_TRUE(wait_until([&] { return status->label()->text().contains(" 行 "); }, 3000));
    EXPECT_TRUE(status->label()->text().startsWith("● 录制中 00:00:0")) << status->label()->text().toStdString();
    EXPECT_TRUE(status->label()->text().endsWith(name)) << status->label()->text().toStdString();
    EXPECT_FALSE(status->folder_button()->isEnabled());
    // Rows go up while the recording runs.
    EXPECT_TRUE(wait_until([&] { return window.recorder->record()->rows_pending() > 10; }, 3000));
    // Once more than ten rows are pending, the label must have moved past a zero row count.
    EXPECT_TRUE(wait_until([&] { return !status->label()->text().contains(" 0 行 "); }, 3000));

    // Quitting asks; "no" keeps the window and the recording.
    on_next_modal([](QWidget* modal) { qobject_cast<CustomMessageBox*>(modal)->reject(); });
    // Rejecting the quit question makes close() return false, and both the window and the
    // recording flag stay as they were; accepting it lets close() return true.
    EXPECT_FALSE(window.close());
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.recorder->graph_record_flag);
    on_next_modal([](QWidget* modal) { qobject_cast<CustomMessageBox*>(modal)->accept(); });
    EXPECT_TRUE(window.close());
}
