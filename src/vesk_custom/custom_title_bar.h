#pragma once
// The title bar of every frameless window of the application: the window's name at the left and
// the four window buttons coloured for the dark or the light theme.

#include <QLabel>
#include <QString>

#include "vesk_custom/frameless_window.h"

class CustomTitleBar : public FramelessTitleBar {
    Q_OBJECT
public:
    CustomTitleBar(QWidget* parent, const QString& name);

    void set_name(const QString& name);
    // "dark" or "light"; any other name leaves the buttons as they are. The bar follows the
    // application's theme switches by itself.
    void set_theme(const QString& theme);

    QLabel* label;
    StyleMap darkStyle;
    StyleMap lightStyle;

    // Room for the whole name beside the buttons.
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
};

// Gives a settings dialog, which closes only through its own buttons, a title bar captioned `name`:
// no window buttons, no double-click maximising, no resizing.
CustomTitleBar* install_dialog_title_bar(FramelessDialog* dialog, const QString& name);
