#pragma once
// The frameless window shell: top-level windows and dialogs that draw no system frame and carry a
// title bar widget of their own. Moving and resizing are handed to the window system
// (QWindow::startSystemMove / startSystemResize), which gives native snapping on Windows and
// X11 alike; where the window system declines (X11 without a window manager), the bar moves the
// window itself.

#include <QAbstractButton>
#include <QColor>
#include <QDialog>
#include <QMainWindow>
#include <QMap>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>

class QHBoxLayout;

// Colours of a title bar button by state: {"normal": {"color": rgb}}, optionally also "hover" and
// "pressed" states and a "background" entry per state.
using StyleMap = QMap<QString, QMap<QString, QColor>>;

// One of the four title bar buttons; paints its glyph from the style map instead of an icon so
// that a theme switch only swaps colours.
class TitleBarButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Kind { Minimize, Maximize, FullScreen, Close };

    TitleBarButton(Kind kind, QWidget* parent);
    Kind kind() const { return _kind; }
    void set_style(const StyleMap& style);
    const StyleMap& style() const { return _style; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QColor state_color(const QString& key, const QColor& fallback) const;

    Kind _kind;
    StyleMap _style;
    bool _hovered = false;
};

// Base of every title bar: a transparent strip with minimise, maximise, full-screen and close
// buttons at the right. Subclasses put their caption into `hBoxLayout` or on top of the bar.
class FramelessTitleBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 32;

    explicit FramelessTitleBar(QWidget* parent);

    TitleBarButton* minBtn() const { return _min; }
    TitleBarButton* maxBtn() const { return _max; }
    TitleBarButton* fullBtn() const { return _full; }
    TitleBarButton* closeBtn() const { return _close; }

    void set_min_button_style(const StyleMap& style);
    void set_max_button_style(const StyleMap& style);
    void set_full_btn_style(const StyleMap& style);
    void set_close_button_style(const StyleMap& style);

    void set_min_button_enabled(bool enabled);
    void set_max_button_enabled(bool enabled);
    void set_full_btn_enabled(bool enabled);
    void set_close_button_enabled(bool enabled);

    void set_double_click_maximize_enabled(bool enabled) { _double_click_maximize = enabled; }
    bool double_click_maximize_enabled() const { return _double_click_maximize; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    QHBoxLayout* hBoxLayout;

private:
    void toggle_maximized();
    void toggle_full_screen();

    TitleBarButton* _min;
    TitleBarButton* _max;
    TitleBarButton* _full;
    TitleBarButton* _close;
    bool _double_click_maximize = true;
    bool _manual_drag = false;
    QPoint _drag_offset;
};

// The behaviour shared by all frameless top-level widgets: removes the system frame, keeps the
// title bar across the top, and resizes from the edges when allowed.
class FramelessHelper : public QObject {
    Q_OBJECT
public:
    static constexpr int kBorder = 5;  // pixels along each edge that grab a resize

    explicit FramelessHelper(QWidget* window);

    void set_title_bar(FramelessTitleBar* bar);
    FramelessTitleBar* title_bar() const { return _bar; }
    void set_resize_enabled(bool enabled);
    bool resize_enabled() const;
    // Window edges under a point in window coordinates; empty when none or resizing is off.
    Qt::Edges edges_at(const QPoint& pos) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watch_native_window();
    void place_title_bar();
    // Keeps the window at least as wide as its title bar needs, without overriding its layout.
    void keep_room_for_title_bar();

    QWidget* _window;
    QPointer<FramelessTitleBar> _bar;
    QObject* _watched_handle = nullptr;
    bool _resize_enabled = true;
    bool _edge_cursor = false;
    bool _widened = false;  // the minimum width is ours: the layout alone was narrower than the bar
};

class FramelessWindow : public QWidget {
    Q_OBJECT
public:
    explicit FramelessWindow(QWidget* parent = nullptr);
    void setTitleBar(FramelessTitleBar* bar) { _frameless->set_title_bar(bar); }
    FramelessTitleBar* titleBar() const { return _frameless->title_bar(); }
    void setResizeEnabled(bool enabled) { _frameless->set_resize_enabled(enabled); }

private:
    FramelessHelper* _frameless;
};

class FramelessDialog : public QDialog {
    Q_OBJECT
public:
    explicit FramelessDialog(QWidget* parent = nullptr);
    void setTitleBar(FramelessTitleBar* bar) { _frameless->set_title_bar(bar); }
    FramelessTitleBar* titleBar() const { return _frameless->title_bar(); }
    void setResizeEnabled(bool enabled) { _frameless->set_resize_enabled(enabled); }

private:
    FramelessHelper* _frameless;
};

class FramelessMainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit FramelessMainWindow(QWidget* parent = nullptr);
    void setTitleBar(FramelessTitleBar* bar) { _frameless->set_title_bar(bar); }
    FramelessTitleBar* titleBar() const { return _frameless->title_bar(); }
    void setResizeEnabled(bool enabled) { _frameless->set_resize_enabled(enabled); }

private:
    FramelessHelper* _frameless;
};
