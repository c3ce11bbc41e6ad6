/*
 * A dialog that plots one X-Y series with QCustomPlot, with an optional polynomial fit. showData
 * stores the series, labels and units in the public members, redraws the curve, fits the view and
 * refits. swapXY feeds the same members back through showData with X and Y exchanged.
 * update_fit_result runs when the fit order changes or new data arrive: it draws the fit as a
 * 1000-point curve across the x range and prints the fitted formula and its rmse. highlightPoint
 * draws a cross-hair that the next showData removes, and theme changes recolour the pens, the
 * cross-hair and the axes.
 */
#include "vesk_gui/windows/result_graph_window.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <qcustomplot.h>

#include <algorithm>
#include <span>

#include "logging/log.h"
#include "vesk_custom/custom_message_box.h"
#include "vesk_custom/theme_notifier.h"
#include "vesk_gui/core/setting.h"
#include "vesk_gui/shell/plot_options.h"
#include "vesk_gui/shell/window_helpers.h"
#include "vesk_gui/windows/polynomial_fit.h"
#include "vesk_gui/windows/si_axis_ticker.h"

namespace {

constexpr int FIT_CURVE_POINTS = 1000;
constexpr int WINDOW_WIDTH = 800;
constexpr int WINDOW_HEIGHT = 600;

// Falls back to white when the settings hold no colour for key.
QColor palette_color(const char* key) { return QColor(setting.get_color(key).value_or("white")); }

void set_curve(QCPCurve* curve, std::span<const double> x, std::span<const double> y) {
    // When x and y differ in length, only their common length is plotted.
    const auto n = static_cast<qsizetype>(std::min(x.size(), y.size()));
    curve->setData(QVector<double>(x.begin(), x.begin() + n), QVector<double>(y.begin(), y.begin() + n));
}

// Padding around the data when the view is fitted to it, as a share of its span.
void fit_view(QCustomPlot* plot) {
    plot->rescaleAxes();
    for (QCPAxis* axis : {plot->xAxis, plot->yAxis}) {
        const QCPRange range = axis->range();
        // Each axis is padded by 2% of its span, and a flat axis (span 0) by 0.5 on each side. For
        // example, x from 0 to 10 becomes -0.2 to 10.2.
        const double pad = range.size() > 0 ? range.size() * 0.02 : 0.5;
        axis->setRange(range.lower - pad, range.upper + pad);
    }
}

}  // namespace

ResultGraphWindow::ResultGraphWindow(QWidget* parent) : FramelessDialog(parent) {
    setWindowTitle("Quarn  Result Graph Window");
    title_bar = new CustomTitleBar(this, "Quarn  Result Graph Window");
    title_bar->set_double_click_maximize_enabled(false);
    setTitleBar(title_bar);

    auto* layout = new QVBoxLayout(this);
    auto* space = new QLabel(this);
    space->setFixedHeight(25);
    layout->addWidget(space);

    plot = new QCustomPlot(this);
    make_plot_transparent(plot);
    plot->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    plot->xAxis->grid()->setVisible(true);
    plot->yAxis->grid()->setVisible(true);
    plot->xAxis->setLabel("X-Axis");
    plot->yAxis->setLabel("Y-Axis");
    // QCPCurve keeps points in the order given instead of sorting them by x, so data that is not
    // monotonic in x, or a swapped series, is drawn along its own path.
    curve = new QCPCurve(plot->xAxis, plot->yAxis);
    curve_fit = new QCPCurve(plot->xAxis, plot->yAxis);
    apply_plot_options(plot);
    layout->addWidget(plot, 1);

    auto* row = new QHBoxLayout();
    btnXYSwap = new QPushButton("X/Y", this);
    auto* fit_caption = new QLabel(tr("多项式拟合次数:"), this);
    fit_caption->setFont(global_font());
    spinBoxFit = new QSpinBox(this);
    // Order 0 means no fit.
    spinBoxFit->setRange(0, MAX_FIT_ORDER);
    fit_caption->setBuddy(spinBoxFit);
    labelFitResult = new QLabel("N/A", this);
    labelFitResult->setFont(global_font());
    labelFitResult->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // An order-8 equation is wider than the window: it wraps between its terms rather than being cut.
    labelFitResult->setWordWrap(true);
    row->addWidget(btnXYSwap);
    row->addWidget(fit_caption);
    row->addWidget(spinBoxFit);
    row->addWidget(labelFitResult, 1);
    layout->addLayout(row);

    connect(btnXYSwap, &QPushButton::clicked, this, &ResultGraphWindow::swapXY);
    // Any change of order refits at once.
    connect(spinBoxFit, &QSpinBox::valueChanged, this, &ResultGraphWindow::update_fit_result);
    connect(&ThemeNotifier::instance(), &ThemeNotifier::theme_changed, this,
            [this] { _apply_colors(); });
    // Called once here so the pens and axes are set before any theme change arrives.
    _apply_colors();
}

void ResultGraphWindow::showData(const QList<double>& x, const QList<double>& y, const QString& x_label_,
                                 const QString& y_label_, const QString& x_unit_, const QString& y_unit_,
                                 const QString& title_, bool no_swap) {
    x_data = x;
    y_data = y;
    x_label = x_label_;
    y_label = y_label_;
    x_unit = x_unit_;
    y_unit = y_unit_;
    title = title_;
    set_curve(curve, x_data, y_data);
    SiAxisTicker::attach(plot->xAxis, x_label, x_unit);
    SiAxisTicker::attach(plot->yAxis, y_label, y_unit);
    fit_view(plot);
    title_bar->set_name(title);
    // The caller can hide the swap button with no_swap.
    btnXYSwap->setVisible(!no_swap);
    // A cross-hair belongs to the previous data, so it is removed.
    _remove_crosshair();
    // Only a hidden window resets the fit order; an open window keeps the user's order and refits
    // the new data with it.
    const bool was_hidden = !isVisible();
    if (was_hidden) {
        // Resetting the order refits with no fit; the refit below then has nothing to add.
        const QSignalBlocker quiet(spinBoxFit);
        spinBoxFit->setValue(0);
    }
    update_fit_result();
    if (was_hidden) {
        show();
        // Sized and centred only on first showing, so a window the user has moved or resized stays
        // put on later updates.
        center_window(this, WINDOW_WIDTH, WINDOW_HEIGHT);
        title_bar->raise();
    }
    plot->replot();
}

void ResultGraphWindow::swapXY() {
    // Copies: showData stores its arguments into the very members passed here.
    const QList<double> x = y_data, y = x_data;
    const QString xl = y_label, yl = x_label, xu = y_unit, yu = x_unit, t = title;
    showData(x, y, xl, yl, xu, yu, t, false);
}

void ResultGraphWindow::highlightPoint(double x, double y) {
    // At most one cross-hair exists; any earlier one is removed first.
    _remove_crosshair();
    const QPen marker(fit_pen.color(), 1);
    vLine = new QCPItemStraightLine(plot);
    // A straight line item is infinite through its two points, so (x,0) to (x,1) is the vertical
    // through x at any zoom, and likewise for the horizontal line.
    vLine->point1->setCoords(x, 0);
    vLine->point2->setCoords(x, 1);
    hLine = new QCPItemStraightLine(plot);
    hLine->point1->setCoords(0, y);
    hLine->point2->setCoords(1, y);
    for (QCPItemStraightLine* line : {vLine, hLine}) {
        line->setPen(marker);
        line->setSelectable(false);
    }
    // A queued replot draws several calls made in one event-loop pass only once.
    plot->replot(QCustomPlot::rpQueuedReplot);
}

void ResultGraphWindow::update_fit_result() {
    const int order = spinBoxFit->value();
    // There is no fit for order 0, for mismatched lengths, or for fewer than 4 values in all,
    // which is fewer than 2 points when the lengths match.
    if (x_data.size() + y_data.size() < 4 || order < 1 || x_data.size() != y_data.size()) {
        labelFitResult->setText("N/A");
        curve_fit->data()->clear();
        plot->replot(QCustomPlot::rpQueuedReplot);
        return;
    }
    LOG_INFO("fit {} points with {} order", x_data.size(), order);
    const std::span<const double> x(x_data.constData(), static_cast<std::size_t>(x_data.size()));
    const std::span<const double> y(y_data.constData(), static_cast<std::size_t>(y_data.size()));
    const std::vector<double> coefficients = polyfit(x, y, order);
    const double rmse = fit_rmse(x, y, coefficients);
    LOG_INFO("fit result: [{}] with rmse={:.4g}", fmt::join(coefficients, ", "), rmse);

    // The fit curve runs from the smallest to the largest x in even steps; x from 0 to 999 gives
    // 1000 points one unit apart.
    const auto [low, high] = std::minmax_element(x.begin(), x.end());
    QVector<double> fit_x(FIT_CURVE_POINTS), fit_y(FIT_CURVE_POINTS);
    for (int i = 0; i < FIT_CURVE_POINTS; ++i) {
        fit_x[i] = *low + (*high - *low) * i / (FIT_CURVE_POINTS - 1);
        fit_y[i] = polyval(coefficients, fit_x[i]);
    }
    // The printed formula is held to the curve drawn from it, point for point.
    const std::span<const double> drawn_x(fit_x.constData(), static_cast<std::size_t>(fit_x.size()));
    // The label gives the rmse to four decimals, followed by the formula.
    labelFitResult->setText("rmse=" + QString::number(rmse, 'f', 4) + " " +
                            format_fit_result(coefficients, drawn_x, fit_print_tolerance(y, rmse)));
    curve_fit->setData(fit_x, fit_y);
    plot->replot(QCustomPlot::rpQueuedReplot);
}

void ResultGraphWindow::_remove_crosshair() {
    for (QCPItemStraightLine** line : {&vLine, &hLine}) {
        // removeItem deletes the item, so each pointer is set to null to keep it from being used
        // or removed again.
        if (*line) plot->removeItem(*line);
        *line = nullptr;
    }
}

void ResultGraphWindow::_apply_colors() {
    pen = QPen(palette_color("line1"), 2);
    fit_pen = QPen(palette_color("line2"), 2);
    curve->setPen(pen);
    curve_fit->setPen(fit_pen);
    // An existing cross-hair takes the new fit colour at width 1, as highlightPoint draws it.
    for (QCPItemStraightLine* line : {vLine, hLine})
        if (line) line->setPen(QPen(fit_pen.color(), 1));
    apply_theme_axes(plot);
    plot->replot(QCustomPlot::rpQueuedReplot);
}
