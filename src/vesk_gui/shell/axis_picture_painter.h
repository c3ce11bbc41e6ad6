#pragma once
// Draws a plot axis (its line, ticks and tick labels) from a picture while nothing it shows changed.
//
// A value axis keeps its range for long while the chart redraws fifty times a second, and the
// library draws the axis anew each time: it hashes the label fonts, places every tick label and
// strokes every tick. This painter keeps what it drew as a picture and puts it back while every
// input of the drawing is the same; the selection boxes the library worked out (the mouse's hit
// tests and the axis title's place use them) stay those of that drawing. A change is drawn directly; the
// picture is made when the next redraw asks for the same again, so an axis whose range moves at
// every redraw costs what it did. Exports draw directly, keeping text as text.

#include <QImage>
#include <qcustomplot.h>

#include <array>
#include <optional>

// An export (no caching, or vector output such as SVG and PDF) draws its text as text, so that it
// stays sharp at any size, as the library's own cache of tick labels does: no pictures for it.
bool draws_for_export(const QCPPainter& painter);

class AxisPicturePainter : public QCPAxisPainterPrivate {
public:
    explicit AxisPicturePainter(QCustomPlot* plot);

    // Takes the settings an axis keeps in its painter (tick lengths, paddings, line endings and the rest).
    void take_settings_of(const QCPAxisPainterPrivate& other);

    void draw(QCPPainter* painter) override;

protected:
    // The key of the library's cache of tick label pictures, which the library works out at every
    // redraw and layout by writing the label font out as text: kept while what it hashes stays.
    QByteArray generateLabelParameterHash() const override;

private:
    // What the library's key is made of.
    struct LabelLook {
        double device_pixel_ratio = 0, rotation = 0;
        QCPAxis::LabelSide side{};
        bool substitute_exponent = false, number_multiply_cross = false;
        QColor colour;
        QFont font;
        bool operator==(const LabelLook&) const = default;
    };

    // Everything the library's drawing reads: the same inputs draw the same pixels.
    struct Inputs {
        QCPAxis::AxisType type{};
        QPen base_pen, tick_pen, sub_tick_pen;
        std::array<double, 3> lower_ending{}, upper_ending{};  // style, width and length
        std::array<bool, 2> endings_inverted{};
        int label_padding = 0, tick_label_padding = 0;
        QFont label_font, tick_label_font;
        QColor label_colour, tick_label_colour;
        QString label;
        double tick_label_rotation = 0;
        QCPAxis::LabelSide tick_label_side{};
        bool substitute_exponent = false, number_multiply_cross = false, abbreviate_decimal_powers = false,
             reversed_endings = false;
        std::array<int, 4> tick_lengths{};
        QRect axis_rect, viewport_rect;
        int offset = 0;
        QVector<double> sub_tick_positions, tick_positions;
        QVector<QString> tick_labels;
        QPainter::RenderHints render_hints;
        QTransform transform;
        QCPPainter::PainterModes modes;
        qreal device_pixel_ratio = 0;
        bool operator==(const Inputs&) const = default;
    };

    struct Picture {
        QImage image;  // empty when the axis drew nothing
        QPointF at;
    };

    Inputs inputs_of(const QCPPainter* painter) const;
    // Draws the axis into a transparent picture the size of the plot and keeps the part drawn on.
    Picture make_picture(const QCPPainter* painter);

    std::optional<Inputs> _last_inputs;
    std::optional<Picture> _picture;  // made for _last_inputs
    mutable std::optional<LabelLook> _hashed_look;
    mutable QByteArray _label_hash;  // the library's key for _hashed_look
};
