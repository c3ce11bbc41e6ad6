#include "vesk_gui/main_window/time_axis_labels.h"

#include <QFontMetrics>
#include <QHash>

#include <algorithm>

#include <qcustomplot.h>

namespace {

// The widest label an axis shows, with a little air between neighbours. Measured once per font:
// the axes ask at every redraw, and shaping the text each time costs more than the ticks.
int label_width_px(const QFont& font) {
    static QHash<QString, int> widths;
    const QString key = font.key();
    auto known = widths.constFind(key);
    if (known == widths.constEnd())
        known = widths.insert(key, QFontMetrics(font).horizontalAdvance(QStringLiteral("★00:00:00")) + 6);
    return *known;
}

}  // namespace

QMap<double, QString> time_axis_labels(const QCPAxis& axis, int width_px, const std::vector<chart::Tick>& ticks) {
    const int label_px = label_width_px(axis.tickLabelFont());
    const double units_per_px = axis.range().size() / std::max(1, width_px);
    return chart::tick_label_map(ticks, label_px * units_per_px);
}
