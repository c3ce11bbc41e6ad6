#pragma once
// The overview strip under the live chart: voltage and current over the whole history, decimated to
// each pixel column's extremes, scaled like the live chart's two axes, with a region that marks the live chart's time span. The
// region and the live chart's x-range follow each other both ways.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <optional>

#include <qcustomplot.h>

#include "vesk_gui/main_window/history_extremes.h"
#include "vesk_gui/shell/live_plot.h"

class QBoxLayout;
class QWidget;
class RealtimeData;
class RegionItem;

class OverviewChart : public QObject {
    Q_OBJECT
public:
    // `main_plot` is the live chart: its x-range is coupled with the region, its y-ranges copied.
    OverviewChart(RealtimeData& data, QCustomPlot* main_plot, QObject* parent = nullptr);

    // Puts the strip in place of `placeholder` inside `layout` (at its end when the placeholder is
    // not in it). Without a layout the strip stays hidden and the chart works without it.
    void install(QBoxLayout* layout, QWidget* placeholder);

    // Refreshes the strip from the history: copied y-ranges and the region on the newest fifth at
    // once, the traces and ticks when the strip is drawn.
    void updateThumbnailChart(std::optional<double> first_point_time);
    // Marks the live chart's span without moving the live chart.
    void updateThumbnailSelection(double start, double end);
    // Empties both traces; ranges, region and ticks stay until the next refresh with data.
    void clear_traces();

    QCustomPlot* thumbnail_widget() const { return _plot; }
    RegionItem* selection_region() const { return _region; }
    QCPGraph* thumbnail_curve_voltage() const { return _voltage; }
    QCPGraph* thumbnail_curve_current() const { return _current; }
    bool sync_in_progress() const { return _sync_in_progress; }

private slots:
    void onThumbnailRegionChanged(double lower, double upper);
    void onMainViewRangeChanged(const QCPRange& range);

private:
    void updateMainChartRange(double lower, double upper);
    // Draws the strip now, or at the end of the current tenth of a second when it was drawn within
    // it. The strip spans the whole history on a few hundred pixels, where one more sample moves
    // nothing by a pixel; the live redraws come fifty times a second.
    void _replot_soon();
    // Before a draw of the strip, and before a replot of the user's interaction: the traces and
    // ticks a refresh asked for since the last time. The live chart refreshes the strip at every
    // redraw, the strip draws ten times a second.
    void _bring_up_to_date();
    // Decimates the history into the two traces.
    void _refresh_traces();
    void _refresh_ticks();
    void _set_starting_ticks();

    RealtimeData& _data;
    QCustomPlot* _main;
    LivePlot* _plot;
    QCPGraph* _voltage;
    QCPGraph* _current;
    RegionItem* _region;
    QSharedPointer<QCPAxisTickerText> _ticker;
    HistoryExtremes _extremes;
    bool _sync_in_progress = false;
    QElapsedTimer _since_replot;  // since the strip was last drawn
    // Runs while a request is held back by the cap, and draws it when no live redraw comes to.
    QTimer _late_replot;
    bool _traces_stale = false;
    bool _ticks_stale = false;
    std::optional<double> _first_point_time;
};
