/*
 * Registers the window's shortcuts and keeps every registered key sequence so that one
 * application-wide event filter can let text fields keep those keys. Adding a button appends the
 * key's native text to its tooltip and clicks it only while it is enabled and visible. Adding an
 * action wraps it so that an exception is logged instead of leaving the Qt slot. The filter
 * answers only ShortcutOverride events and never consumes one.
 */
#include "vesk_gui/main_window/chart_shortcuts.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QTextEdit>

#include <algorithm>

#include "logging/log.h"

namespace {

// A widget counts when typing into it edits text: line edits and spin boxes always, combo boxes
// only when editable, text edits only when writable. A read-only text view or a fixed combo box
// lets the shortcut fire.
bool is_text_field(const QObject* w) {
    if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w)) return true;
    if (const auto* combo = qobject_cast<const QComboBox*>(w)) return combo->isEditable();
    if (const auto* text = qobject_cast<const QTextEdit*>(w)) return !text->isReadOnly();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(w)) return !plain->isReadOnly();
    return false;
}

}  // namespace

ChartShortcuts::ChartShortcuts(QWidget* window) : QObject(window), _window(window) {
    // A shortcut is decided before the focused widget sees the key; the override request is where
    // a text field can claim it.
    qApp->installEventFilter(this);
}

void ChartShortcuts::add(const QKeySequence& keys, QAbstractButton* button) {
    button->setToolTip(button->toolTip() + " (" + keys.toString(QKeySequence::NativeText) + ")");
    // The check runs at the time of the key, so a button that is hidden or disabled then does not
    // act through its key.
    add(keys, [button] {
        if (button->isEnabled() && button->isVisible()) button->click();
    });
}

void ChartShortcuts::add(const QKeySequence& keys, std::function<void()> action) {
    auto* shortcut = new QShortcut(keys, _window);
    // The key fires anywhere inside this window, a focused button included, but not in other
    // top-level windows.
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, [action = std::move(action)] {
        try {
            action();
        } catch (const std::exception& e) {
            LOG_ERROR("Shortcut failed: {}", e.what());
        }
    });
    _keys.push_back(keys);
}

bool ChartShortcuts::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::ShortcutOverride) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    // The pressed key is compared as a one-combination sequence, such as Space or Ctrl+S, against
    // each registered sequence.
    const QKeySequence pressed(key->keyCombination());
    if (std::find(_keys.begin(), _keys.end(), pressed) == _keys.end()) return false;
    // Accepting the override delivers the key to the focused field as an ordinary key press, so
    // the shortcut does not fire; returning false lets the event go on in both cases.
    if (is_text_field(watched)) event->accept();
    return false;
}
