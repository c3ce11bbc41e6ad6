#pragma once
// The Qi protocol analyzer: a frameless window that switches the tester's packet stream on and off
// and shows every ASK (receiver to transmitter) and FSK (transmitter to receiver) packet as a
// time-stamped, colour-coded line beside its own status entries; the log can be cleared and saved
// as UTF-8 text. It reaches the tester only through the device it is given: the controller's
// line callback, the codec's `is_updating` flag and the start-protocol frame.
//
// Hiding the window keeps the analysis, the callback and the log; entries keep arriving.

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QString>

#include <functional>
#include <string>

#include "controller/device_handle.h"
#include "vesk_custom/custom_title_bar.h"
#include "vesk_custom/frameless_window.h"
#include "vesk_gui/windows/qi_log_view.h"

class QiLogWindow : public FramelessWindow {
    Q_OBJECT
public:
    // The tester the window talks to at the moment of a start or stop (it may change or go).
    using DeviceSource = std::function<DeviceHandle()>;

    explicit QiLogWindow(DeviceSource device, QWidget* parent = nullptr);

    void add_log(const QString& message, const QString& level = QStringLiteral("INFO"));
    void _add_log_with_timestamp(const QString& message, const QString& level, const QString& timestamp);
    // The controller's line callback: one protocol line as the codec makes it.
    void on_protocol_data(const std::string& line);

    // "quarn_qi_protocol_log_" + local "%Y%m%d_%H%M%S" + ".txt"
    static QString proposed_file_name();

    bool protocol_analysis_active = false;
    long long log_lines = 0;

    CustomTitleBar* title_bar;
    QPushButton* btn_clear;
    QPushButton* btn_save;
    QCheckBox* checkbox_auto_scroll;
    QPushButton* btn_start_protocol;
    QiLogView* log_text;
    QLabel* status_label;
    QLabel* line_count_label;

public slots:
    void show_log_window();
    void clear_log();
    void save_log();
    void toggle_protocol_analysis();
    void start_protocol_analysis();
    void stop_protocol_analysis();

private:
    DeviceSource _device;
};
