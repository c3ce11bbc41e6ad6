#pragma once
// Announces theme switches to every window that colours itself: windows connect to
// `theme_changed` and redo their own colours, so the theme switch needs no list of windows.

#include <QObject>
#include <QString>

class ThemeNotifier : public QObject {
    Q_OBJECT
public:
    static ThemeNotifier& instance();

    // The active palette's name and its base theme ("dark" or "light").
    const QString& palette() const { return _palette; }
    const QString& base() const { return _base; }

    // Records the new theme and emits `theme_changed`.
    void announce(const QString& palette, const QString& base);

signals:
    void theme_changed(const QString& palette, const QString& base);

private:
    ThemeNotifier() = default;
    QString _palette = "dark";
    QString _base = "dark";
};
