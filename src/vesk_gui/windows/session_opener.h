#pragma once
// "打开" for recorded sessions in the main window: a button beside the file buttons of the chart,
// Ctrl+O, files dropped onto the window, and files named on the command line. Each session opens in
// a viewer window of its own beside the live window.

#include <QObject>
#include <QString>
#include <QStringList>

class QPushButton;
class QWidget;
class SessionViewer;

class SessionOpener : public QObject {
    Q_OBJECT
public:
    // `button` opens a session; Ctrl+O and files dropped onto `window` do the same.
    SessionOpener(QWidget* window, QPushButton* button);

    // Opens `file` in a new viewer.
    SessionViewer* open(const QString& file);
    // Asks for a file and opens it.
    void choose_and_open();

    // The files a command line names: the arguments after the program's that are not options.
    static QStringList files_in_arguments(const QStringList& arguments);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* _window;
    QPushButton* _button;
};
