#include "vesk_gui/main_window/time_axis_labels.h"

#include <QFontMetrics>

#include <algorithm>

#include <qcustomplot.h>

QMap<double, QString> time_axis_labels(const QCPAxis& axis, int width_px, const std::vector<chart::Tick>& ticks) {
    // The widest label an axis shows, with a little air between neighbours.
    const int label_px = QFontMetrics(axis.tickLabelFont()).horizontalAdvance(QStringLiteral("★00:00:00")) + 6;
    const double units_per_px = axis.range().size() / std::max(1, width_px);
    return chart::tick_label_map(ticks, label_px * units_per_px);
}
