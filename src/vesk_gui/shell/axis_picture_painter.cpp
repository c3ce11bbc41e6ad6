/*
 * Decides in draw how each axis redraw is done. An export clears the stored state and draws
 * directly. Otherwise inputs_of gathers the axis members and the painter's state into Inputs. A
 * change from _last_inputs, including the very first call, draws directly and remembers those
 * inputs. The first repeat calls make_picture, which draws into a transparent image with the
 * painter's transform, hints and modes and crops it to its drawn pixels. Every further repeat
 * copies that image back untransformed. The label hash is recomputed only when LabelLook changes.
 */
#include "vesk_gui/shell/axis_picture_painter.h"

#include <algorithm>
#include <iterator>

namespace {

// Reduces a line ending to numbers that Inputs can compare; whether it is inverted is kept
// separately in endings_inverted.
std::array<double, 3> ending_shape(const QCPLineEnding& ending) {
    return {static_cast<double>(ending.style()), ending.width(), ending.length()};
}

// The smallest rectangle holding every pixel drawn on (not fully transparent).
QRect drawn_bounds(const QImage& image) {
    const int width = image.width(), height = image.height();
    const auto drawn = [](QRgb pixel) { return qAlpha(pixel) != 0; };
    // Starting with right at -1 means an image with no drawn pixel gives a null QRect.
    int left = width, right = -1, top = height, bottom = -1;
    for (int y = 0; y < height; ++y) {
        // A row can be read as QRgb values because make_picture creates the image as 32-bit ARGB.
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        const auto* first = std::find_if(row, row + width, drawn);
        if (first == row + width) continue;
        // The reverse search runs from the row's end back to first, which is itself drawn, so it
        // always finds a pixel.
        const auto last = std::find_if(std::reverse_iterator(row + width), std::reverse_iterator(first), drawn);
        // base() points one past the pixel found, hence the -1. Example: drawn pixels at 3 and 7
        // in a row of 10 give first = 3, base() - row = 8, right = 7.
        left = std::min(left, int(first - row)), right = std::max(right, int(last.base() - row) - 1);
        top = std::min(top, y), bottom = y;
    }
    // The point-pair QRect includes both corners, so right and bottom are the last drawn column
    // and row.
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

}  // namespace

bool draws_for_export(const QCPPainter& painter) {
    return painter.modes().testFlag(QCPPainter::pmNoCaching) || painter.modes().testFlag(QCPPainter::pmVectorized);
}

AxisPicturePainter::AxisPicturePainter(QCustomPlot* plot) : QCPAxisPainterPrivate(plot) {}

// The picture and hash state are left alone; draw and generateLabelParameterHash compare against
// the copied values and rebuild what no longer matches.
void AxisPicturePainter::take_settings_of(const QCPAxisPainterPrivate& other) {
    type = other.type;
    basePen = other.basePen;
    lowerEnding = other.lowerEnding, upperEnding = other.upperEnding;
    labelPadding = other.labelPadding;
    labelFont = other.labelFont, labelColor = other.labelColor, label = other.label;
    tickLabelPadding = other.tickLabelPadding, tickLabelRotation = other.tickLabelRotation;
    tickLabelSide = other.tickLabelSide;
    substituteExponent = other.substituteExponent, numberMultiplyCross = other.numberMultiplyCross;
    tickLengthIn = other.tickLengthIn, tickLengthOut = other.tickLengthOut;
    subTickLengthIn = other.subTickLengthIn, subTickLengthOut = other.subTickLengthOut;
    tickPen = other.tickPen, subTickPen = other.subTickPen;
    tickLabelFont = other.tickLabelFont, tickLabelColor = other.tickLabelColor;
    axisRect = other.axisRect, viewportRect = other.viewportRect;
    offset = other.offset;
    abbreviateDecimalPowers = other.abbreviateDecimalPowers, reversedEndings = other.reversedEndings;
    subTickPositions = other.subTickPositions, tickPositions = other.tickPositions, tickLabels = other.tickLabels;
}

// Painter state counts as input: a new transform, render hints, modes or device pixel ratio, such
// as a move to another screen, forces a direct draw.
AxisPicturePainter::Inputs AxisPicturePainter::inputs_of(const QCPPainter* painter) const {
    return Inputs{type,
                  basePen,
                  tickPen,
                  subTickPen,
                  ending_shape(lowerEnding),
                  ending_shape(upperEnding),
                  {lowerEnding.inverted(), upperEnding.inverted()},
                  labelPadding,
                  tickLabelPadding,
                  labelFont,
                  tickLabelFont,
                  labelColor,
                  tickLabelColor,
                  label,
                  tickLabelRotation,
                  tickLabelSide,
                  substituteExponent,
                  numberMultiplyCross,
                  abbreviateDecimalPowers,
                  reversedEndings,
                  {tickLengthIn, tickLengthOut, subTickLengthIn, subTickLengthOut},
                  axisRect,
                  viewportRect,
                  offset,
                  subTickPositions,
                  tickPositions,
                  tickLabels,
                  painter->renderHints(),
                  painter->transform(),
                  painter->modes(),
                  painter->device()->devicePixelRatioF()};
}

void AxisPicturePainter::draw(QCPPainter* painter) {
    if (draws_for_export(*painter)) {
        // Clearing both means the next screen redraw draws directly once more before any picture
        // is made.
        _last_inputs.reset();
        _picture.reset();
        return QCPAxisPainterPrivate::draw(painter);
    }
    Inputs now = inputs_of(painter);
    if (now != _last_inputs) {
        _last_inputs = std::move(now);
        _picture.reset();
        return QCPAxisPainterPrivate::draw(painter);
    }
    if (!_picture) _picture = make_picture(painter);
    // The selection boxes stay those of the last drawing, which had the same inputs.
    if (_picture->image.isNull()) return;
    // Put pixel for pixel where it was drawn: the painter's own transform (half a pixel with
    // antialiasing) was the picture's.
    painter->save();
    // The image is placed in device-independent coordinates at the position worked out by
    // make_picture, so the painter's transform must not apply a second time.
    painter->resetTransform();
    painter->drawImage(_picture->at, _picture->image);
    painter->restore();
}

QByteArray AxisPicturePainter::generateLabelParameterHash() const {
    const LabelLook look{mParentPlot->bufferDevicePixelRatio(),
                         tickLabelRotation,
                         tickLabelSide,
                         substituteExponent,
                         numberMultiplyCross,
                         tickLabelColor,
                         tickLabelFont};
    if (look != _hashed_look) {
        _hashed_look = look;
        // The base hash is the expensive part; the mutable cache lets this const override skip it
        // while LabelLook stays equal.
        _label_hash = QCPAxisPainterPrivate::generateLabelParameterHash();
    }
    return _label_hash;
}

AxisPicturePainter::Picture AxisPicturePainter::make_picture(const QCPPainter* painter) {
    const qreal ratio = painter->device()->devicePixelRatioF();
    // The canvas has the viewport's pixel size at the device ratio: an 800×600 viewport at ratio
    // 1.5 gives 1200×900 pixels.
    QImage canvas(viewportRect.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(ratio);
    canvas.fill(Qt::transparent);
    {
        QCPPainter on_canvas(&canvas);
        on_canvas.setRenderHints(painter->renderHints());
        on_canvas.setModes(painter->modes());
        // The library's painter keeps its own record of being antialiased, which the axis reads
        // back while it draws its endings: set as the hint alone, the record would say "not
        // antialiased" and the labels would come half a pixel off. The transform below replaces
        // the half-pixel shift this adds.
        on_canvas.setAntialiasing(painter->antialiasing());
        // The translation applies after the painter's transform and moves the viewport's top-left
        // corner to the canvas origin.
        on_canvas.setTransform(painter->transform() * QTransform::fromTranslate(-viewportRect.x(), -viewportRect.y()));
        QCPAxisPainterPrivate::draw(&on_canvas);
    }
    const QRect drawn = drawn_bounds(canvas);
    // Only the drawn part is kept. A crop at pixel (30, 600) with ratio 1.5 lies at (20, 400)
    // logical units from the viewport's corner.
    Picture picture{drawn.isNull() ? QImage() : canvas.copy(drawn),
                    QPointF(viewportRect.topLeft()) + QPointF(drawn.topLeft()) / ratio};
    picture.image.setDevicePixelRatio(ratio);
    return picture;
}
