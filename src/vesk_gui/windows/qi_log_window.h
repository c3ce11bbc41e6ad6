#pragma once
// The Qi protocol analyzer: a frameless window that switches the session's packet stream on and off
// and shows every ASK (receiver to transmitter) and FSK (transmitter to receiver) packet as a
// time-stamped, colour-coded line beside its own status entries; the log can be cleared and saved
// as UTF-8 text. It listens to the session like any other window: its start/stop button follows
// the stream's state, which a loss or a disconnection ends (the log says so).
//
// Beside the log, the window decodes every packet (qi::Decoder): a table of packets with their
// fields in words, checksum and phase, a filter over it, running statistics, and an export of the
// decoded packets as CSV or JSON lines. The log and its saved text stay as they were.
//
// Hiding the window keeps the analysis and the log; entries keep arriving.

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>

#include <string>

#include "qi/qi_decoder.h"
#include "vesk_custom/custom_title_bar.h"
#include "vesk_custom/frameless_window.h"
#include "vesk_gui/windows/qi_log_view.h"
#include "vesk_gui/windows/qi_packet_model.h"
#include "vesk_gui/windows/qi_statistics.h"
#include "vesk_gui/windows/qi_statistics_pane.h"

class DeviceSession;

class QiLogWindow : public FramelessWindow {
    Q_OBJECT
public:
    explicit QiLogWindow(DeviceSession& session, QWidget* parent = nullptr);

    void add_log(const QString& message, const QString& level = QStringLiteral("INFO"));
    void _add_log_with_timestamp(const QString& message, const QString& level, const QString& timestamp);
    // One protocol line as the codec makes it.
    void on_protocol_data(const std::string& line);
    // One captured packet, decoded into the table.
    void on_packet(const qi::CapturedPacket& packet);
    // Shows the packets received since the last batch and refreshes the statistics.
    void refresh_decoded();

    // Shows the window with the row of the packet captured at `monotonic_s` selected; false (the
    // status line says so) when the table does not show it.
    bool select_packet(double monotonic_s);
    // The chart could not show the packet of the clicked row: the status line says so.
    void packet_not_on_chart();

    // "quarn_qi_protocol_log_" + local "%Y%m%d_%H%M%S" + ".txt"
    static QString proposed_file_name();
    // "quarn_qi_decoded_" + local "%Y%m%d_%H%M%S" + ".csv"
    static QString proposed_export_name();

    // The session's packet stream is on.
    bool protocol_analysis_active() const;
    long long log_lines = 0;

    CustomTitleBar* title_bar;
    QPushButton* btn_clear;
    QPushButton* btn_save;
    QCheckBox* checkbox_auto_scroll;
    QPushButton* btn_start_protocol;
    QPushButton* btn_export;
    QTabWidget* tabs;
    QLineEdit* filter_edit;
    QTableView* packet_table;
    QiPacketModel* packet_model;
    QiStatisticsPane* statistics_pane;
    QiLogView* log_text;
    QLabel* status_label;
    QLabel* line_count_label;

signals:
    // A row of the decoded table was clicked: the packet captured at `monotonic_s`.
    void packet_activated(double monotonic_s);

public slots:
    void show_log_window();
    void clear_log();
    void save_log();
    void toggle_protocol_analysis();
    void start_protocol_analysis();
    void stop_protocol_analysis();
    void export_decoded();
    void apply_filter(const QString& text);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* _build_decoded_page();
    void _refresh_statistics();
    void _on_stream_changed(bool on);
    double _row_time(int row) const;

    DeviceSession& _session;
    qi::Decoder _decoder;
    QiStatistics _statistics;
    QTimer _table_timer;       // one batch of new rows per tick
    QTimer _statistics_timer;  // statistics redrawn while the window is shown
};
