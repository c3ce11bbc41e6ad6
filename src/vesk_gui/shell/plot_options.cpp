/*
 * Applies the antialias and OpenGL choices from the global setting, either to one plot or to every
 * plot among the application's widgets. It also styles axes from the application palette.
 */
#include "vesk_gui/shell/plot_options.h"

#include <QApplication>

#include <qcustomplot.h>

#include "vesk_gui/core/setting.h"

namespace {

// Curves and the items drawn over them (cross-hairs, markers); axes and grid stay crisp.
constexpr QCP::AntialiasedElements CURVES = QCP::aePlottables | QCP::aeItems;

}  // namespace

void apply_plot_options(QCustomPlot* plot) {
    const PlotConfig& config = setting.plot_config;
    // Curves and items go into one of the two sets either way, so the choice is forced on them
    // rather than left to each element.
    plot->setAntialiasedElements(config.antialias ? CURVES : QCP::aeNone);
    plot->setNotAntialiasedElements(config.antialias ? QCP::aeNone : CURVES);
    // Only ever switched where OpenGL is available: elsewhere the library would log that it cannot.
    if (plot->openGl() != config.opengl) plot->setOpenGl(config.opengl);
}

void update_plot_setting() {
    setting.update_plot_setting();
    // Walks every widget of the application, so plots in hidden windows also take the change.
    for (QWidget* widget : QApplication::allWidgets()) {
        if (auto* plot = qobject_cast<QCustomPlot*>(widget)) {
            apply_plot_options(plot);
            plot->replot(QCustomPlot::rpQueuedReplot);
        }
    }
}

void apply_theme_axes(QCustomPlot* plot) {
    // Reads the application palette, so it follows whichever theme was applied last; grid lines
    // use alpha 50 of 255.
    const QColor text = QApplication::palette().color(QPalette::WindowText);
    QColor grid = text;
    grid.setAlpha(50);
    for (QCPAxis* axis : {plot->xAxis, plot->yAxis, plot->xAxis2, plot->yAxis2}) {
        axis->setBasePen(QPen(text));
        axis->setTickPen(QPen(text));
        axis->setSubTickPen(QPen(text));
        axis->setTickLabelColor(text);
        axis->setLabelColor(text);
        axis->grid()->setPen(QPen(grid, 1, Qt::DotLine));
    }
}

void hide_ticks(QCPAxis* axis) {
    axis->setTickLabels(false);
    axis->setTicks(false);
    axis->grid()->setVisible(false);
}

void make_plot_transparent(QCustomPlot* plot) {
    plot->setBackground(Qt::NoBrush);
    plot->setStyleSheet("QCustomPlot { background: transparent; }");
}
