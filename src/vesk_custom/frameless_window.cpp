/*
 * Draws and drives the window chrome of frameless Qt windows. TitleBarButton paints its own
 * minimise, maximise, full-screen or close glyph in colours looked up by state from a StyleMap.
 * FramelessTitleBar lays four of these out at its right, moves the window when dragged and toggles
 * its state. FramelessHelper, a child of its window, removes the system frame, keeps the bar
 * inside the window's contents rectangle with the window wide enough for it, and watches the
 * native window's mouse events to set edge cursors and start system resizes. Each of the three
 * window classes creates one helper for itself.
 */
#include "vesk_custom/frameless_window.h"

#include <QEnterEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace {

// Glyph colour used when the style names none for the current state or for "normal".
const QColor kDefaultGlyph(255, 255, 255);
// Fill of the close button under the pointer, used unless the style gives a "background".
const QColor kCloseHover(232, 17, 35);

}  // namespace

// ---------------------------------------------------------------------------------------------
// TitleBarButton

TitleBarButton::TitleBarButton(Kind kind, QWidget* parent) : QAbstractButton(parent), _kind(kind) {
    // No focus, so clicking a window button leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    _style["normal"]["color"] = kDefaultGlyph;
    const char* names[] = {"minBtn", "maxBtn", "fullBtn", "closeBtn"};
    // The array is indexed by the enum's integer value, so its order must match that of Kind.
    setObjectName(names[static_cast<int>(kind)]);
}

// For example, a later map that sets only normal.color keeps a hover background set earlier.
void TitleBarButton::set_style(const StyleMap& style) {
    // Later maps only name what they change; states they leave out keep their colours.
    for (auto state = style.cbegin(); state != style.cend(); ++state)
        for (auto entry = state->cbegin(); entry != state->cend(); ++entry)
            _style[state.key()][entry.key()] = entry.value();
    update();
}

// 40 px wide and as tall as the bar, so the four buttons take 160 px.
QSize TitleBarButton::sizeHint() const { return {40, FramelessTitleBar::kHeight}; }

void TitleBarButton::enterEvent(QEnterEvent* event) {
    _hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void TitleBarButton::hideEvent(QHideEvent* event) {
    // A window closed by this button hides under the pointer and gets no leave event: without
    // this, it would reopen with the button still lit.
    _hovered = false;
    // No update() is needed here: a hidden button is repainted when it is shown again.
    QAbstractButton::hideEvent(event);
}

void TitleBarButton::leaveEvent(QEvent* event) {
    _hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

QColor TitleBarButton::state_color(const QString& key, const QColor& fallback) const {
    // Pressed takes precedence over hover, and hover over normal. A key the current state lacks
    // falls back to normal's value, then to the fallback: hovered with only normal.color set gives
    // normal.color.
    const QString state = isDown() ? "pressed" : (_hovered ? "hover" : "normal");
    if (_style.contains(state) && _style[state].contains(key)) return _style[state][key];
    if (_style.contains("normal") && _style["normal"].contains(key)) return _style["normal"][key];
    return fallback;
}

void TitleBarButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor glyph = state_color("color", kDefaultGlyph);
    // A disabled button gets no hover or press fill, only a glyph faded to 35% of its alpha.
    const bool active = isEnabled() && (_hovered || isDown());
    if (active) {
        QColor background;
        if (_kind == Kind::Close) {
            background = kCloseHover;
            glyph = Qt::white;
        } else {
            // The other buttons are filled with their own glyph colour made translucent: alpha 40
            // of 255 on hover, 70 while pressed.
            background = glyph;
            background.setAlpha(isDown() ? 70 : 40);
        }
        // A "background" in the style for this state, or for normal, overrides the computed fill.
        p.fillRect(rect(), state_color("background", background));
    }
    if (!isEnabled()) glyph.setAlphaF(glyph.alphaF() * 0.35);

    // One-pixel strokes on pixel centres: a wider or off-centre stroke is smeared over two pixel
    // rows by antialiasing, which leaves dark glyphs faint on a light bar.
    QPen pen(glyph, 1.0);
    pen.setCapStyle(Qt::SquareCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // For a 40 px wide button the centre x is 20.0, which is drawn at 20.5, the middle of a pixel
    // column.
    const QPointF c(std::floor(QRectF(rect()).center().x()) + 0.5, std::floor(QRectF(rect()).center().y()) + 0.5);
    const qreal h = 5.0;  // half the glyph size
    switch (_kind) {
    case Kind::Minimize:
        p.drawLine(QPointF(c.x() - h, c.y()), QPointF(c.x() + h, c.y()));
        break;
    case Kind::Maximize:
        // A maximised window shows the restore glyph: a front square shifted 2 px down and left,
        // plus the back square's visible outline drawn as one path.
        if (window()->isMaximized()) {
            p.drawRect(QRectF(c.x() - h, c.y() - h + 2, 2 * h - 2, 2 * h - 2));
            QPainterPath back;
            back.moveTo(c.x() - h + 2, c.y() - h + 2);
            back.lineTo(c.x() - h + 2, c.y() - h);
            back.lineTo(c.x() + h, c.y() - h);
            back.lineTo(c.x() + h, c.y() + h - 2);
            back.lineTo(c.x() + h - 2, c.y() + h - 2);
            p.drawPath(back);
        } else {
            p.drawRect(QRectF(c.x() - h, c.y() - h, 2 * h, 2 * h));
        }
        break;
    case Kind::FullScreen: {
        const qreal a = 3.0;  // corner length
        // Four corner brackets, each drawn from its corner 3 px inward along both sides.
        for (int sx : {-1, 1})
            for (int sy : {-1, 1}) {
                const QPointF corner(c.x() + sx * h, c.y() + sy * h);
                p.drawLine(corner, corner - QPointF(sx * a, 0));
                p.drawLine(corner, corner - QPointF(0, sy * a));
            }
        break;
    }
    case Kind::Close:
        p.drawLine(QPointF(c.x() - h, c.y() - h), QPointF(c.x() + h, c.y() + h));
        p.drawLine(QPointF(c.x() + h, c.y() - h), QPointF(c.x() - h, c.y() + h));
        break;
    }
}

// ---------------------------------------------------------------------------------------------
// FramelessTitleBar

FramelessTitleBar::FramelessTitleBar(QWidget* parent) : QWidget(parent) {
    setObjectName("titleBar");
    setFixedHeight(kHeight);
    setAttribute(Qt::WA_StyledBackground, false);
    hBoxLayout = new QHBoxLayout(this);
    hBoxLayout->setContentsMargins(0, 0, 0, 0);
    hBoxLayout->setSpacing(0);
    _min = new TitleBarButton(TitleBarButton::Kind::Minimize, this);
    _max = new TitleBarButton(TitleBarButton::Kind::Maximize, this);
    _full = new TitleBarButton(TitleBarButton::Kind::FullScreen, this);
    _close = new TitleBarButton(TitleBarButton::Kind::Close, this);
    // The stretch pushes the buttons to the right; the caption is not part of this layout.
    hBoxLayout->addStretch(1);
    for (auto* button : {_min, _max, _full, _close}) hBoxLayout->addWidget(button, 0, Qt::AlignTop);

    connect(_min, &QAbstractButton::clicked, this, [this] { window()->showMinimized(); });
    connect(_max, &QAbstractButton::clicked, this, &FramelessTitleBar::toggle_maximized);
    connect(_full, &QAbstractButton::clicked, this, &FramelessTitleBar::toggle_full_screen);
    connect(_close, &QAbstractButton::clicked, this, [this] { window()->close(); });
    // The window's state changes are watched so the maximise glyph is redrawn; with no parent,
    // window() is the bar itself and nothing is watched.
    if (parent) window()->installEventFilter(this);
}

void FramelessTitleBar::set_min_button_style(const StyleMap& style) { _min->set_style(style); }
void FramelessTitleBar::set_max_button_style(const StyleMap& style) { _max->set_style(style); }
void FramelessTitleBar::set_full_btn_style(const StyleMap& style) { _full->set_style(style); }
void FramelessTitleBar::set_close_button_style(const StyleMap& style) { _close->set_style(style); }

void FramelessTitleBar::set_min_button_enabled(bool enabled) { _min->setEnabled(enabled); }
void FramelessTitleBar::set_max_button_enabled(bool enabled) { _max->setEnabled(enabled); }
void FramelessTitleBar::set_full_btn_enabled(bool enabled) { _full->setEnabled(enabled); }
void FramelessTitleBar::set_close_button_enabled(bool enabled) { _close->setEnabled(enabled); }

void FramelessTitleBar::toggle_maximized() {
    QWidget* w = window();
    // Full screen counts as maximised here, so the maximise button takes a full-screen window back
    // to normal.
    if (w->isMaximized() || w->isFullScreen())
        w->showNormal();
    else
        w->showMaximized();
}

void FramelessTitleBar::toggle_full_screen() {
    QWidget* w = window();
    if (w->isFullScreen())
        w->showNormal();
    else
        w->showFullScreen();
}

void FramelessTitleBar::mousePressEvent(QMouseEvent* event) {
    // Only left presses drag, and only when the bar sits inside another window.
    if (event->button() != Qt::LeftButton || window() == this) return QWidget::mousePressEvent(event);
    QWindow* handle = window()->windowHandle();
    // The window manager's own move is tried first; when it starts, the press is finished.
    if (handle && handle->startSystemMove()) {
        event->accept();
        return;
    }
    // No window-manager move available: follow the pointer ourselves, but never a maximised
    // window, whose geometry belongs to the screen.
    if (!window()->isMaximized() && !window()->isFullScreen()) {
        _manual_drag = true;
        // The pointer's offset from the frame's top-left, kept so that the window follows the
        // pointer without jumping.
        _drag_offset = event->globalPosition().toPoint() - window()->frameGeometry().topLeft();
    }
    event->accept();
}

void FramelessTitleBar::mouseMoveEvent(QMouseEvent* event) {
    // The button is checked as well, so a release that never arrived does not leave the window
    // following the pointer.
    if (_manual_drag && (event->buttons() & Qt::LeftButton)) {
        window()->move(event->globalPosition().toPoint() - _drag_offset);
        event->accept();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void FramelessTitleBar::mouseReleaseEvent(QMouseEvent* event) {
    _manual_drag = false;
    QWidget::mouseReleaseEvent(event);
}

void FramelessTitleBar::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && _double_click_maximize && window() != this) {
        // Ends any drag the first press of the double click started.
        _manual_drag = false;
        toggle_maximized();
        event->accept();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

bool FramelessTitleBar::eventFilter(QObject* watched, QEvent* event) {
    // Only the maximise glyph depends on the window's state.
    if (watched == window() && event->type() == QEvent::WindowStateChange) _max->update();
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------
// FramelessHelper

FramelessHelper::FramelessHelper(QWidget* window) : QObject(window), _window(window) {
    // Changing the flags of a shown widget hides it; each helper is made in its window's
    // constructor, before any show.
    _window->setWindowFlags(_window->windowFlags() | Qt::FramelessWindowHint);
    _window->installEventFilter(this);
    // Does nothing while no native window exists yet; the Show and WinIdChange events call it
    // again.
    watch_native_window();
}

void FramelessHelper::set_title_bar(FramelessTitleBar* bar) {
    if (_bar == bar) return;
    // The replaced bar is deleted through the event loop. Passing the current bar again changes
    // nothing, and passing null only drops the old bar.
    if (_bar) _bar->deleteLater();
    _bar = bar;
    if (!bar) return;
    if (bar->parentWidget() != _window) bar->setParent(_window);
    // The minimum width is settled before the bar is placed, so the bar is sized to the widened
    // window.
    keep_room_for_title_bar();
    place_title_bar();
    bar->show();
}

void FramelessHelper::keep_room_for_title_bar() {
    if (!_bar) return;
    // The window's minimum is its layout's (Qt sets it from the layout while no explicit minimum
    // is set). Only a window whose contents are narrower than the bar's caption and buttons (a
    // message box with a short text) is widened to the bar; that minimum is explicit, so from
    // then on it follows the layout here, since Qt no longer does.
    const int bar_width = _bar->minimumSizeHint().width();
    const int layout_width = _window->layout() ? _window->layout()->totalMinimumSize().width() : 0;
    // Example: layout minimum 180 and bar 260 make the window's minimum 260 and set _widened. If
    // the layout later needs 300, the minimum follows to 300; shrinking back to 200 returns it to
    // 260.
    if (!_widened) {
        if (std::max(layout_width, _window->minimumWidth()) >= bar_width) return;
        _widened = true;
    }
    const int width = std::max(layout_width, bar_width);
    if (_window->minimumWidth() != width) _window->setMinimumWidth(width);
}

void FramelessHelper::set_resize_enabled(bool enabled) { _resize_enabled = enabled; }

bool FramelessHelper::resize_enabled() const {
    // A window whose minimum equals its maximum has a fixed size and gets no resize edges, and
    // neither does a maximised or full-screen one.
    return _resize_enabled && _window->minimumSize() != _window->maximumSize() && !_window->isMaximized() &&
           !_window->isFullScreen();
}

// Edges combine, so a point within kBorder of both the left and top sides gives LeftEdge |
// TopEdge.
Qt::Edges FramelessHelper::edges_at(const QPoint& pos) const {
    Qt::Edges edges;
    if (!resize_enabled()) return edges;
    if (pos.x() < kBorder) edges |= Qt::LeftEdge;
    if (pos.x() >= _window->width() - kBorder) edges |= Qt::RightEdge;
    if (pos.y() < kBorder) edges |= Qt::TopEdge;
    if (pos.y() >= _window->height() - kBorder) edges |= Qt::BottomEdge;
    return edges;
}

void FramelessHelper::place_title_bar() {
    if (!_bar) return;
    // Inside the window's contents margins: a window that draws its own border keeps it visible.
    const QRect inside = _window->contentsRect();
    _bar->setGeometry(inside.left(), inside.top(), inside.width(), _bar->height());
    _bar->raise();
}

void FramelessHelper::watch_native_window() {
    // Mouse events reach the native window before any child widget, so edge resizing works even
    // where a central widget covers the window's border.
    QWindow* handle = _window->windowHandle();
    // Each native handle is filtered once; a new handle after WinIdChange is watched as well.
    if (!handle || handle == _watched_handle) return;
    handle->installEventFilter(this);
    _watched_handle = handle;
}

bool FramelessHelper::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _window) {
        switch (event->type()) {
        case QEvent::Resize:
            place_title_bar();
            break;
        case QEvent::LayoutRequest:
            // The layout has taken this event first and set the window's minimum from its contents.
            keep_room_for_title_bar();
            break;
        case QEvent::Show:
        case QEvent::WinIdChange:
            watch_native_window();
            keep_room_for_title_bar();
            place_title_bar();
            break;
        default:
            break;
        }
        // Events of the window itself are only observed, never consumed.
        return false;
    }
    if (watched != _watched_handle) return false;

    switch (event->type()) {
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // The cursor changes only while no button is held, so a drag in progress keeps its cursor.
        if (mouse->buttons() != Qt::NoButton) break;
        const Qt::Edges edges = edges_at(mouse->position().toPoint());
        if (edges) {
            Qt::CursorShape shape = Qt::SizeAllCursor;
            // Single side edges get the horizontal or vertical arrow; top-left and bottom-right
            // get the falling diagonal, the other two corners the rising one.
            if (edges == Qt::LeftEdge || edges == Qt::RightEdge) shape = Qt::SizeHorCursor;
            else if (edges == Qt::TopEdge || edges == Qt::BottomEdge) shape = Qt::SizeVerCursor;
            else if (edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge))
                shape = Qt::SizeFDiagCursor;
            else shape = Qt::SizeBDiagCursor;
            _window->setCursor(shape);
            // Remembers that this helper set the cursor, so it only unsets a cursor it set itself.
            _edge_cursor = true;
        } else if (_edge_cursor) {
            _window->unsetCursor();
            _edge_cursor = false;
        }
        break;
    }
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton) break;
        const Qt::Edges edges = edges_at(mouse->position().toPoint());
        // The press is consumed only when the system resize actually starts; otherwise it goes on
        // to the widgets.
        if (edges && _window->windowHandle()->startSystemResize(edges)) return true;
        break;
    }
    case QEvent::Leave:
        if (_edge_cursor) {
            _window->unsetCursor();
            _edge_cursor = false;
        }
        break;
    default:
        break;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------

FramelessWindow::FramelessWindow(QWidget* parent)
    : QWidget(parent, Qt::Window), _frameless(new FramelessHelper(this)) {}

// The helper is a QObject child of the dialog, so it is destroyed with it.
FramelessDialog::FramelessDialog(QWidget* parent) : QDialog(parent), _frameless(new FramelessHelper(this)) {}

FramelessMainWindow::FramelessMainWindow(QWidget* parent)
    : QMainWindow(parent), _frameless(new FramelessHelper(this)) {}
