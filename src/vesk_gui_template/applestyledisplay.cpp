#include "vesk_gui_template/applestyledisplay.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLocale>
#include <QPainter>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace {

QFont number_font(int point_size) {
    QFont font("SF Pro Display", point_size, QFont::Medium);
    if (!QFontInfo(font).exactMatch()) font = QFont("Arial", point_size, QFont::Medium);
    return font;
}

// Width of the texts side by side, as the card measures them: each with the same font.
int advance(const QFont& font, const QStringList& texts) {
    const QFontMetrics metrics(font);
    int sum = 0;
    for (const QString& text : texts) sum += metrics.horizontalAdvance(text);
    return sum;
}

// The factor (at most 1) by which `font` must shrink for `texts` to fit in `width` pixels. Text
// widths do not scale exactly with the point size (hinting), so the factor is checked and lowered
// until they fit.
qreal fitting_scale(const QFont& font, const QStringList& texts, int width) {
    const int full = advance(font, texts);
    if (full <= width || full <= 0) return 1.0;
    qreal scale = qreal(width) / full;
    QFont smaller = font;
    for (;; scale *= 0.97) {
        smaller.setPointSizeF(font.pointSizeF() * scale);
        if (advance(smaller, texts) <= width || smaller.pointSizeF() < 4) return scale;
    }
}

// What a screen reader reads of a card: its caption as the name, the number with its unit as the
// value (and description, which more readers announce).
class DisplayAccessible : public QAccessibleWidget {
public:
    explicit DisplayAccessible(AppleStyleDisplay* display) : QAccessibleWidget(display, QAccessible::StaticText) {}

    QString text(QAccessible::Text kind) const override {
        const auto* display = static_cast<const AppleStyleDisplay*>(widget());
        switch (kind) {
        case QAccessible::Name:
            return display->accessibleName().isEmpty() ? display->objectName() : display->accessibleName();
        case QAccessible::Value:
        case QAccessible::Description:
            return display->spoken_text();
        default:
            return QAccessibleWidget::text(kind);
        }
    }
};

QAccessibleInterface* display_accessible(const QString& class_name, QObject* object) {
    if (class_name == QLatin1String("AppleStyleDisplay") && object && object->isWidgetType())
        return new DisplayAccessible(static_cast<AppleStyleDisplay*>(object));
    return nullptr;
}

}  // namespace

AppleStyleDisplay::AppleStyleDisplay(QWidget* parent) : QWidget(parent) {
    static const bool accessible_installed = (QAccessible::installFactory(display_accessible), true);
    (void)accessible_installed;
    setMinimumSize(200, 50);
    setMaximumSize(280, 60);
    // Catches names given through the base class too (Designer code, findChild renames).
    connect(this, &QObject::objectNameChanged, this, &AppleStyleDisplay::apply_object_name);
}

AppleStyleDisplay::Colors AppleStyleDisplay::colors(Theme theme) {
    // Opaque cards dark enough for white text at 4.5:1 or more (WCAG AA) on either theme's window:
    // translucent bright cards let a light window through and read at under 2:1.
    const QColor number(255, 255, 255, 255);
    const QColor unit(255, 255, 255, 255);
    switch (theme) {
    case Theme::Voltage:
        return {QColor(22, 128, 56), QColor(17, 105, 45), number, unit};
    case Theme::Current:
        return {QColor(0, 100, 220), QColor(0, 84, 190), number, unit};
    case Theme::Power:
        return {QColor(200, 35, 30), QColor(170, 28, 24), number, unit};
    case Theme::Default:
        break;
    }
    return {QColor(72, 72, 74, 255), QColor(60, 60, 62, 255), number, unit};
}

void AppleStyleDisplay::apply_object_name(const QString& name) {
    if (!_auto_unit) return;
    struct Rule {
        const char* part;
        const char* unit;
        Theme theme;
    };
    static const Rule rules[] = {
        {"Voltage", "V", Theme::Voltage}, {"Current", "A", Theme::Current}, {"Power", "W", Theme::Power},
        {"Energe", "J", Theme::Default},  {"Resistence", "Wh", Theme::Default},
    };
    for (const Rule& rule : rules) {
        if (name.contains(QLatin1String(rule.part), Qt::CaseSensitive)) {
            _unit = rule.unit;
            _theme = rule.theme;
            return;
        }
    }
}

double AppleStyleDisplay::parse_number(const QString& text) {
    static const QRegularExpression pattern(R"([-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?)");
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return 0.0;
    // The live readouts hand over plain numbers ("5.000") fifty times a second: one made of number
    // characters alone that reads as a whole is the number the search below would find.
    const bool number_characters_only = std::all_of(trimmed.begin(), trimmed.end(), [](QChar c) {
        return (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E';
    });
    bool whole = false;
    const double plain = number_characters_only ? QLocale::c().toDouble(trimmed, &whole) : 0.0;
    if (whole && std::isfinite(plain)) return plain;
    const QRegularExpressionMatch match = pattern.match(trimmed);
    if (!match.hasMatch()) return 0.0;
    QString number = match.captured(0);
    // "5." is a number here; QLocale wants a digit after the point.
    if (number.endsWith('.')) number.chop(1);
    bool ok = false;
    const double value = QLocale::c().toDouble(number, &ok);
    return ok ? value : 0.0;
}

void AppleStyleDisplay::setValue(double value) {
    // Live readouts set a value 50 times a second; a card whose text stays the same is not redrawn.
    const QString shown = text();
    _value = value;
    if (text() == shown) return;
    update();
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(this, spoken_text());
        QAccessible::updateAccessibility(&event);
    }
}

QString AppleStyleDisplay::spoken_text() const { return _unit.isEmpty() ? text() : text() + " " + _unit; }

void AppleStyleDisplay::setValue(const QString& text) { setValue(parse_number(text)); }

void AppleStyleDisplay::setValue(const QVariant& value) {
    if (!value.isValid() || value.isNull()) return setValue(0.0);
    if (value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QByteArray)
        return setValue(value.toString());
    bool ok = false;
    const double number = value.toDouble(&ok);
    setValue(ok ? number : 0.0);
}

void AppleStyleDisplay::setIntValue(const QVariant& value) {
    if (!value.isValid() || value.isNull()) return setValue(0.0);
    bool ok = false;
    double number = 0.0;
    if (value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QByteArray) {
        // Integer texts only: "7.5" is no integer and shows zero.
        const QString text = value.toString().trimmed();
        const qlonglong parsed = text.toLongLong(&ok);
        number = ok ? static_cast<double>(parsed) : 0.0;
    } else {
        const double raw = value.toDouble(&ok);
        number = (ok && std::isfinite(raw)) ? std::trunc(raw) : 0.0;
    }
    setValue(number);
}

void AppleStyleDisplay::setPrecision(int precision) {
    _precision = precision;
    update();
}

void AppleStyleDisplay::setDigitCount(int count) {
    if (count <= 4) _precision = 1;
    else if (count <= 6) _precision = 2;
    else _precision = 3;
    update();
}

void AppleStyleDisplay::setUnit(const QString& unit) {
    _unit = unit;
    _auto_unit = false;
    update();
}

QString AppleStyleDisplay::text() const {
    if (std::isnan(_value)) return QStringLiteral("—");
    if (_precision == 0) {
        if (!std::isfinite(_value)) return QString::number(_value);
        return QString::number(static_cast<qlonglong>(std::trunc(_value)));
    }
    // printf-style fixed point (exact ties go to even: 1.25 at one decimal reads 1.2), and never the
    // locale's decimal comma.
    return QString::fromStdString(fmt::format("{:.{}f}", _value, std::max(0, _precision)));
}

const QPixmap& AppleStyleDisplay::card_pixmap(const Colors& c) {
    // The card is redrawn up to 50 times a second with a new number on it; its antialiased
    // rounded shape only changes with the size or the colours, so it is drawn once and reused.
    const qreal ratio = devicePixelRatioF();
    if (_card.size() != size() * ratio || _card_theme != _theme) {
        _card = QPixmap(size() * ratio);
        _card.setDevicePixelRatio(ratio);
        _card.fill(Qt::transparent);
        QPainter p(&_card);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(c.card);
        p.drawRoundedRect(QRectF(rect()), 12, 12);
        p.setPen(QPen(c.border, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect().adjusted(1, 1, -1, -1)), 11, 11);
        _card_theme = _theme;
    }
    return _card;
}

void AppleStyleDisplay::paintEvent(QPaintEvent*) {
    // Colours come from the theme table only: the theme switch sets a text colour on this widget
    // through its style sheet, and the card must not follow it.
    if (_snapshotting) return;  // the window is being drawn under the card
    const Colors c = colors(_theme);
    QPainter p(this);
    if (!_background.isNull()) p.drawPixmap(0, 0, _background);
    p.drawPixmap(0, 0, card_pixmap(c));
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    static const QFont full_font = number_font(22);
    static const QFont full_unit_font = number_font(std::max(16, 22 - 4));
    const QString number = text();
    const QString unit_text = _unit.isEmpty() ? QString() : " " + _unit;
    const QRect area = rect().adjusted(12, 0, -12, 0);
    QFont font = full_font;
    QFont unit_font = full_unit_font;
    QFontMetrics metrics(font);
    int w_v = metrics.horizontalAdvance(number);
    int w_u = metrics.horizontalAdvance(unit_text);
    // A number too long for the card (days of energy in joules), or a card squeezed in height on a
    // small screen, is drawn smaller rather than over the card's edges; number and unit shrink
    // together.
    const qreal height_scale = std::min<qreal>(1.0, (height() - 4) / QFontMetricsF(full_font).height());
    if (w_v + w_u > area.width() || height_scale < 1.0) {
        const qreal scale = std::min(height_scale, fitting_scale(full_font, {number, unit_text}, area.width()));
        font.setPointSizeF(full_font.pointSizeF() * scale);
        unit_font.setPointSizeF(full_unit_font.pointSizeF() * scale);
        metrics = QFontMetrics(font);
        w_v = metrics.horizontalAdvance(number);
        w_u = metrics.horizontalAdvance(unit_text);
    }
    // Number and unit, each centred in its slot, drawn at their baselines: the card repaints at
    // every new value, and laying the texts out in boxes would cost more than drawing them.
    const auto baseline = [this](const QFontMetricsF& m) {
        return (height() - m.ascent() - m.descent()) / 2 + m.ascent();
    };
    const int start = area.center().x() - (w_v + w_u) / 2;
    p.setFont(font);
    p.setPen(c.number);
    p.drawText(QPointF(start, baseline(QFontMetricsF(font))), number);
    if (unit_text.isEmpty()) return;
    const QFontMetricsF unit_metrics(unit_font);
    p.setFont(unit_font);
    p.setPen(c.unit);
    const qreal unit_x = start + w_v + (w_u - unit_metrics.horizontalAdvance(unit_text)) / 2;
    p.drawText(QPointF(unit_x, baseline(unit_metrics)), unit_text);
}

void AppleStyleDisplay::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    _schedule_background_snapshot();
}

void AppleStyleDisplay::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _schedule_background_snapshot();
}

void AppleStyleDisplay::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    _schedule_background_snapshot();
}

void AppleStyleDisplay::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange ||
        event->type() == QEvent::ParentChange)
        _schedule_background_snapshot();
}

void AppleStyleDisplay::_schedule_background_snapshot() {
    // Until the new snapshot exists the card paints transparently, over whatever lies beneath.
    _background = QPixmap();
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    if (_snapshot_pending) return;
    _snapshot_pending = true;
    QTimer::singleShot(0, this, &AppleStyleDisplay::_snapshot_background);
}

void AppleStyleDisplay::_snapshot_background() {
    _snapshot_pending = false;
    if (!isVisible() || window() == this) return;
    _snapshotting = true;
    _background = window()->grab(QRect(mapTo(window(), QPoint(0, 0)), size()));
    _snapshotting = false;
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    update();
}
