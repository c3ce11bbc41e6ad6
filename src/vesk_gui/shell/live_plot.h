#pragma once
// A plot redrawn many times a second that looks transparent but paints as an opaque widget.
//
// The charts show the window's background through them. Painted that way, every redraw makes Qt
// paint the widgets behind the chart first and blend the chart's transparent layer buffers over
// them, which costs more than drawing the curves. This plot fills its bottom layer buffer with the
// colour behind it instead, so that buffer is opaque: Qt paints nothing behind it and copies it to
// the screen without blending. With OpenGL the library's own buffers and painting are used.
//
// A live redraw (refresh) paints straight onto the widget instead: filling the layer buffers and
// copying them to the screen cost as much as drawing the curves. A replot (an interaction, a layer
// of its own redrawn) brings the buffers up to date; until then every paint draws directly.

#include <qcustomplot.h>

class LivePlot : public QCustomPlot {
    Q_OBJECT
public:
    explicit LivePlot(QWidget* parent = nullptr);

    // The colour the plot stands on: that of the nearest ancestor with an opaque background.
    QColor backdrop() const;

    // Shows the plot's present state at the next paint, drawn directly (see above).
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;
    // A new theme changes the colour behind the plot: the buffer is filled again.
    void changeEvent(QEvent* event) override;

private:
    // Puts the backdrop buffer at the bottom before the library sets its buffers up for a replot.
    void _keep_backdrop_buffer();

    const QCPAbstractPaintBuffer* _backdrop_buffer = nullptr;
    // A refresh drew what the buffers do not hold yet.
    bool _buffers_stale = false;
};
