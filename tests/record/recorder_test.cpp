// The record and dump buttons: a recording fed by the sample path, its periodic save, its
// end by the button and by a disconnection, a folder or disk that cannot be written, and the dump of
// the live buffers with its save dialog.

#include <gtest/gtest.h>

#include <QFileDialog>
#include <QPushButton>
#include <QTemporaryDir>

#include <fstream>
#include <sstream>

#include "support/event_loop.h"
#include "support/file_size_limit.h"
#include "support/form_part.h"
#include "support/sim_process.h"
#include "vesk_custom/custom_message_box.h"
#include "vesk_gui/core/app_paths.h"
#include "vesk_gui/core/device_session.h"
#include "vesk_gui/core/setting.h"
#include "vesk_gui/main_window/recorder.h"
#include "vesk_gui/main_window/vesk_mainwindow.h"

namespace {

// Reads the file in binary mode so line endings compare exactly. It takes the QString path in the
// form the recorder reports it.
std::string read_file(const QString& file) {
    std::ifstream in(file.toStdString(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// What a message box said, and the captions of its extra buttons.
struct SeenBox {
    QString title, message;
    QStringList actions;
};

// Closes the next message box with its OK button and tells what it said.
std::shared_ptr<SeenBox> close_next_box() {
    // The result is shared so the handler, which runs later when the box opens, can fill it after
    // this function has returned. Callers read it once the click that opens the box has returned.
    auto seen = std::make_shared<SeenBox>();
    on_next_modal([seen](QWidget* modal) {
        seen->title = modal->windowTitle();
        // Only a CustomMessageBox has a message label and extra buttons; any other modal fills in
        // just the title.
        if (auto* box = qobject_cast<CustomMessageBox*>(modal)) {
            seen->message = box->messageLabel->text();
            for (QPushButton* b : box->actionButtons) seen->actions << b->text();
        }
        modal->close();
    });
    return seen;
}

// The two buttons over live buffers and a sample path of their own; the start folder is a
// temporary one.
class RecorderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Every recording and the dump's proposed path start from this temporary folder, so
        // nothing is written outside it.
        set_start_directory(_dir.path().toStdString());
        setting = Setting();
    }

    // The arguments are in voltage, current, time order, while the session takes time first.
    void sample(double v, double i, double t) { session.add_sample({t, v, i}); }
    // Full path of the current recording file.
    QString record_file() const { return recorder.graph_record_filename; }

    QTemporaryDir _dir;
    DeviceSession session{100};
    QWidget window;
    QPushButton record_button{"录制", &window};
    QPushButton dump_button{"导出", &window};
    // Members are built in declaration order and destroyed in reverse. The session and both
    // buttons therefore exist before the recorder that is given them, and they outlive it.
    Recorder recorder{&record_button, &dump_button, &window, session};
};

}  // namespace

TEST_F(RecorderTest, ARecordingTakesEverySampleAfterTheFirstAndEndsWithItsBox) {
    // One click starts a recording: the flag is set, the button caption changes, a record is
    // opened and its save timer runs at 30000 ms.
    record_button.click();
    EXPECT_TRUE(recorder.graph_record_flag);
    EXPECT_EQ(record_button.text(), "停止");
    EXPECT_NE(recorder.record(), nullptr);
    EXPECT_EQ(recorder.graph_record_save_timer->interval(), 30000);
    // The name is built from the local start time to the second, in the form record_file_name
    // gives, inside the start folder.
    EXPECT_TRUE(QFileInfo(record_file()).fileName().contains(QRegularExpression(
        R"(^record_\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d\.csv$)")));
    EXPECT_EQ(QFileInfo(record_file()).absolutePath(), _dir.path());

    sample(5, 1, 100);
    // The sample at 100 is the origin, so this one is the 0.5 s row. The sample at 101.25 later
    // becomes the 1.25 s row.
    sample(5.5, 0.5, 100.5);
    recorder.graph_record_save();  // the 30 s timer's save
    EXPECT_EQ(read_file(record_file()), "time/s,voltage/V,current/A\n0.500000,5.500000,0.500000\n");
    sample(6, 0, 101.25);

    // The box is modal, so its handler is set before the click that opens it.
    const auto box = close_next_box();
    // The second click stops the recording. It writes the pending 1.25 s row, and the completion
    // box offers a single extra button.
    record_button.click();
    EXPECT_EQ(box->title, "录制完成");
    EXPECT_EQ(box->message, "数据已保存至：\n" + QFileInfo(record_file()).fileName());
    EXPECT_EQ(box->actions, QStringList{"打开文件路径"});
    EXPECT_EQ(read_file(record_file()),
              "time/s,voltage/V,current/A\n0.500000,5.500000,0.500000\n1.250000,6.000000,0.000000\n");
    EXPECT_FALSE(recorder.graph_record_flag);
    EXPECT_EQ(record_button.text(), "录制");
    // The record is released and the timer stopped, so nothing more is saved.
    EXPECT_EQ(recorder.record(), nullptr);
    EXPECT_FALSE(recorder.graph_record_save_timer->isActive());
}

TEST_F(RecorderTest, ARecordingRunningWhenTheApplicationEndsKeepsItsLastRows) {
    QString file;
    {
        // These buttons have no parent and are declared before the recorder, so they are destroyed
        // after it.
        QPushButton record{"录制"}, dump{"导出"};
        Recorder ending{&record, &dump, &window, session};
        record.click();
        file = ending.graph_record_filename;
        // Feeds the record directly rather than through the session.
        ending.record()->add_sample({100, 5, 1});
        ending.record()->add_sample({100.5, 5, 1});
    }
    // The row reaches the disk although no stop was clicked and no timed save ran. Destroying the
    // recorder in the middle of a recording therefore writes what it held.
    EXPECT_EQ(read_file(file), "time/s,voltage/V,current/A\n0.500000,5.000000,1.000000\n");
}

TEST_F(RecorderTest, AFolderThatCannotBeWrittenLeavesTheRecordingOff) {
    // The start folder now names a directory that does not exist, so opening the file fails on the
    // first click.
    set_start_directory(_dir.filePath("missing").toStdString());
    const auto box = close_next_box();
    record_button.click();
    EXPECT_EQ(box->title, "录制失败");
    EXPECT_TRUE(box->message.contains("missing")) << box->message.toStdString();
    EXPECT_FALSE(recorder.graph_record_flag);
    EXPECT_EQ(record_button.text(), "录制");
    EXPECT_EQ(recorder.record(), nullptr);
    EXPECT_FALSE(recorder.graph_record_save_timer->isActive());
}

TEST_F(RecorderTest, AFullDiskStopsTheRecordingAndKeepsTheRowsSaved) {
    record_button.click();
    sample(5, 1, 100);
    sample(5, 1, 101);
    recorder.graph_record_save();
    // Holds the header and the 1.0 s row.
    const std::string saved = read_file(record_file());
    for (int n = 0; n < 50; ++n) sample(5, 1, 102 + n);
    const auto box = close_next_box();
    {
        // Inside this block the file may grow by only 30 bytes, which is less than the 50 pending
        // rows need.
        FileSizeLimit full(saved.size() + 30);
        recorder.graph_record_save();
    }
    // The failed save stops the recording instead of leaving it running. Its message counts the
    // one row that had already reached the file.
    EXPECT_EQ(box->title, "录制已停止");
    EXPECT_TRUE(box->message.contains("已保存 1 行至：")) << box->message.toStdString();
    // No part of the pending rows is appended.
    EXPECT_EQ(read_file(record_file()), saved);
    EXPECT_FALSE(recorder.graph_record_flag);
    EXPECT_EQ(record_button.text(), "录制");
    EXPECT_EQ(recorder.record(), nullptr);
    sample(5, 1, 200);  // samples go on, to no recording
}

TEST_F(RecorderTest, TheDumpWritesTheValidBuffersThroughItsSaveDialog) {
    // Clearing restarts the time axis, so start_time gives the instant against which the two
    // samples are placed.
    session.data().clear();  // the time axis starts now, as when acquisition starts
    const double t0 = session.data().read().start_time();
    sample(5, 1, t0 + 0.5);
    // With zero current, the resistance column holds 1e7.
    sample(5, 0, t0 + 1.0);  // no current: the open-circuit resistance
    const QString path = _dir.filePath("dump.csv");
    std::shared_ptr<SeenBox> box;
    QString proposed;
    // The first modal is the save dialog. The handler records the path it proposes, selects the
    // test's path, accepts, and arms the next handler for the box that follows the write.
    on_next_modal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        proposed = dialog->selectedFiles().value(0);
        dialog->selectFile(path);
        // accept is invoked through the meta-object system, by its slot name.
        QMetaObject::invokeMethod(dialog, "accept");
        box = close_next_box();
    });
    dump_button.click();
    EXPECT_EQ(proposed, QString::fromStdString((start_directory() / "pimlo_buffer_dump.csv").string()));
    // The two samples, half a second apart, appear at 0.0 and 0.5 s. The first row has power 5 × 1
    // = 5 W and resistance 5 / 1 = 5 ohm.
    EXPECT_EQ(read_file(path), "time/s,voltage/V,current/A,power/W,resistance/ohm\n"
                               "0.000000,5.000000,1.000000,5.000000,5.000000\n"
                               "0.500000,5.000000,0.000000,0.000000,10000000.000000\n");
    // The test stops here if no box was seen, before the dereferences below.
    ASSERT_TRUE(box);
    EXPECT_EQ(box->title, "保存完成");
    EXPECT_EQ(box->message, "数据已保存至：\ndump.csv");
    EXPECT_EQ(box->actions, QStringList{"打开文件路径"});

    on_next_modal([](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); });  // cancelled: nothing
    dump_button.click();
    // The rejected dialog writes nothing: the folder still holds only dump.csv.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(_dir.path().toStdString()), {}), 1);
}

TEST(RecorderWindow, DisconnectingEndsTheRecordingWithEverySampleInTheFile) {
    QTemporaryDir dir;
    // Set before the window is built, so the recording file lands in this temporary folder.
    set_start_directory(dir.path().toStdString());
    SimProcess sim;
    VeskMainwindow window;
    form_part<QPushButton>(window, "btnConnect")->click();
    // The test goes on only if the connect click left api().pimlo() set.
    ASSERT_TRUE(window.api().pimlo());

    // Samples that reached the recording (connected after the window's own sample path).
    long long samples = 0;
    // Qt calls the slots of one signal in the order they were connected, so this one runs after
    // the window has handed the sample on.
    QObject::connect(window.vesk_thread(), &VeskThread::data_signal, [&] {
        if (window.recorder->record()) ++samples;
    });
    form_part<QPushButton>(window, "btnGraphRecord")->click();
    const Recorder* recorder = window.recorder;
    const QString file = recorder->graph_record_filename;
    // Waits up to 5000 ms for at least 20 counted samples.
    ASSERT_TRUE(wait_until([&] { return samples >= 20; }, 5000));

    // The same button disconnects, and the disconnection ends the recording with its completion
    // box, so the handler is armed first.
    const auto box = close_next_box();
    form_part<QPushButton>(window, "btnConnect")->click();  // disconnect
    EXPECT_EQ(box->title, "录制完成");
    EXPECT_FALSE(recorder->graph_record_flag);
    EXPECT_EQ(form_part<QPushButton>(window, "btnGraphRecord")->text(), "录制");
    const std::string text = read_file(file);
    // With n counted samples, the first is the origin, giving n − 1 rows plus the header. For
    // example, 20 samples give 19 rows and a header, which is 20 newlines.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), samples);  // header + every sample but the first
}
