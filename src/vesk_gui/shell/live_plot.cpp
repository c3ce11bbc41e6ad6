#include "vesk_gui/shell/live_plot.h"

#include "vesk_gui/shell/titled_axis.h"

namespace {

// The bottom layer buffer: cleared to the backdrop's colour instead of to transparent.
class BackdropBuffer : public QCPPaintBufferPixmap {
public:
    BackdropBuffer(const QSize& size, double device_pixel_ratio, const LivePlot& plot)
        : QCPPaintBufferPixmap(size, device_pixel_ratio), _plot(plot) {}

    void clear(const QColor&) override { mBuffer.fill(_plot.backdrop()); }

private:
    const LivePlot& _plot;
};

}  // namespace

LivePlot::LivePlot(QWidget* parent) : QCustomPlot(parent) {
    setBackground(Qt::NoBrush);
    // No live plot shows a legend; the hidden legend would still measure its entries' texts at every replot.
    setAutoAddPlottableToLegend(false);
    for (QCPAxis* axis : {xAxis, yAxis, yAxis2}) TitledAxis::replace(axis);
    // No live plot selects with a rectangle; as a buffer of its own the overlay would cost every replot.
    layer("overlay")->setMode(QCPLayer::lmLogical);
    connect(this, &QCustomPlot::beforeReplot, this, &LivePlot::_keep_backdrop_buffer);
    connect(this, &QCustomPlot::afterReplot, this, [this] { _buffers_stale = false; });
}

void LivePlot::refresh() {
    if (openGl()) return replot(rpQueuedReplot);
    setAttribute(Qt::WA_OpaquePaintEvent);
    _buffers_stale = true;
    update();
}

void LivePlot::paintEvent(QPaintEvent* event) {
    if (!_buffers_stale || openGl()) return QCustomPlot::paintEvent(event);
    QCPPainter painter(this);
    if (!painter.isActive()) return;
    painter.fillRect(rect(), backdrop());
    draw(&painter);
}

QColor LivePlot::backdrop() const {
    for (const QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        const QColor colour = w->palette().color(w->backgroundRole());
        if (colour.alpha() == 255) return colour;
    }
    return palette().color(QPalette::Window);
}

void LivePlot::changeEvent(QEvent* event) {
    QCustomPlot::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) replot(rpQueuedReplot);
}

void LivePlot::_keep_backdrop_buffer() {
    setAttribute(Qt::WA_OpaquePaintEvent, !openGl());
    if (openGl()) return;
    if (!mPaintBuffers.isEmpty() && mPaintBuffers.first().data() == _backdrop_buffer) return;
    // The library keeps the first buffer of its list and assigns the layers to it at every replot.
    auto* buffer = new BackdropBuffer(viewport().size(), bufferDevicePixelRatio(), *this);
    _backdrop_buffer = buffer;
    const QSharedPointer<QCPAbstractPaintBuffer> shared(buffer);
    if (mPaintBuffers.isEmpty()) mPaintBuffers.append(shared);
    else mPaintBuffers.first() = shared;
}
