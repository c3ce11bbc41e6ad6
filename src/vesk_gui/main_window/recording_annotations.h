#pragma once
// The user's words on a running recording, from the "标注" button beside "录制": a marker at the
// recording's present moment with a label (the time is taken when asked, not when the label is
// typed), and a note about the whole recording. The recorder keeps both in the session's metadata,
// which the viewer shows when the session is opened again. The button works only while a
// recording runs.

#include <QObject>
#include <QString>

class QAction;
class QPushButton;
class QWidget;
class Recorder;

class RecordingAnnotations : public QObject {
    Q_OBJECT
public:
    RecordingAnnotations(QPushButton* button, QWidget* window, Recorder& recorder);

    QAction* marker_action() const { return _marker; }
    QAction* note_action() const { return _note; }

public slots:
    // Asks for the label of a marker at the recording's time now (Ctrl+M); Cancel places none.
    void add_marker();
    // Edits the recording's note.
    void edit_note();

private:
    void _set_enabled(bool running);
    bool _still_recording(const QString& recording) const;

    QPushButton* _button;
    QWidget* _window;
    Recorder& _recorder;
    QAction* _marker;
    QAction* _note;
};
