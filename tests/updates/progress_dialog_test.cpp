/*
 * Tests AutoFirmwareProgressDialog on its own: its idle greeting, how the system, kernel and full
 * buttons start an update through callbacks installed by wire, how final states relabel the
 * buttons, and every way of closing in each state. The callbacks only count their calls in Counts,
 * so a test shows how often the dialog invoked each one. Without a callback, the kernel and full
 * buttons report an error in a message box, which answer_next_box answers and records before the
 * call that blocks on it.
 */
#include <gtest/gtest.h>

#include <QtTest/QTest>

#include "message_box_answer.h"
#include "support/event_loop.h"
#include "vesk_gui/dialogs/auto_firmware_progress_dialog.h"

namespace {

// One counter per callback, each incremented when the dialog invokes it.
struct Counts {
    int start = 0, cancel = 0, kernel = 0, full = 0, stop = 0;
};

// The callbacks hold references to n, so n must outlive every call the dialog makes to them.
void wire(AutoFirmwareProgressDialog& dialog, Counts& n) {
    dialog.set_start_callback([&] { ++n.start; });
    dialog.set_cancel_callback([&] { ++n.cancel; });
    dialog.set_kernel_update_callback([&] { ++n.kernel; });
    dialog.set_full_update_callback([&] { ++n.full; });
    dialog.set_stop_callback([&] { ++n.stop; });
}

// Splitting on newlines and taking the last part gives the most recent line even after several log
// entries.
QString last_log_line(AutoFirmwareProgressDialog& dialog) {
    const QStringList lines = dialog.log_text->toPlainText().split('\n');
    return lines.last().mid(11);  // past "[HH:MM:SS] "
}

}  // namespace

TEST(AutoFirmwareProgressDialog, StartsIdleWithItsGreetingInStatusAndLog) {
    AutoFirmwareProgressDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), "自动固件更新");
    EXPECT_EQ(dialog.size(), QSize(500, 400));
    // The title-bar help button is removed from the window flags.
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowContextHelpButtonHint);
    const QString ready = "准备就绪，点击'自动更新系统'、'自动更新内核'或'自动全更新'进行相应更新";
    EXPECT_EQ(dialog.status_label->text(), ready);
    EXPECT_EQ(last_log_line(dialog), ready);
    // The very first log line already carries a stamp, so the greeting is logged at construction.
    EXPECT_TRUE(QRegularExpression(R"(^\[\d\d:\d\d:\d\d\] )").match(dialog.log_text->toPlainText()).hasMatch());
    EXPECT_EQ(dialog.cancel_button->text(), "取消");
}

TEST(AutoFirmwareProgressDialog, SystemButtonStartsOnceAndFinalStatesRelabel) {
    AutoFirmwareProgressDialog dialog;
    Counts n;
    wire(dialog, n);
    // A nonzero progress before starting shows that starting resets it to 0.
    dialog.set_progress(35);
    QTest::mouseClick(dialog.start_button, Qt::LeftButton);
    // A second start right after the click leaves n.start at 1, so a start while updating does not
    // call back again.
    dialog.start_update();
    EXPECT_EQ(n.start, 1);
    EXPECT_TRUE(dialog.is_updating);
    EXPECT_FALSE(dialog.start_button->isEnabled());
    EXPECT_EQ(dialog.start_button->text(), "更新中...");
    EXPECT_EQ(dialog.cancel_button->text(), "停止");
    EXPECT_EQ(dialog.progress_bar->value(), 0);
    EXPECT_EQ(dialog.status_label->text(), "正在启动固件更新...");
    // One update at a time: the other starts are disabled and refuse while it runs.
    EXPECT_FALSE(dialog.kernel_button->isEnabled());
    EXPECT_FALSE(dialog.full_button->isEnabled());
    // Direct calls bypass the disabled buttons, showing that the slots themselves refuse while an
    // update runs.
    dialog.full_update_clicked();
    dialog.kernel_update_clicked();
    EXPECT_EQ(n.full, 0);
    EXPECT_EQ(n.kernel, 0);

    // Completion ends the update: the three start buttons stay disabled with done labels and
    // cancel turns into close.
    dialog.set_complete();
    EXPECT_TRUE(dialog.is_completed);
    EXPECT_FALSE(dialog.is_updating);
    EXPECT_EQ(dialog.progress_bar->value(), 100);
    EXPECT_EQ(dialog.start_button->text(), "完成");
    EXPECT_EQ(dialog.full_button->text(), "完成");
    EXPECT_EQ(dialog.cancel_button->text(), "关闭");
    EXPECT_EQ(last_log_line(dialog), "自动固件更新完成！");
    for (QPushButton* start : {dialog.start_button, dialog.kernel_button, dialog.full_button})
        EXPECT_FALSE(start->isEnabled());

    AutoFirmwareProgressDialog failed;
    // A fresh dialog with no callbacks: the full update has none, so its error box is answered Ok
    // and the dialog falls back to idle.
    answer_next_box(QMessageBox::Ok);
    failed.full_update_clicked();  // no full update: restored
    EXPECT_FALSE(failed.is_updating);
    // The log line gets the "错误: " prefix and the start button reads as failed.
    failed.set_error("固件更新失败");
    EXPECT_EQ(last_log_line(failed), "错误: 固件更新失败");
    EXPECT_EQ(failed.start_button->text(), "更新失败");
    EXPECT_FALSE(failed.full_button->isEnabled());
    EXPECT_EQ(failed.cancel_button->text(), "关闭");
}

TEST(AutoFirmwareProgressDialog, MissingKernelAndFullUpdatesAreReported) {
    AutoFirmwareProgressDialog dialog;
    // Armed before the click, since the error box blocks the call until answered.
    auto kernel_box = answer_next_box(QMessageBox::Ok);
    dialog.kernel_update_clicked();
    EXPECT_EQ(kernel_box->title, "错误");
    EXPECT_EQ(kernel_box->text, "内核更新功能不可用");
    // Besides the box, the log records that no kernel update method was found.
    EXPECT_TRUE(dialog.log_text->toPlainText().contains("错误：找不到内核更新方法"));
    EXPECT_FALSE(dialog.is_updating);

    auto full_box = answer_next_box(QMessageBox::Ok);
    dialog.full_update_clicked();
    EXPECT_EQ(full_box->text, "全更新功能不可用");
    EXPECT_FALSE(dialog.is_updating);
    EXPECT_TRUE(dialog.full_button->isEnabled());
    EXPECT_EQ(dialog.full_button->text(), "自动全更新");
    EXPECT_EQ(dialog.cancel_button->text(), "取消");

    // Once wired, the first kernel click calls back and marks the dialog updating; the second is
    // refused, so the count stays 1.
    Counts n;
    wire(dialog, n);
    dialog.kernel_update_clicked();
    dialog.kernel_update_clicked();
    EXPECT_EQ(n.kernel, 1);
    EXPECT_EQ(dialog.status_label->text(), "准备内核更新中...");
    EXPECT_FALSE(dialog.start_button->isEnabled());
    EXPECT_EQ(dialog.cancel_button->text(), "停止");
}

// Every way of closing, by state: cancel button, Escape, window close.
TEST(AutoFirmwareProgressDialog, ClosingByStateTable) {
    // Each row gives the state, the way of closing, the answer (NoButton means no question),
    // whether the dialog closes, and the cancel and stop call counts. Idle closes and calls
    // cancel; running asks, and Yes calls stop; completed closes with no call.
    enum class State { Idle, Running, Completed };
    enum class Way { Cancel, Escape, Close };
    const struct {
        State state;
        Way way;
        QMessageBox::StandardButton answer;  // NoButton: no question expected
        bool closes;
        int cancel_calls, stop_calls;
        const char* question;
    } cases[] = {
        {State::Idle, Way::Cancel, QMessageBox::NoButton, true, 1, 0, ""},
        {State::Idle, Way::Escape, QMessageBox::NoButton, true, 1, 0, ""},
        {State::Idle, Way::Close, QMessageBox::NoButton, true, 1, 0, ""},
        {State::Running, Way::Cancel, QMessageBox::No, false, 0, 0, "确定要停止正在进行的固件更新吗？"},
        {State::Running, Way::Cancel, QMessageBox::Yes, false, 0, 1, "确定要停止正在进行的固件更新吗？"},
        {State::Running, Way::Escape, QMessageBox::No, false, 0, 0, "确定要停止正在进行的固件更新吗？"},
        {State::Running, Way::Close, QMessageBox::No, false, 0, 0, "固件更新正在进行中，确定要停止并关闭吗？"},
        {State::Running, Way::Close, QMessageBox::Yes, true, 0, 1, "固件更新正在进行中，确定要停止并关闭吗？"},
        {State::Completed, Way::Cancel, QMessageBox::NoButton, true, 0, 0, ""},
        {State::Completed, Way::Escape, QMessageBox::NoButton, true, 0, 0, ""},
        {State::Completed, Way::Close, QMessageBox::NoButton, true, 0, 0, ""},
    };
    int row = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(row++);
        AutoFirmwareProgressDialog dialog;
        Counts n;
        wire(dialog, n);
        dialog.show();
        if (c.state != State::Idle) dialog.start_update();
        if (c.state == State::Completed) dialog.set_complete();
        // With no question expected no timer is armed, and the default SeenBox keeps shown false.
        const bool asks = c.answer != QMessageBox::NoButton;
        auto box = asks ? answer_next_box(c.answer) : std::make_shared<SeenBox>();
        if (c.way == Way::Cancel) QTest::mouseClick(dialog.cancel_button, Qt::LeftButton);
        if (c.way == Way::Escape) QTest::keyClick(&dialog, Qt::Key_Escape);
        if (c.way == Way::Close) dialog.close();
        EXPECT_EQ(box->shown, asks);
        if (box->shown) {
            EXPECT_EQ(box->title, "确认停止");
            EXPECT_EQ(box->text, c.question);
        }
        EXPECT_EQ(dialog.isVisible(), !c.closes);
        EXPECT_EQ(n.cancel, c.cancel_calls);
        EXPECT_EQ(n.stop, c.stop_calls);
        if (c.stop_calls) {
            // Yes to stopping marks the dialog cancelled, ends the update and logs the stop.
            EXPECT_TRUE(dialog.is_cancelled);
            EXPECT_FALSE(dialog.is_updating);
            EXPECT_TRUE(dialog.log_text->toPlainText().contains("用户停止了正在进行的固件更新"));
        }
        // Stopping through cancel or Escape keeps the dialog open, relabelled as stopped, with
        // close on the cancel button.
        if (c.stop_calls && !c.closes) {
            EXPECT_EQ(dialog.start_button->text(), "已停止");
            EXPECT_FALSE(dialog.full_button->isEnabled());
            EXPECT_EQ(dialog.cancel_button->text(), "关闭");
        }
    }
}
