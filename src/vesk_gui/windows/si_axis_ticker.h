#pragma once
// Axis labels with units that take an SI prefix to suit the visible range: values of 0.002 V show
// as 2 with the label "电压 (mV)", values of 12000 W as 12 with "功率 (kW)".

#include <QString>

#include <qcustomplot.h>

class SiAxisTicker : public QCPAxisTicker {
public:
    // Labels `axis` with `label` and `unit`, and keeps the prefix matched to the axis range from
    // now on. An empty unit gets no prefix and no brackets.
    static void attach(QCPAxis* axis, const QString& label, const QString& unit);

    // The power of 1000 (as an exponent of ten: -6, -3, 0, 3 ...) that brings `magnitude` into
    // 1 ... 1000, within pico to tera; 0 for a magnitude of 0.
    static int exponent_for(double magnitude);

protected:
    QString getTickLabel(double tick, const QLocale& locale, QChar formatChar, int precision) override;

private:
    void _update(QCPAxis* axis, const QCPRange& range);

    QString _label;
    QString _unit;
    int _exponent = 0;
};
