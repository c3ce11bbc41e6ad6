#pragma once
// A plot axis whose title is drawn from a picture made once per text, font and colour.
//
// The library measures and lays out an axis title anew at every redraw, which costs more than
// drawing the rest of the axis (the title's text is shaped twice per redraw, with font fallback
// for Chinese). This axis lets the library lay out and draw everything but the title, and places
// the title's picture where the library would have drawn it: beyond the tick labels, centred on
// the axis. The title stays the axis's label (label(), setLabel()) and keeps its room in the
// margin. The rest of the axis is drawn from a picture while it does not change (AxisPicturePainter),
// which is why the time axis is one too; a horizontal axis's title is the library's to draw.

#include <QImage>
#include <qcustomplot.h>

class TitledAxis : public QCPAxis {
    Q_OBJECT
public:
    TitledAxis(QCPAxisRect* rect, AxisType type);

    // Puts a titled axis in place of `axis`, with its visibility, grid and part in dragging and zooming.
    static TitledAxis* replace(QCPAxis* axis);

protected:
    void draw(QCPPainter* painter) override;

private:
    // The title written along the axis, turned as the library turns it.
    const QImage& title_picture(qreal device_pixel_ratio);

    // What the picture shows: it is made again when any of it changes.
    struct Look {
        QString text;
        QFont font;
        QColor colour;
        qreal device_pixel_ratio = 0;
        bool operator==(const Look&) const = default;
    };

    QImage _picture;
    Look _picture_look;
};
