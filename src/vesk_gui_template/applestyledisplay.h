#pragma once
// A large value readout on a rounded, coloured card with its unit beside the number. It stands
// where an LCD number display would, so it takes the same calls (display, setDigitCount, the
// "value" and "intValue" properties) and quietly ignores the LCD-only ones.

#include <QColor>
#include <QPixmap>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <limits>

class AppleStyleDisplay : public QWidget {
    Q_OBJECT
    // QVariant properties, so that setProperty with a text reaches the parsing below instead of
    // failing Qt's own conversion.
    Q_PROPERTY(QVariant value READ valueVariant WRITE setValue)
    Q_PROPERTY(QVariant intValue READ valueVariant WRITE setIntValue)

public:
    enum class Theme { Voltage, Current, Power, Default };

    struct Colors {
        QColor card, border, number, unit;
    };

    explicit AppleStyleDisplay(QWidget* parent = nullptr);

    void setValue(double value);
    void setValue(const QString& text);
    void setValue(const char* text) { setValue(QString::fromUtf8(text)); }
    void setValue(const QVariant& value);
    void setIntValue(const QVariant& value);
    double value() const { return _value; }
    // No measured value to show: the card reads "—" until the next value.
    void clear_value() { setValue(std::numeric_limits<double>::quiet_NaN()); }

    void display(double value) { setValue(value); }
    void display(const QString& text) { setValue(text); }
    void display(const char* text) { setValue(text); }
    void display(const QVariant& value) { setValue(value); }

    void setPrecision(int precision);
    int precision() const { return _precision; }
    // LCD digit count: up to 4 shows one decimal, up to 6 two, more three.
    void setDigitCount(int count);

    // Fixes the unit for good: the object name no longer chooses unit or theme.
    void setUnit(const QString& unit);
    const QString& unit() const { return _unit; }
    bool autoUnit() const { return _auto_unit; }
    Theme theme() const { return _theme; }
    static Colors colors(Theme theme);


    void setSmallDecimalPoint(bool) {}
    void setSegmentStyle(int) {}
    void setMode(int) {}

    // The number as painted, without the unit; "—" without a value.
    QString text() const;
    // The number with its unit, as a screen reader gives it ("4.965 V").
    QString spoken_text() const;

    QSize sizeHint() const override { return {200, 50}; }

    // The number a text shows: the first number found in it, 0.0 when there is none.
    static double parse_number(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QVariant valueVariant() const { return _value; }
    void apply_object_name(const QString& name);

    double _value = 0.0;
    int _precision = 2;
    QString _unit;
    bool _auto_unit = true;
    Theme _theme = Theme::Default;

    const QPixmap& card_pixmap(const Colors& colors);
    // What the window shows under the card, taken once per place and look, so that the card can
    // paint itself opaquely and a live update repaints nothing beneath it.
    void _schedule_background_snapshot();
    void _snapshot_background();
    QPixmap _background;
    bool _snapshot_pending = false;
    bool _snapshotting = false;
    QPixmap _card;
    Theme _card_theme = Theme::Default;
};
