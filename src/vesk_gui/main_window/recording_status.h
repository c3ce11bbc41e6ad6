#pragma once
// The line under the chart that says where recordings go and, while one runs, how it is going:
// elapsed time, rows taken, the size of the file on the disk and its name. Its button chooses the
// recordings' folder once; the choice is kept in the settings.

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

class QLabel;
class QPushButton;
class Recorder;

class RecordingStatus : public QWidget {
    Q_OBJECT
public:
    static constexpr int REFRESH_MS = 500;

    RecordingStatus(Recorder& recorder, QWidget* parent);

    QLabel* label() const { return _label; }
    QPushButton* folder_button() const { return _folder_button; }

    // "83.2 KB": bytes in the largest unit that keeps the number below 1024, one decimal.
    static QString size_text(qint64 bytes);

private:
    void _follow_recording(bool recording);
    void _refresh();
    void _choose_folder();

    Recorder& _recorder;
    QLabel* _label;
    QPushButton* _folder_button;
    QTimer _refresh_timer;
    QElapsedTimer _elapsed;
};
