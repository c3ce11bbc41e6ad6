#pragma once
// A window showing one recorded session, read-only: the chart with its overview strip, crosshair,
// markers and range statistics, the packet lane and packet table, the session's metadata, and an
// overlaid trace of a second session (a known-good run, say) aligned at the starts or at a marker.
// Reading runs on a worker with a progress bar and Cancel; a file that is not a session, or rows
// that are damaged, are told in the window's status. Several viewers can be open at once.

#include <QLabel>
#include <QString>

#include <memory>
#include <vector>

#include "sessions/opened_session.h"
#include "vesk_custom/frameless_window.h"

class CustomTitleBar;
class QComboBox;
class QProgressBar;
class QPushButton;
class QTableView;
class QTimer;
class SessionChart;
class SessionLoader;
class SessionPacketModel;

class SessionViewer : public FramelessDialog {
    Q_OBJECT
public:
    explicit SessionViewer(QWidget* parent = nullptr);

    // Starts reading `file` (the rows, packets or metadata file of a session).
    void open(const QString& file);
    // Starts reading `file` as the overlaid session.
    void open_overlay(const QString& file);

    SessionChart* chart() const { return _chart; }
    SessionPacketModel* packet_model() const { return _packets; }
    std::shared_ptr<const OpenedSession> session() const { return _session; }
    QString status_text() const { return _status->text(); }
    QString metadata_text() const { return _metadata->text(); }
    QString statistics_text() const { return _statistics->text(); }
    QComboBox* alignment() const { return _alignment; }
    QComboBox* overlay_channel() const { return _overlay_channel; }

signals:
    // The session is shown (or could not be read: failed).
    void opened();
    void failed(const QString& message);
    void overlay_shown();

private:
    void _on_loaded(std::shared_ptr<const OpenedSession> session);
    void _on_overlay_loaded(std::shared_ptr<const OpenedSession> overlay);
    void _show_failure(const QString& message);
    void _update_statistics();
    void _update_overlay();
    void _fill_alignment();
    void _choose_overlay();
    QString _status_of(const OpenedSession& session) const;
    QString _metadata_of(const OpenedSession& session) const;

    CustomTitleBar* _title_bar;
    QLabel* _metadata;
    QProgressBar* _progress;
    QPushButton* _cancel;
    QTimer* _progress_timer;
    SessionChart* _chart;
    QLabel* _statistics;
    QLabel* _status;
    QPushButton* _overlay_button;
    QComboBox* _overlay_channel;
    QComboBox* _alignment;
    QPushButton* _remove_overlay;
    QTableView* _packet_table;
    // Enabled once a session is shown.
    std::vector<QWidget*> _session_controls;
    SessionPacketModel* _packets;
    SessionLoader* _loader;
    SessionLoader* _overlay_loader;
    std::shared_ptr<const OpenedSession> _session;
    std::shared_ptr<const OpenedSession> _overlay;
    QString _file_name;
};
