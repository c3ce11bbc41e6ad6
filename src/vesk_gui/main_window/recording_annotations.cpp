/*
 * Puts a menu with marker and note actions on a button and passes what the user types to the
 * Recorder. The actions are enabled only while Recorder reports a running recording. Each action
 * notes the recording's file name before its modal dialog and checks it again afterwards, so input
 * meant for an ended or replaced recording is dropped.
 */
#include "vesk_gui/main_window/recording_annotations.h"

#include <QAction>
#include <QInputDialog>
#include <QMenu>
#include <QPushButton>

#include "vesk_gui/main_window/recorder.h"

RecordingAnnotations::RecordingAnnotations(QPushButton* button, QWidget* window, Recorder& recorder)
    : QObject(window), _button(button), _window(window), _recorder(recorder) {
    auto* menu = new QMenu(button);
    _marker = menu->addAction(tr("添加标记…"), this, &RecordingAnnotations::add_marker);
    _note = menu->addAction(tr("编辑备注…"), this, &RecordingAnnotations::edit_note);
    button->setMenu(menu);
    button->setText(tr("标注"));
    button->setToolTip(tr("录制时添加带名称的标记（Ctrl+M）或编辑备注，打开会话时可见"));
    connect(&recorder, &Recorder::recording_changed, this, &RecordingAnnotations::_set_enabled);
    // The signal fires only on changes, so the current state is applied here once.
    _set_enabled(recorder.graph_record_flag);
}

void RecordingAnnotations::_set_enabled(bool running) {
    _button->setEnabled(running);
    _marker->setEnabled(running);
    _note->setEnabled(running);
}

bool RecordingAnnotations::_still_recording(const QString& recording) const {
    // The recording may have ended while the user typed (the tester lost), or another begun: the
    // words belong to the one they were written for, so none takes them then.
    return _recorder.graph_record_flag && _recorder.graph_record_filename == recording;
}

void RecordingAnnotations::add_marker() {
    if (!_recorder.graph_record_flag) return;
    // The time is read before the dialog opens, so the marker sits where the user asked, not where
    // typing ended.
    const double time = _recorder.recording_time();
    const QString recording = _recorder.graph_record_filename;
    bool ok = false;
    const QString label = QInputDialog::getText(
        _window, tr("添加标记"), tr("录制时间 %1 s 处的标记名称：").arg(time, 0, 'f', 3), QLineEdit::Normal,
        tr("标记 %1").arg(_recorder.metadata().markers.size() + 1), &ok);
    if (!ok || !_still_recording(recording)) return;
    _recorder.add_marker({time, label.trimmed().toStdString()});
}

void RecordingAnnotations::edit_note() {
    if (!_recorder.graph_record_flag) return;
    const QString recording = _recorder.graph_record_filename;
    bool ok = false;
    const QString note = QInputDialog::getMultiLineText(_window, tr("录制备注"), tr("此录制的备注："),
                                                        QString::fromStdString(_recorder.metadata().note), &ok);
    if (!ok || !_still_recording(recording)) return;
    _recorder.set_note(note.toStdString());
}
