/*
 * Shows live readings in a small translucent window that stays above other windows. The
 * constructor stacks coloured caption and reading labels in a frame. update_values and
 * clear_values write the readings through show_reading. Mouse presses and moves drag the window
 * within _screen, which center_window or the first drag fills. The wheel changes the opacity
 * through _set_opacity. A double click and the context menu both fold the captions away.
 */
#include "vesk_gui/windows/transparent_floating_window.h"

#include <QContextMenuEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "vesk_gui/core/setting.h"
#include "vesk_gui/shell/window_helpers.h"

namespace {

constexpr const char* FONT_FAMILY = "Sarasa Fixed SC SemiBold";

// "05.123" style: zero-padded to six characters.
QString padded(double value, int decimals) { return QString::asprintf("%06.*f", decimals, value); }

// Readings arrive many times a second; an unchanged one is neither redrawn nor announced again.
void show_reading(QLabel* label, const QString& text) {
    if (label->text() == text) return;
    label->setText(text);
    label->setAccessibleDescription(text);
}

QRect primary_screen_geometry() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // With no primary screen the rect is empty, so a drag keeps asking again and stays pinned at
    // 0,0.
    return screen ? screen->geometry() : QRect();
}

}  // namespace

TransparentFloatingWindow::TransparentFloatingWindow(QWidget* parent) : QWidget(parent) {
    setWindowFlags(Qt::WindowStaysOnTopHint | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowTitle("Quarn  Floating Monitor");
    // The size is fixed; folding changes only the height, through setFixedHeight.
    setFixedSize(WIDTH, HEIGHT);
    _set_opacity(DEFAULT_OPACITY);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* frame = new QFrame(this);
    // Alpha 100 of 255 keeps the frame see-through; the window opacity applies on top of it.
    frame->setStyleSheet("QFrame { background-color: rgba(17, 17, 21, 100); }");
    outer->addWidget(frame);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    const QFont caption_font(FONT_FAMILY, 10);
    const QFont reading_font(FONT_FAMILY, 12);
    // Labels stack in the order they are added, so each caption sits above its reading.
    const auto add = [&](const QString& text, const QFont& font, const std::optional<QString>& color) {
        auto* label = new QLabel(text, frame);
        label->setFont(font);
        set_color(label, color);
        layout->addWidget(label);
        return label;
    };
    // The window is always dark, whatever the application's theme: its colours come from the
    // dark palette.
    const auto dark = [](const char* key) { return setting.get_color(key, std::string(Setting::DARK)); };
    title_label = add(" Quarn  ", caption_font, QString("rgb(200, 200, 200)"));
    title_label->setAlignment(Qt::AlignCenter);
    v_label = add(tr("电压 U"), caption_font, dark("general_red"));
    voltage_label = add(QString(), reading_font, dark("general_red"));
    i_label = add(tr("电流 I"), caption_font, dark("general_green"));
    current_label = add(QString(), reading_font, dark("general_green"));
    p_label = add(tr("功率 P"), caption_font, dark("general_blue"));
    power_label = add(QString(), reading_font, dark("general_blue"));
    // A screen reader names each reading by its caption (which folding hides) and reads the value as
    // its description.
    voltage_label->setAccessibleName(tr("电压"));
    current_label->setAccessibleName(tr("电流"));
    power_label->setAccessibleName(tr("功率"));

    // The readings start as dashes until the first update.
    clear_values();
}

void TransparentFloatingWindow::update_values(double voltage, double current, double power) {
    show_reading(voltage_label, padded(voltage, 3) + " V");
    show_reading(current_label, padded(current, 3) + " A");
    // Below 100 W three decimals fit six characters (5.5 gives "05.500"); from 100 W two decimals
    // keep it at six (123.456 gives "123.46").
    show_reading(power_label, padded(power, power < 100 ? 3 : 2) + " W");
}

void TransparentFloatingWindow::clear_values() {
    show_reading(voltage_label, QStringLiteral("— V"));
    show_reading(current_label, QStringLiteral("— A"));
    show_reading(power_label, QStringLiteral("— W"));
}

void TransparentFloatingWindow::switch_visibility() {
    if (isVisible()) {
        close();
        return;
    }
    // Each time the window is shown it returns to the right edge at the default opacity, so
    // earlier drags and wheel changes are not kept.
    center_window();
    show();
}

void TransparentFloatingWindow::center_window() {
    _screen = primary_screen_geometry();
    // On a 1920×1080 screen: x = 1920−75−10 = 1835, y = 540−70 = 470.
    move(_screen.width() - width() - 10, _screen.height() / 2 - height() / 2);
    _set_opacity(DEFAULT_OPACITY);
}

void TransparentFloatingWindow::switch_label_visibility() {
    label_visable = !label_visable;
    for (QLabel* label : {v_label, i_label, p_label}) label->setVisible(label_visable);
    // Folding hides the three captions and shrinks the height from 140 to 80.
    setFixedHeight(label_visable ? HEIGHT : FOLDED_HEIGHT);
}

QMenu* TransparentFloatingWindow::create_context_menu() {
    auto* menu = new QMenu(this);
    // The menu deletes itself when closed, so a new one built at each right click does not pile
    // up.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    connect(menu->addAction(label_visable ? tr("折叠") : tr("展开")), &QAction::triggered, this,
            &TransparentFloatingWindow::switch_label_visibility);
    connect(menu->addAction(tr("关闭")), &QAction::triggered, this, &QWidget::close);
    return menu;
}

void TransparentFloatingWindow::_set_opacity(double opacity) {
    // Whole hundredths, so ten steps of 0.1 land exactly on the bounds.
    _opacity = std::round(opacity * 100.0) / 100.0;
    setWindowOpacity(_opacity);
}

void TransparentFloatingWindow::wheelEvent(QWheelEvent* event) {
    // From 0.95, one step up gives min(1.05, 1.0) = 1.0. Going down gives 0.85 … 0.15, then 0.1,
    // so the window never vanishes entirely.
    if (event->angleDelta().y() > 0) _set_opacity(std::min(_opacity + 0.1, 1.0));
    else _set_opacity(std::max(_opacity - 0.1, 0.1));
    // Accepting the wheel event keeps it from reaching a parent.
    event->accept();
}

void TransparentFloatingWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    dragging = true;
    // The press point inside the window stays under the cursor while dragging.
    offset = event->position().toPoint();
}

void TransparentFloatingWindow::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging || !offset) return;
    // A drag before the window was ever centred finds no cached screen yet.
    if (_screen.isEmpty()) _screen = primary_screen_geometry();
    const QPoint wanted = event->globalPosition().toPoint() - *offset;
    // std::clamp needs lo ≤ hi; the max(0, …) keeps that true when the screen is smaller than the
    // window.
    move(std::clamp(wanted.x(), 0, std::max(0, _screen.width() - width())),
         std::clamp(wanted.y(), 0, std::max(0, _screen.height() - height())));
}

void TransparentFloatingWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) dragging = false;
}

void TransparentFloatingWindow::mouseDoubleClickEvent(QMouseEvent*) { switch_label_visibility(); }

void TransparentFloatingWindow::contextMenuEvent(QContextMenuEvent* event) {
    create_context_menu()->popup(event->globalPos());
}
