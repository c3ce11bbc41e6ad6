#pragma once
// Dark and light looks of the whole application: one style sheet template filled with either
// colour set, plus the tool tip and slider text that goes with each, and the theme switch.
//
// Windows that colour parts of themselves (title bars, chart pens, value displays, labels) follow
// a switch by connecting to ThemeNotifier::instance().theme_changed(palette, base); set_theme
// emits it after the style sheet is in place, so a window's handler sees the new look.

#include <QString>

class QWidget;

// The extra style text for a base theme ("dark" or "light").
QString theme_extra_style(const QString& base);

// The complete application style sheet for a base theme: the theme's own sheet plus the extra text.
QString theme_style_sheet(const QString& base);

// The base theme of a palette: the name itself for "dark" and "light", else the custom palette's
// `based_on_dark_or_light` entry; "dark" when the palette or the entry is missing or holds
// anything but "dark" or "light".
QString base_theme_of(const QString& palette);

// Applies the look of a base theme to the application (Fusion style, palette, style sheet).
void apply_base_theme(const QString& base);

// Switches to the named palette: stores it as the active theme, applies its base look and tells
// every subscribed window (ThemeNotifier). Returns the base theme applied.
QString set_theme(const QString& palette);

// The theme steps that concern the main window form: the chart widget `widgetGraph1` gets no
// background of its own, and the six value displays take their text colours from the palette.
// The main window calls this from its theme_changed handler.
void apply_form_theme(QWidget* main_window);

// High-DPI scaling policy; call before the QApplication is created.
void prepare_high_dpi();
