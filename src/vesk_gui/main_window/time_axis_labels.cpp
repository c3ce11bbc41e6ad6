#include "vesk_gui/main_window/time_axis_labels.h"

#include <QFontMetrics>

#include <algorithm>
#include <utility>
#include <vector>

#include <qcustomplot.h>

namespace {

// The widest label an axis shows, with a little air between neighbours. Measured once per font:
// the axes ask at every redraw, and shaping the text each time costs more than the ticks. The
// fonts are compared as fonts: spelling out a font's key costs more than the lookup saves.
int label_width_px(const QFont& font) {
    static std::vector<std::pair<QFont, int>> widths;
    for (const auto& [known, width] : widths)
        if (known == font) return width;
    widths.emplace_back(font, QFontMetrics(font).horizontalAdvance(QStringLiteral("★00:00:00")) + 6);
    return widths.back().second;
}

}  // namespace

QMap<double, QString> time_axis_labels(const QCPAxis& axis, int width_px, const std::vector<chart::Tick>& ticks) {
    const int label_px = label_width_px(axis.tickLabelFont());
    const double units_per_px = axis.range().size() / std::max(1, width_px);
    return chart::tick_label_map(ticks, label_px * units_per_px);
}
