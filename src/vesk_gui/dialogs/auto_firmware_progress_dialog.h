#pragma once
// The window of the automatic firmware updates: three start buttons (system, kernel, full), a
// status line, a progress bar and a time-stamped log. It starts nothing itself: the update centre
// hands it the actions to run and feeds it texts, percentages and the final state. GUI thread only.

#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTextEdit>

#include <functional>

class AutoFirmwareProgressDialog : public QDialog {
    Q_OBJECT

public:
    using Action = std::function<void()>;

    explicit AutoFirmwareProgressDialog(QWidget* parent = nullptr);

    void set_start_callback(Action callback) { start_callback = std::move(callback); }
    void set_cancel_callback(Action callback) { cancel_callback = std::move(callback); }
    // The update centre's kernel and full updates; without one its button reports it unavailable.
    void set_kernel_update_callback(Action callback) { kernel_update_callback = std::move(callback); }
    void set_full_update_callback(Action callback) { full_update_callback = std::move(callback); }
    // Run when the user confirms a stop, so that the running flash really ends.
    void set_stop_callback(Action callback) { stop_callback = std::move(callback); }

    // Appends "[HH:MM:SS] text" to the log and scrolls to it.
    void append(const QString& text);
    void set_complete();
    void set_error(const QString& error);

    bool is_updating = false;
    bool is_completed = false;
    bool is_cancelled = false;

    QLabel* status_label;
    QProgressBar* progress_bar;
    QTextEdit* log_text;
    QPushButton* start_button;
    QPushButton* kernel_button;
    QPushButton* full_button;
    QPushButton* cancel_button;

public slots:
    void set_status(const QString& text);
    void set_progress(int percent);

    void start_update();
    void kernel_update_clicked();
    void full_update_clicked();
    void cancel_update();
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    bool may_close() const;
    // Asks whether to stop the running update; on yes marks it stopped.
    bool confirm_stop(const QString& question);
    void begin(QPushButton* button, const QString& busy_text);
    // Relabels the system and full buttons, disables every start and makes the cancel button "关闭".
    void finish_buttons(const QString& text);
    // A start that found no action: the buttons are as before it.
    void end_unavailable();

    Action start_callback;
    Action cancel_callback;
    Action kernel_update_callback;
    Action full_update_callback;
    Action stop_callback;
};
