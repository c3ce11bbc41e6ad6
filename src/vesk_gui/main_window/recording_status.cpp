/*
 * Shows a status line under the chart. With no record it shows the recordings' folder; while
 * recording it shows progress, refreshed every REFRESH_MS from Recorder::record().
 * recording_changed starts or stops the refresh timer, restarts the elapsed clock and locks the
 * folder button during a recording. A chosen folder is stored in the settings and saved at once.
 */
#include "vesk_gui/main_window/recording_status.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "logging/log.h"
#include "vesk_gui/core/setting.h"
#include "vesk_gui/main_window/recorder.h"
#include "vesk_gui/shell/settings_save.h"

namespace {

// "HH:MM:SS" of whole seconds; a recording may run for days, so the hours go on past 24.
QString elapsed_text(qint64 ms) {
    const qint64 s = ms / 1000;
    // Hours are not wrapped. Example: 93784000 ms gives 93784 s, shown as 26:03:04.
    return QString::asprintf("%02lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
}

}  // namespace

RecordingStatus::RecordingStatus(Recorder& recorder, QWidget* parent) : QWidget(parent), _recorder(recorder) {
    setObjectName("recordingStatus");
    _label = new QLabel(this);
    _label->setObjectName("labelRecordingStatus");
    // A long folder or file name is cut at the window's edge rather than widening the window.
    _label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    _folder_button = new QPushButton(tr("录制文件夹..."), this);
    _folder_button->setObjectName("btnRecordFolder");
    _folder_button->setToolTip(tr("选择录制文件保存的文件夹（会被记住）"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 0, 4, 0);
    row->addWidget(_label, 1);
    row->addWidget(_folder_button);
    _refresh_timer.setInterval(REFRESH_MS);
    connect(&_refresh_timer, &QTimer::timeout, this, &RecordingStatus::_refresh);
    connect(_folder_button, &QPushButton::clicked, this, &RecordingStatus::_choose_folder);
    connect(&_recorder, &Recorder::recording_changed, this, &RecordingStatus::_follow_recording);
    _refresh();
}

QString RecordingStatus::size_text(qint64 bytes) {
    // Below 1024 the value stays in whole bytes.
    if (bytes < 1024) return QString::number(bytes) + " B";
    double value = static_cast<double>(bytes);
    int unit = 0;
    // Divides until the value is under 1024, stopping at GB. Example: 85197 bytes gives 83.2 KB,
    // while 2 TB stays as 2048.0 GB.
    for (; value >= 1024 && unit < 3; ++unit) value /= 1024;
    return QString::number(value, 'f', 1) + " " + QStringList{"B", "KB", "MB", "GB"}[unit];
}

void RecordingStatus::_follow_recording(bool recording) {
    if (recording) {
        // The clock restarts for each new recording.
        _elapsed.start();
        _refresh_timer.start();
    } else {
        _refresh_timer.stop();
    }
    // The file path is fixed when a recording starts, so the folder can change only between
    // recordings.
    _folder_button->setEnabled(!recording);
    _refresh();
}

void RecordingStatus::_refresh() {
    const RecordData* record = _recorder.record();
    const QString folder = QString::fromStdU16String(_recorder.record_folder().u16string());
    if (!record) {
        _label->setText(tr("录制文件夹：%1").arg(folder));
        _label->setToolTip(folder);
        return;
    }
    const QFileInfo file(QString::fromStdU16String(record->file().u16string()));
    // Unsaved pending rows are counted, while the size is only what is on disk. Between saves the
    // row count runs ahead of the size.
    const qint64 rows = static_cast<qint64>(record->rows_written() + record->rows_pending());
    _label->setText(tr("● 录制中 %1 · %2 行 · 已保存 %3 · %4")
                        .arg(elapsed_text(_elapsed.elapsed()))
                        .arg(rows)
                        .arg(size_text(file.size()))
                        .arg(file.fileName()));
    _label->setToolTip(file.absoluteFilePath());
}

void RecordingStatus::_choose_folder() {
    const QString folder = QFileDialog::getExistingDirectory(
        window(), tr("选择录制文件夹"), QString::fromStdU16String(_recorder.record_folder().u16string()));
    if (folder.isEmpty()) return;
    // Stored as UTF-8 through toStdString, which is read back by fromStdString in
    // Recorder::record_folder.
    setting.record_folder = folder.toStdString();
    LOG_INFO("Recordings go to {}", setting.record_folder);
    save_settings_or_report(window());
    _refresh();
}
