#pragma once
// The chart's two file buttons: "录制" records every sample the application takes into a record
// file in the start folder, saved every 30 s and when the recording stops; "导出" writes the valid
// part of the live buffers to a file the user chooses. Both confirm with a box that offers to open
// the folder.
//
// The record file grows by appended rows (see RecordData): memory holds only the rows since the
// last save. Beside it the recording keeps its session's packets and metadata (SessionCompanions),
// saved with it. A file that cannot be written stops the recording with a message; the rows already
// saved stay in the file. Losing the tester ends the recording too, with its rows saved: a tester
// that comes back starts a new recording only when the user asks for one.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <ctime>
#include <exception>
#include <memory>

#include "sessions/session_companions.h"
#include "vesk_gui/core/record_data.h"

class DeviceSession;
class QPushButton;
class QWidget;

class Recorder : public QObject {
    Q_OBJECT
public:
    static constexpr int SAVE_INTERVAL_MS = 30000;

    // `session` feeds the recording and holds the live buffers the dump writes; `window` parents the
    // boxes and the save dialog.
    Recorder(QPushButton* record_button, QPushButton* dump_button, QWidget* window, DeviceSession& session);
    // A recording still running when the application ends keeps its last rows: they are saved.
    ~Recorder() override;

    // The running recording, which the sample path feeds; null while none runs.
    RecordData* record() const { return graph_record_data.get(); }

    // A Qi packet captured at monotonic time `time_stamp` (the sample path's clock): kept with the
    // running recording, ignored when none runs. The session's packet stream feeds it: a recording
    // holds the packets of the time the stream was on (the analyzer starts it).
    void add_packet(double time_stamp, PacketDirection direction, std::span<const std::uint8_t> bytes);

    // The running recording's time now on its clock (the latest sample's time in the file), 0
    // before its first sample.
    double recording_time() const;
    // The user's words about the running recording: a marker at a time of its clock, and its note.
    // Both are written with the metadata at once, so that a crash keeps them; a write that fails is
    // told in a box and retried by the next save.
    void add_marker(SessionMarker marker);
    void set_note(const std::string& note);
    // The running recording's metadata; requires a recording.
    const SessionMetadata& metadata() const { return graph_record_companions->metadata(); }
    // Where a recording starts: the folder the user chose, else the start folder.
    static std::filesystem::path record_folder();

    // Opens the folder holding `path` in the desktop's file browser; true closes the box that offered it.
    static bool _handle_open_filebase(const QString& path);

    bool graph_record_flag = false;
    std::unique_ptr<RecordData> graph_record_data;
    QString graph_record_filename;
    QTimer* graph_record_save_timer;
    // The running recording's packets and metadata; null while none runs.
    std::unique_ptr<SessionCompanions> graph_record_companions;

signals:
    // A recording started (true) or ended (false).
    void recording_changed(bool running);

public slots:
    // Starts or stops recording.
    void on_btnGraphRecord_clicked();
    // The save timer's slot.
    void graph_record_save();
    void on_btnGraphDump_clicked();

private:
    void _start_recording();
    void _stop_recording();
    // Saves the last rows and closes the file; on failure ends the recording with a box saying
    // `reason_if_failed` and returns false.
    bool _finish(const QString& reason_if_failed);
    // Ends the recording without another write; the rows saved so far stay in the file.
    void _end_recording();
    // A write failed: ends the recording and tells the user why and what the file holds.
    void _abort_recording(const QString& reason, const std::exception& error);
    // The tester was lost: saves the rows and ends the recording, then says so.
    void _stop_at_loss();
    // Ends the recording and returns the text of its "录制已停止" box: `reason`, then how many
    // rows the file holds.
    QString _end_saying(const QString& reason);
    // The line that tells how many frames the recording missed; empty when it missed none.
    QString _dropped_line() const;
    // `note` follows the file's name (a line of its own, or nothing).
    void _show_saved(const QString& title, const QString& path, const QString& note = {});
    // What is known of the tester and the recording, for its metadata.
    SessionMetadata _metadata(std::time_t start) const;
    // Saves the rows, then the packets and metadata. Throws std::runtime_error.
    void _save_all();
    // Writes the metadata alone; a failure is told in a box.
    void _save_metadata();

    QPushButton* _record_button;
    QWidget* _window;
    // The session may go first when the window closes (its children go in creation order).
    QPointer<DeviceSession> _session;
};
