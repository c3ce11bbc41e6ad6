/*
 * Drives AutoUpdateOrchestrator::auto_firmware_update_complete with each phase and result, and
 * checks where the result lands: the progress dialog's log, the reconnector, the full-update state
 * and the update button. A Centre fixture wires the orchestrator to a window, a button, a session
 * and a progress dialog, with a clock that returns 0 and a sleep that does nothing, so no waiting
 * runs on its own.
 */
#include <gtest/gtest.h>

#include <QPushButton>

#include "vesk_gui/core/device_session.h"
#include "vesk_gui/dialogs/auto_firmware_progress_dialog.h"
#include "vesk_gui/updates/auto_update_orchestrator.h"

namespace {

// Built fresh per case; the button starts disabled and reading "自动更新中...", so each case shows that
// the completion handler gave it back its label and enabled it.
struct Centre {
    Centre() : session(1000), orchestrator(&window, &button, session) {
        orchestrator.timing.clock = {[] { return 0.0; }, [](double) {}};
        orchestrator.timing.initial_wait_ms = 60000;  // the reconnection must not run in these tests
        orchestrator.report_status = [](const QString&) {};
        // Parented to the window, which deletes it; the orchestrator only keeps the pointer.
        dialog = new AutoFirmwareProgressDialog(&window);
        orchestrator.auto_firmware_progress = dialog;
        button.setText("自动更新中...");
        button.setEnabled(false);
    }
    // mid(11) drops the 11-character "[HH:MM:SS] " stamp from the log's last line.
    QString last_log_line() const { return dialog->log_text->toPlainText().split('\n').last().mid(11); }

    QWidget window;
    QPushButton button;
    // Members are constructed in declaration order, so window, button and session all exist before
    // the orchestrator that takes them in its constructor.
    DeviceSession session;
    AutoUpdateOrchestrator orchestrator;
    AutoFirmwareProgressDialog* dialog;
};

}  // namespace

// Where a flash result goes: outside a full update to the reconnection or the error, inside one to
// the phase that is running.
TEST(CompletionDispatch, ByPhaseAndResult) {
    // Each row gives a phase, a result, a line the log must contain, whether the reconnector runs,
    // whether the full update is still running afterwards, and the button's label.
    const struct {
        const char* phase;  // "" : no full update
        bool success;
        const char* logged;  // a line of the dialog's log
        bool reconnecting;
        bool still_running;
        const char* button;
    } cases[] = {
        {"", true, "固件更新成功，正在等待设备重启...", true, false, "固件更新"},
        {"", false, "错误: 固件更新失败", false, false, "固件更新"},
        {"system", true, "第2步/3步：等待设备重启中...", false, true, "固件更新"},
        {"system", false, "错误: 系统固件更新失败，全更新流程已终止", false, false, "固件更新"},
        {"kernel", true, "自动固件更新完成！", false, false, "固件更新"},
        {"kernel", false, "错误: 内核更新失败，但系统固件已成功更新", false, false, "固件更新"},
        {"reconnect", false, "错误: 固件更新失败", false, true, "固件更新"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.phase) + (c.success ? " success" : " failure"));
        Centre centre;
        // An empty phase leaves full_update_state unset, which is the "outside a full update"
        // case.
        if (*c.phase) {
            centre.orchestrator.full_update_state = AutoUpdateOrchestrator::FullUpdateState{};
            centre.orchestrator.full_update_state->current_phase = c.phase;
        }
        centre.orchestrator.auto_firmware_update_complete(c.success);
        EXPECT_TRUE(centre.dialog->log_text->toPlainText().contains(c.logged));
        // Only a success outside a full update starts the reconnector; a system success inside one
        // leaves it stopped.
        EXPECT_EQ(centre.orchestrator.reconnector->running(), c.reconnecting);
        EXPECT_EQ(centre.button.text(), c.button);
        EXPECT_TRUE(centre.button.isEnabled());
        // A system success and a failure in the reconnect phase keep the full update running;
        // every other row ends it.
        if (*c.phase) EXPECT_EQ(centre.orchestrator.full_update_state->is_running, c.still_running);
    }
}

// A default FullUpdateState given a success moves to the reconnect phase at 50%, and a kernel
// success then finishes at 100% and marks the dialog completed.
TEST(CompletionDispatch, FullUpdateProgressPoints) {
    Centre centre;
    centre.orchestrator.full_update_state = AutoUpdateOrchestrator::FullUpdateState{};
    centre.orchestrator.auto_firmware_update_complete(true);
    EXPECT_EQ(centre.orchestrator.full_update_state->current_phase, "reconnect");
    EXPECT_TRUE(centre.orchestrator.full_update_state->system_completed);
    EXPECT_EQ(centre.dialog->progress_bar->value(), 50);
    EXPECT_TRUE(centre.dialog->log_text->toPlainText().contains("第2步/3步：系统固件更新完成，等待设备重启..."));

    // Set straight to the kernel phase, since the reconnection between phases never runs in these
    // tests.
    centre.orchestrator.full_update_state->current_phase = "kernel";
    centre.orchestrator.auto_firmware_update_complete(true);
    EXPECT_EQ(centre.orchestrator.full_update_state->current_phase, "complete");
    EXPECT_TRUE(centre.orchestrator.full_update_state->kernel_completed);
    EXPECT_FALSE(centre.orchestrator.full_update_state->is_running);
    EXPECT_EQ(centre.dialog->status_label->text(), "全更新完成！系统固件和内核均已更新");
    EXPECT_EQ(centre.dialog->progress_bar->value(), 100);
    EXPECT_TRUE(centre.dialog->is_completed);

    // A full update that ended: later results are handled as outside one.
    centre.orchestrator.auto_firmware_update_complete(false);
    // With is_running now false, the failure is handled as outside a full update, so the plain
    // error is the last log line.
    EXPECT_EQ(centre.last_log_line(), "错误: 固件更新失败");
}
