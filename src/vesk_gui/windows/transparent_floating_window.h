#pragma once
// A small frameless, translucent window above all others that shows the live voltage, current and
// power while the main window is covered or minimised. It can be dragged (never off the screen),
// made more or less opaque with the wheel and folded to the bare readings by a double click.

#include <QLabel>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include <optional>

class QMenu;

class TransparentFloatingWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int WIDTH = 75;
    static constexpr int HEIGHT = 140;
    static constexpr int FOLDED_HEIGHT = 80;
    static constexpr double DEFAULT_OPACITY = 0.95;

    explicit TransparentFloatingWindow(QWidget* parent = nullptr);

    QLabel* title_label;
    QLabel* v_label;
    QLabel* i_label;
    QLabel* p_label;
    QLabel* voltage_label;
    QLabel* current_label;
    QLabel* power_label;
    bool label_visable = true;
    bool dragging = false;
    std::optional<QPoint> offset;

    // The opacity as set; Qt keeps a window's opacity only in steps of 1/255.
    double opacity() const { return _opacity; }

    // Moves the window to the right edge of the primary screen, halfway down, and restores the
    // default opacity.
    void center_window();
    // The menu of a right click: fold or unfold, and close.
    QMenu* create_context_menu();

public slots:
    void update_values(double voltage, double current, double power);
    // Nothing measured: each reading shows "—" with its unit.
    void clear_values();
    void switch_visibility();
    void switch_label_visibility();

protected:
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void _set_opacity(double opacity);

    double _opacity = DEFAULT_OPACITY;
    QRect _screen;
};
