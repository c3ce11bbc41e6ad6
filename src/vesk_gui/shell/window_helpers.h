#pragma once
// Small helpers every window uses: centring on the primary screen and colouring a widget's text.

#include <QSize>
#include <QString>

#include <array>
#include <optional>
#include <string>

class QWidget;

// Places `window` in the middle of the primary screen; with both `width` and `height` non-zero it
// also gets that size, otherwise it keeps its own.
void center_window(QWidget* window, int width = 0, int height = 0);
// The same on a screen of the given size (origin (0, 0)).
void center_window(QWidget* window, const QSize& screen, int width = 0, int height = 0);

// Colours the widget's text through its style sheet, replacing any earlier style sheet. No
// colour, an empty text or "default" clears the style sheet.
void set_color(QWidget* widget, const QString& color);
void set_color(QWidget* widget, const std::optional<QString>& color);
void set_color(QWidget* widget, const std::optional<std::string>& color);
void set_color(QWidget* widget, const char* color);
void set_color(QWidget* widget, std::nullopt_t);
void set_color(QWidget* widget, const std::array<int, 3>& rgb);
