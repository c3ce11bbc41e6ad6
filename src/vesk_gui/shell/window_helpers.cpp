/*
 * Centres windows on the primary screen, optionally resizing them, and sets a widget's text colour
 * through its style sheet. Every set_color overload except the RGB one ends in the QString
 * version.
 */
#include "vesk_gui/shell/window_helpers.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "logging/log.h"

void center_window(QWidget* window, int width, int height) {
    QScreen* screen = QGuiApplication::primaryScreen();
    // With no primary screen an empty rectangle is used, so the window is centred on a 0 by 0
    // area.
    const QRect geometry = screen ? screen->geometry() : QRect();
    LOG_DEBUG("Screen geometry: QRect({}, {}, {}, {})", geometry.x(), geometry.y(), geometry.width(),
              geometry.height());
    center_window(window, geometry.size(), width, height);
}

void center_window(QWidget* window, const QSize& screen, int width, int height) {
    if (window->isMaximized()) window->showNormal();
    if (window->isVisible()) window->activateWindow();
    // Integer halves round down, as the placement of a window must be whole pixels.
    auto half = [](int free) { return free >= 0 ? free / 2 : -((-free + 1) / 2); };
    // Example: a 1920 by 1080 screen and a 1000 by 600 window give (460, 240). An 800-wide screen
    // with a 1001-wide window gives half(-201) = -101, rounded down rather than toward zero.
    if (width != 0 && height != 0) {
        window->setGeometry(half(screen.width() - width), half(screen.height() - height), width, height);
        return;
    }
    // This branch is also taken when only one of width or height is zero, so the window keeps its
    // current size.
    const QSize size = window->size();
    window->move(half(screen.width() - size.width()), half(screen.height() - size.height()));
}

void set_color(QWidget* widget, const QString& color) {
    // Both an empty text and "default" clear the whole sheet, which also drops any other style set
    // on the widget.
    if (color.isEmpty() || color == "default") {
        widget->setStyleSheet(QString());
        return;
    }
    widget->setStyleSheet("color: " + color);
}

void set_color(QWidget* widget, const std::optional<QString>& color) { set_color(widget, color.value_or(QString())); }

void set_color(QWidget* widget, const std::optional<std::string>& color) {
    set_color(widget, color ? QString::fromStdString(*color) : QString());
}

void set_color(QWidget* widget, const char* color) { set_color(widget, QString::fromUtf8(color)); }

void set_color(QWidget* widget, std::nullopt_t) { set_color(widget, QString()); }

void set_color(QWidget* widget, const std::array<int, 3>& rgb) {
    widget->setStyleSheet(QString("color: rgb(%1,%2,%3)").arg(rgb[0]).arg(rgb[1]).arg(rgb[2]));
}
