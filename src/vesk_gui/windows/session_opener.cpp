/*
 * Gives the main window four ways to open a recorded session: its button, the standard Open
 * shortcut, files dropped onto it, and the command-line files that files_in_arguments picks out.
 * Each route ends in open(), which creates a new SessionViewer parented to the window, shows it
 * and starts its reading, so every file gets a viewer of its own. Drag and drop work through an
 * event filter that this object installs on the window.
 */
#include "vesk_gui/windows/session_opener.h"

#include <QBoxLayout>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QMimeData>
#include <QPushButton>
#include <QShortcut>
#include <QUrl>

#include "logging/log.h"
#include "vesk_gui/core/app_paths.h"
#include "vesk_gui/windows/session_viewer.h"

namespace {

// Keeps only the URLs that name local files; a null mime gives an empty list.
QStringList local_files(const QMimeData* mime) {
    QStringList files;
    if (mime)
        for (const QUrl& url : mime->urls())
            if (url.isLocalFile()) files << url.toLocalFile();
    return files;
}

}  // namespace

SessionOpener::SessionOpener(QWidget* window, QPushButton* button)
    : QObject(window), _window(window), _button(button) {
    _button->setText(tr("打开"));
    _button->setToolTip(tr("打开录制或导出的会话文件（Ctrl+O，或拖放文件到窗口）"));
    connect(_button, &QPushButton::clicked, this, &SessionOpener::choose_and_open);
    connect(new QShortcut(QKeySequence::Open, window), &QShortcut::activated, this, &SessionOpener::choose_and_open);
    window->setAcceptDrops(true);
    window->installEventFilter(this);
}

SessionViewer* SessionOpener::open(const QString& file) {
    LOG_INFO("Opening the session {}", file.toStdString());
    auto* viewer = new SessionViewer(_window);
    // Shown before the reading starts, so its progress bar is visible while the file loads.
    viewer->show();
    viewer->open(file);
    return viewer;
}

void SessionOpener::choose_and_open() {
    const QString file = QFileDialog::getOpenFileName(
        _window, tr("打开会话"), QString::fromStdU16String(start_directory().u16string()),
        tr("会话文件 (*.csv *.meta.json *.packets.jsonl);;所有文件 (*)"));
    // The dialog returns an empty string when the user cancels.
    if (!file.isEmpty()) open(file);
}

QStringList SessionOpener::files_in_arguments(const QStringList& arguments) {
    QStringList files;
    // Starts at 1 to skip the program's own name: {"vesk", "-v", "a.csv"} gives {"a.csv"}.
    for (qsizetype i = 1; i < arguments.size(); ++i)
        if (!arguments[i].startsWith("-")) files << arguments[i];
    return files;
}

bool SessionOpener::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _window && event->type() == QEvent::DragEnter) {
        auto* drag = static_cast<QDragEnterEvent*>(event);
        // Accepted only when at least one local file is dragged; returning true keeps the window
        // itself from handling the event either way.
        if (!local_files(drag->mimeData()).isEmpty()) drag->acceptProposedAction();
        return true;
    }
    if (watched == _window && event->type() == QEvent::Drop) {
        auto* drop = static_cast<QDropEvent*>(event);
        const QStringList files = local_files(drop->mimeData());
        // Every dropped file opens in its own viewer.
        for (const QString& file : files) open(file);
        if (!files.isEmpty()) drop->acceptProposedAction();
        return true;
    }
    return QObject::eventFilter(watched, event);
}
