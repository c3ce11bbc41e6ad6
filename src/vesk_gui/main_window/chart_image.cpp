/*
 * Renders a QCustomPlot into an in-memory buffer as SVG or PNG over a filled background, and only
 * then hands the bytes to replace_file_contents. A failed render or encoding therefore throws
 * before the target file is touched. time_stamped_name takes the stamp that record_file_name
 * produces, so chart pictures and record files carry the same kind of stamp.
 */
#include "vesk_gui/main_window/chart_image.h"

#include <QBuffer>
#include <QImage>
#include <QSvgGenerator>

#include <qcustomplot.h>

#include <stdexcept>

#include "storage/replace_file.h"
#include "vesk_gui/core/record_csv.h"

namespace {

// Fills the plot's whole area with the background first, then draws the plot over it. end()
// finishes painting so the device holds the complete picture before the caller reads the buffer.
void paint(QCustomPlot* plot, QPaintDevice* device, const QColor& background) {
    QCPPainter painter(device);
    painter.fillRect(QRect(0, 0, plot->width(), plot->height()), background);
    plot->toPainter(&painter, plot->width(), plot->height());
    painter.end();
}

}  // namespace

void save_chart_image(QCustomPlot* plot, const std::filesystem::path& file, const QColor& background) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Only an exact ".svg" suffix selects SVG; ".SVG", no suffix or any other suffix gives PNG.
    if (file.extension() == ".svg") {
        QSvgGenerator svg;
        svg.setOutputDevice(&buffer);
        svg.setSize(plot->size());
        svg.setViewBox(QRect(QPoint(0, 0), plot->size()));
        svg.setResolution(plot->logicalDpiX());
        svg.setTitle("Quarn chart");
        paint(plot, &svg, background);
    } else {
        // Drawn at the screen's pixel ratio, so the picture is as sharp as the chart on screen.
        const qreal ratio = plot->devicePixelRatioF();
        // The image is the widget size times the ratio in device pixels, and setDevicePixelRatio
        // lets the plot still paint in widget coordinates; e.g. an 800×400 plot at ratio 2 gives a
        // 1600×800 image.
        QImage image(plot->size() * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        paint(plot, &image, background);
        if (!image.save(&buffer, "PNG"))
            throw std::runtime_error("Cannot write " + file.string() + ": the PNG encoder failed");
    }
    // Checked before writing, so an empty render leaves any existing file unchanged.
    if (bytes.isEmpty()) throw std::runtime_error("Cannot write " + file.string() + ": nothing was drawn");
    replace_file_contents(file, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

std::string time_stamped_name(const std::string& prefix, std::time_t now) {
    // The record file's stamp, between its own prefix and suffix.
    const std::string record = record_file_name(now);
    constexpr std::size_t PREFIX = std::string_view("record_").size();
    constexpr std::size_t SUFFIX = std::string_view(".csv").size();
    // Drops the 7 characters of "record_" and the 4 of ".csv", keeping the middle: substr(7, size
    // − 11).
    return prefix + record.substr(PREFIX, record.size() - PREFIX - SUFFIX);
}
