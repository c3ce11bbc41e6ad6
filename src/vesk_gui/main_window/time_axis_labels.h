#pragma once
// The labels a time axis (the live chart's or the overview strip's) prints at its ticks.

#include <QMap>
#include <QString>

#include <vector>

#include "vesk_gui/main_window/chart_math.h"

class QCPAxis;

// The ticks' labels for `axis`, `width_px` wide, with a label that would print over the ★ label left
// out (chart::tick_label_map), measured in the axis' own tick font.
QMap<double, QString> time_axis_labels(const QCPAxis& axis, int width_px, const std::vector<chart::Tick>& ticks);
