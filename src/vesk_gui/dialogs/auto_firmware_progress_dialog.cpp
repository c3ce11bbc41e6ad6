/*
 * Builds the automatic-update window, which holds no update logic of its own. Each start button
 * calls begin, which sets is_updating, disables all three starts and turns the cancel button into
 * "停止", then runs the action the update centre installed. The centre then drives the window
 * through set_status, set_progress and finally set_complete or set_error. Whether the window may
 * close is decided by may_close: it closes freely once complete or once finish_buttons has
 * relabelled cancel to "关闭"; while updating, closing first asks through confirm_stop, which runs
 * the stop action.
 */
#include "vesk_gui/dialogs/auto_firmware_progress_dialog.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QScrollBar>
#include <QTime>
#include <QVBoxLayout>

#include "logging/log.h"

namespace {

// The colour goes into %1, so start_button_style("#4CAF50") gives a green button that turns grey
// with light text while disabled.
QString start_button_style(const char* colour) {
    // A coloured button must still look disabled while it cannot be pressed.
    return QString("QPushButton { background-color: %1; color: white; font-weight: bold; padding: 8px; }"
                   "QPushButton:disabled { background-color: #8a8a8a; color: #d0d0d0; }")
        .arg(colour);
}

}  // namespace

AutoFirmwareProgressDialog::AutoFirmwareProgressDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(tr("自动固件更新"));
    setModal(true);
    setFixedSize(500, 400);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    auto* layout = new QVBoxLayout(this);
    const QString ready = tr("准备就绪，点击'自动更新系统'、'自动更新内核'或'自动全更新'进行相应更新");
    status_label = new QLabel(ready, this);
    status_label->setWordWrap(true);
    layout->addWidget(status_label);

    progress_bar = new QProgressBar(this);
    progress_bar->setRange(0, 100);
    progress_bar->setValue(0);
    layout->addWidget(progress_bar);

    layout->addWidget(new QLabel(tr("详细日志:"), this));
    log_text = new QTextEdit(this);
    log_text->setReadOnly(true);
    log_text->setMaximumHeight(200);
    layout->addWidget(log_text);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    start_button = new QPushButton(tr("自动更新系统"), this);
    start_button->setStyleSheet(start_button_style("#4CAF50"));
    kernel_button = new QPushButton(tr("自动更新内核"), this);
    kernel_button->setStyleSheet(start_button_style("#FF9800"));
    full_button = new QPushButton(tr("自动全更新"), this);
    full_button->setStyleSheet(start_button_style("#9C27B0"));
    cancel_button = new QPushButton(tr("取消"), this);
    // With autoDefault off, a focused start button does not become the dialog's default, so
    // pressing Enter cannot start an update by accident.
    for (QPushButton* button : {start_button, kernel_button, full_button, cancel_button}) {
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    layout->addLayout(buttons);

    connect(start_button, &QPushButton::clicked, this, &AutoFirmwareProgressDialog::start_update);
    connect(kernel_button, &QPushButton::clicked, this, &AutoFirmwareProgressDialog::kernel_update_clicked);
    connect(full_button, &QPushButton::clicked, this, &AutoFirmwareProgressDialog::full_update_clicked);
    connect(cancel_button, &QPushButton::clicked, this, &AutoFirmwareProgressDialog::cancel_update);

    // The label already holds the ready text, so only the log gets it here instead of going
    // through set_status.
    append(ready);
}

void AutoFirmwareProgressDialog::append(const QString& text) {
    log_text->append("[" + QTime::currentTime().toString("HH:mm:ss") + "] " + text);
    QScrollBar* bar = log_text->verticalScrollBar();
    bar->setValue(bar->maximum());
}

void AutoFirmwareProgressDialog::set_status(const QString& text) {
    status_label->setText(text);
    append(text);
}

void AutoFirmwareProgressDialog::set_progress(int percent) { progress_bar->setValue(percent); }

void AutoFirmwareProgressDialog::begin(QPushButton* button, const QString& busy_text) {
    is_updating = true;
    // One update at a time against one tester: no other start while this one runs.
    for (QPushButton* start : {start_button, kernel_button, full_button}) start->setEnabled(false);
    button->setText(busy_text);
    cancel_button->setText(tr("停止"));
    // The bar goes back to 0 so a value left from an earlier run is not shown as this run's
    // progress.
    progress_bar->setValue(0);
}

void AutoFirmwareProgressDialog::start_update() {
    // The buttons are already disabled while an update runs; this guard also stops a second start
    // through a direct slot call.
    if (is_updating) return;
    begin(start_button, tr("更新中..."));
    append(tr("开始自动固件更新..."));
    set_status(tr("正在启动固件更新..."));
    if (start_callback)
        start_callback();
    else
        LOG_ERROR("Automatic firmware update has no start action");
}

void AutoFirmwareProgressDialog::kernel_update_clicked() {
    if (is_updating) return;
    begin(kernel_button, tr("更新中..."));
    append(tr("开始准备内核更新..."));
    set_status(tr("准备内核更新中..."));
    if (kernel_update_callback) {
        kernel_update_callback();
        return;
    }
    // No kernel action: begin's busy label is undone by hand, then end_unavailable re-enables the
    // starts and clears is_updating.
    append(tr("错误：找不到内核更新方法"));
    QMessageBox::warning(this, tr("错误"), tr("内核更新功能不可用"));
    kernel_button->setText(tr("自动更新内核"));
    end_unavailable();
}

void AutoFirmwareProgressDialog::full_update_clicked() {
    if (is_updating) return;
    begin(full_button, tr("全更新中..."));
    append(tr("开始自动全更新..."));
    set_status(tr("正在启动全更新流程..."));
    if (full_update_callback) {
        full_update_callback();
        return;
    }
    append(tr("错误：找不到全更新方法"));
    QMessageBox::warning(this, tr("错误"), tr("全更新功能不可用"));
    full_button->setText(tr("自动全更新"));
    end_unavailable();
}

void AutoFirmwareProgressDialog::end_unavailable() {
    for (QPushButton* start : {start_button, kernel_button, full_button}) start->setEnabled(true);
    cancel_button->setText(tr("取消"));
    is_updating = false;
}

// Both tr() calls translate the same source text, so the comparison holds in any language; the
// label becomes "关闭" only in finish_buttons, after a stop or set_error.
bool AutoFirmwareProgressDialog::may_close() const {
    return is_completed || cancel_button->text() == tr("关闭");
}

bool AutoFirmwareProgressDialog::confirm_stop(const QString& question) {
    // No is the default answer, so just pressing Enter keeps the update running and leaves every
    // flag unchanged.
    if (QMessageBox::question(this, tr("确认停止"), question, QMessageBox::Yes | QMessageBox::No,
                              QMessageBox::No) != QMessageBox::Yes)
        return false;
    is_cancelled = true;
    is_updating = false;
    append(tr("用户停止了正在进行的固件更新"));
    if (stop_callback) stop_callback();
    return true;
}

// Three cases: a closable window just accepts; a running update asks first and, on yes, stays open
// with "已停止" and a "关闭" button; an idle window that never started runs the cancel action and
// closes.
void AutoFirmwareProgressDialog::cancel_update() {
    if (may_close()) {
        accept();
    } else if (is_updating) {
        if (!confirm_stop(tr("确定要停止正在进行的固件更新吗？"))) return;
        finish_buttons(tr("已停止"));
    } else {
        if (cancel_callback) cancel_callback();
        accept();
    }
}

// Escape and QDialog's own close handling arrive here, so while an update runs they ask before
// stopping, just like the cancel button.
void AutoFirmwareProgressDialog::reject() {
    if (may_close())
        QDialog::reject();
    else
        cancel_update();
}

void AutoFirmwareProgressDialog::closeEvent(QCloseEvent* event) {
    // Nothing is stopped before the answer: "No" leaves the update (and its reconnection) running.
    if (!may_close()) {
        if (is_updating) {
            if (!confirm_stop(tr("固件更新正在进行中，确定要停止并关闭吗？"))) {
                event->ignore();
                return;
            }
        } else if (cancel_callback) {
            cancel_callback();
        }
    }
    event->accept();
    // Ends a running exec() with "rejected" without asking again (QDialog::closeEvent would
    // call reject(), which asks).
    QDialog::done(QDialog::Rejected);
}

// The relabelled cancel button is what may_close later checks, so after this call both cancel and
// the window's close button simply close.
void AutoFirmwareProgressDialog::finish_buttons(const QString& text) {
    // An ended update is not started again from here: the firmware button opens a new one.
    for (QPushButton* button : {start_button, full_button}) button->setText(text);
    for (QPushButton* button : {start_button, kernel_button, full_button}) button->setEnabled(false);
    cancel_button->setText(tr("关闭"));
}

// is_completed alone makes may_close true; the bar is set to 100 even if the last reported percent
// was lower.
void AutoFirmwareProgressDialog::set_complete() {
    is_completed = true;
    is_updating = false;
    progress_bar->setValue(100);
    append(tr("自动固件更新完成！"));
    finish_buttons(tr("完成"));
}

// is_completed stays false and the bar keeps its last value; the window becomes closable only
// through the "关闭" label set by finish_buttons.
void AutoFirmwareProgressDialog::set_error(const QString& error) {
    is_updating = false;
    append(tr("错误: ") + error);
    finish_buttons(tr("更新失败"));
}
