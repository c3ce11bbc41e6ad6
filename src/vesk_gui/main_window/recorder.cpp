/*
 * Records the device session's samples to a file, with the session's captured packets and metadata
 * kept beside it, and dumps the live buffers to a CSV file the user picks. The record button
 * toggles between _start_recording and _stop_recording. Starting creates the RecordData and
 * SessionCompanions, hands the record to the session, and starts a timer that calls _save_all
 * every SAVE_INTERVAL_MS. Stopping, a lost tester or a failed write each end in _end_recording,
 * which clears the flag, the timer, the session's record and both owned objects. graph_record_flag
 * and the two unique_ptrs are the state these paths share, and they are set or cleared together.
 */
#include "vesk_gui/main_window/recorder.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>
#include <QUrl>

#include <ctime>
#include <mutex>
#include <vector>

#include "logging/log.h"
#include "vesk_custom/custom_message_box.h"
#include "vesk_gui/core/app_paths.h"
#include "vesk_gui/core/device_session.h"
#include "vesk_gui/core/record_csv.h"
#include "vesk_gui/core/setting.h"

namespace {

// Both helpers convert through UTF-16, so non-ASCII folder and file names pass between Qt strings
// and std::filesystem paths without a narrow-encoding step.
QString to_qstring(const std::filesystem::path& path) { return QString::fromStdU16String(path.u16string()); }
std::filesystem::path to_path(const QString& path) { return std::filesystem::path(path.toStdU16String()); }

}  // namespace

// Parented to the window, so Qt deletes the recorder with it. A lost connection routes to
// _stop_at_loss. Every captured packet is forwarded to add_packet, which drops it unless a
// recording runs.
Recorder::Recorder(QPushButton* record_button, QPushButton* dump_button, QWidget* window, DeviceSession& session)
    : QObject(window), _record_button(record_button), _window(window), _session(&session) {
    graph_record_save_timer = new QTimer(this);
    connect(graph_record_save_timer, &QTimer::timeout, this, &Recorder::graph_record_save);
    connect(record_button, &QPushButton::clicked, this, &Recorder::on_btnGraphRecord_clicked);
    connect(dump_button, &QPushButton::clicked, this, &Recorder::on_btnGraphDump_clicked);
    connect(&session, &DeviceSession::connection_lost, this, &Recorder::_stop_at_loss);
    connect(&session, &DeviceSession::packet_captured, this, [this](const qi::CapturedPacket& packet) {
        // Only Ask maps to Ask; every other direction is recorded as Fsk.
        add_packet(packet.monotonic_s, packet.direction == qi::Direction::Ask ? PacketDirection::Ask : PacketDirection::Fsk,
                   packet.bytes);
    });
}

// Only a running recording has anything to finish. The record is detached from the session first,
// so the sample path stops writing into it. _session is a QPointer and is null if the session was
// destroyed first. Exceptions are caught so none leaves the destructor.
Recorder::~Recorder() {
    if (!graph_record_data) return;
    if (_session) _session->set_record(nullptr);
    try {
        graph_record_data->finish();
        graph_record_companions->finish(graph_record_data->start_time);
        LOG_INFO("Recording ended with the application: {} rows in {}", graph_record_data->rows_written(),
                 graph_record_data->file().string());
    } catch (const std::exception& e) {
        LOG_ERROR("The recording's last rows could not be saved: {}", e.what());
    }
}

void Recorder::add_packet(double time_stamp, PacketDirection direction, std::span<const std::uint8_t> bytes) {
    if (graph_record_companions) graph_record_companions->add_packet(time_stamp, direction, bytes);
}

double Recorder::recording_time() const {
    const RecordData* record = graph_record_data.get();
    return record && record->start_time != 0 ? record->last_time - record->start_time : 0;
}

// Without a recording the marker is dropped silently. Otherwise it is appended and the whole
// metadata is written at once.
void Recorder::add_marker(SessionMarker marker) {
    if (!graph_record_companions) return;
    LOG_INFO("Marker \"{}\" at {:.3f} s of the recording", marker.label, marker.time);
    graph_record_companions->metadata().markers.push_back(std::move(marker));
    _save_metadata();
}

void Recorder::set_note(const std::string& note) {
    if (!graph_record_companions) return;
    graph_record_companions->metadata().note = note;
    _save_metadata();
}

// A failure is only logged and shown. The metadata stays in the companions, so the next _save_all
// writes it again.
void Recorder::_save_metadata() {
    try {
        graph_record_companions->save_metadata();
    } catch (const std::exception& e) {
        // The words stay in memory: the next save of the recording writes them.
        LOG_ERROR("The recording's note and markers could not be saved: {}", e.what());
        CustomMessageBox(_window, tr("保存失败"),
                         tr("无法保存备注和标记，下次保存录制时将重试：") + "\n" + QString::fromUtf8(e.what()));
    }
}

// Always returns true, so the box that offered the button closes after the folder opens.
bool Recorder::_handle_open_filebase(const QString& path) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
    return true;
}

void Recorder::on_btnGraphRecord_clicked() {
    if (graph_record_flag) {
        _stop_recording();
    } else {
        _start_recording();
    }
}

// A tester field stays empty when pimlo() gives nothing or the query returns nothing. _save_all
// calls this with start 0 and uses only the tester fields.
SessionMetadata Recorder::_metadata(std::time_t start) const {
    SessionMetadata metadata;
    metadata.start_time = local_time_iso8601(start);
    metadata.period_ms = _session->data_ms();
    metadata.app_version = VERSION;
    if (const auto tester = _session->api().pimlo()) {
        if (const auto sn = tester->quarn_get_sn_info()) metadata.tester_serial = sn->sn;
        if (const auto version = tester->quarn_get_version_info()) {
            metadata.tester_software_version = version->software_version;
            metadata.tester_hardware_version = version->hardware_version;
        }
    }
    return metadata;
}

// The rows are saved first. The tester answers to the queries sent at start may arrive later, so
// any tester field still empty is filled from the current answers, and one already set is never
// overwritten. Any exception goes to the caller.
void Recorder::_save_all() {
    graph_record_data->save();
    // The tester answers the identity queries of the start during the recording.
    const auto known = _metadata(0);
    auto& metadata = graph_record_companions->metadata();
    for (auto [field, value] : {std::pair{&metadata.tester_serial, &known.tester_serial},
                                {&metadata.tester_software_version, &known.tester_software_version},
                                {&metadata.tester_hardware_version, &known.tester_hardware_version}})
        if (field->empty()) *field = *value;
    graph_record_companions->save(graph_record_data->start_time);
}

void Recorder::_start_recording() {
    // One timestamp names the file and fills the metadata's start time.
    const std::time_t start = std::time(nullptr);
    const std::filesystem::path file = record_folder() / record_file_name(start);
    try {
        // The file and its header line exist from the start: a folder that cannot be written
        // is known now, not 30 s into the recording.
        graph_record_data = std::make_unique<RecordData>(file);
        graph_record_companions = std::make_unique<SessionCompanions>(file, _metadata(start));
        if (const auto tester = _session->api().pimlo()) {
            tester->quarn_check_sn();
            tester->quarn_check_version();
        }
        // The session receives the record last, only after both files were created and the tester
        // queries were sent.
        _session->set_record(graph_record_data.get());
    } catch (const std::exception& e) {
        LOG_ERROR("Cannot start recording: {}", e.what());
        CustomMessageBox(_window, tr("录制失败"), tr("无法创建录制文件：") + "\n" + QString::fromUtf8(e.what()));
        return;
    }
    // The running state, the button text and the timer change only after everything in the try
    // succeeded.
    graph_record_flag = true;
    graph_record_filename = to_qstring(file);
    _record_button->setText(tr("停止"));
    graph_record_save_timer->start(SAVE_INTERVAL_MS);
    LOG_INFO("Recording to {}", file.string());
    emit recording_changed(true);
}

void Recorder::graph_record_save() {
    // A tick that arrives after the recording ended stops the timer instead of saving.
    if (!graph_record_flag) {
        graph_record_save_timer->stop();
        return;
    }
    try {
        _save_all();
    } catch (const std::exception& e) {
        // _abort_recording ends the recording, so the timer stops and no further tick writes.
        _abort_recording(tr("无法写入录制文件，录制已停止。"), e);
    }
}

// The rows and packets are saved, then the record is finished, then the companions. On false the
// recording has already been ended and both pointers are null, so callers must return without
// touching them.
bool Recorder::_finish(const QString& reason_if_failed) {
    try {
        _save_all();
        graph_record_data->finish();
        graph_record_companions->finish(graph_record_data->start_time);
        return true;
    } catch (const std::exception& e) {
        _abort_recording(reason_if_failed, e);
        return false;
    }
}

void Recorder::_stop_recording() {
    if (!_finish(tr("无法写入录制文件，最后的数据未能保存。"))) return;
    // This runs before _end_recording, because _end_recording resets graph_record_data.
    // graph_record_filename is not cleared there, so it is still valid for the box.
    LOG_INFO("Recording ended: {} rows in {}, {} frames lost", graph_record_data->rows_written(),
             graph_record_data->file().string(), graph_record_data->dropped_frames());
    const QString dropped = _dropped_line();
    _end_recording();
    _show_saved(tr("录制完成"), graph_record_filename, dropped);
}

void Recorder::_abort_recording(const QString& reason, const std::exception& error) {
    LOG_ERROR("Recording stopped, the record file cannot be written: {}", error.what());
    CustomMessageBox(_window, tr("录制已停止"), _end_saying(reason + "\n" + QString::fromUtf8(error.what())));
}

void Recorder::_stop_at_loss() {
    // A loss that arrives while no recording runs is ignored. A failed _finish has already shown
    // its own box.
    if (!graph_record_flag || !_finish(tr("与测试仪的连接已断开，且最后的数据未能保存。"))) return;
    LOG_WARNING("Recording stopped, the tester was lost: {} rows in {}", graph_record_data->rows_written(),
                graph_record_data->file().string());
    const QString message = _end_saying(tr("与测试仪的连接已断开，录制已停止。"));
    // Shown once the caller has returned: the loss arrives inside the worker's poll, whose
    // reconnection attempt must not wait for the user to close a box.
    QTimer::singleShot(0, this, [this, message] { CustomMessageBox(_window, tr("录制已停止"), message); });
}

// The message is built before _end_recording because it reads the row count and the dropped frames
// from graph_record_data. Example: reason, a blank line, "已保存 1200 行至：", the file name, then the
// dropped line if any.
QString Recorder::_end_saying(const QString& reason) {
    const QString message = reason + "\n\n" + tr("已保存 %1 行至：").arg(graph_record_data->rows_written()) + "\n" +
                            QFileInfo(graph_record_filename).fileName() + _dropped_line();
    _end_recording();
    return message;
}

QString Recorder::_dropped_line() const {
    const auto dropped = graph_record_data->dropped_frames();
    // The text starts with its own newline, so it goes below the file name. With zero drops it
    // adds nothing.
    return dropped ? "\n" + tr("录制期间丢失 %1 帧数据（文件中缺少这些行）。").arg(dropped) : QString();
}

void Recorder::_end_recording() {
    // The sample path lets go of the record (record() is null) before any box opens: samples keep
    // arriving while it is shown.
    graph_record_flag = false;
    // The timer stops together with the flag, so a pending tick cannot save a record that is being
    // released.
    graph_record_save_timer->stop();
    if (_session) _session->set_record(nullptr);
    graph_record_data.reset();
    graph_record_companions.reset();
    _record_button->setText(tr("录制"));
    emit recording_changed(false);
}

// An empty setting means start_directory(). The stored std::string is read as UTF-8 through
// fromStdString.
std::filesystem::path Recorder::record_folder() {
    return setting.record_folder.empty() ? start_directory() : to_path(QString::fromStdString(setting.record_folder));
}

// Cancelling the dialog returns an empty path and writes nothing.
void Recorder::on_btnGraphDump_clicked() {
    const QString path = QFileDialog::getSaveFileName(_window, tr("保存数据"),
                                                      to_qstring(start_directory() / DUMP_FILE_NAME),
                                                      "CSV Files (*.csv)");
    if (path.isEmpty()) return;
    try {
        // A copy under the lock, the formatting and writing after it: the sample path waits for
        // a copy of the buffers, not for the disk.
        std::vector<double> t, v, i, p, r;
        {
            // The history view lives only in this inner block, so it is released before
            // write_dump_csv touches the disk.
            const auto history = _session->data().read();
            t.assign(history.times().begin(), history.times().end());
            v.assign(history.voltages().begin(), history.voltages().end());
            i.assign(history.currents().begin(), history.currents().end());
            p.assign(history.powers().begin(), history.powers().end());
            r.assign(history.resistances().begin(), history.resistances().end());
        }
        // Writes the five columns: time, voltage, current, power, resistance.
        write_dump_csv(to_path(path), {t, v, i, p, r});
    } catch (const std::exception& e) {
        LOG_ERROR("Dump failed: {}", e.what());
        CustomMessageBox(_window, tr("保存失败"), tr("无法保存数据：") + "\n" + QString::fromUtf8(e.what()));
        return;
    }
    _show_saved(tr("保存完成"), path);
}

void Recorder::_show_saved(const QString& title, const QString& path, const QString& note) {
    // The lambda copies path, so the open-folder button still works after this function returns.
    CustomMessageBox(_window, title, tr("数据已保存至：") + "\n" + QFileInfo(path).fileName() + note, false,
                     {{tr("打开文件路径"), [path] { return _handle_open_filebase(path); }}});
}
