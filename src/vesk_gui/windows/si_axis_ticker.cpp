/*
 * Keeps an axis label's SI prefix and its tick numbers in step with the axis range. attach
 * installs the ticker once per axis and hooks range changes to _update. _update picks the exponent
 * from the larger end of the range and rewrites the label only when that exponent changes.
 * getTickLabel divides each tick by ten to that same exponent before the base class formats it.
 */
#include "vesk_gui/windows/si_axis_ticker.h"

#include <algorithm>
#include <cmath>

namespace {

QString prefix_of(int exponent) {
    switch (exponent) {
    case -12: return "p";
    case -9: return "n";
    case -6: return QString::fromUtf8("µ");
    case -3: return "m";
    case 3: return "k";
    case 6: return "M";
    case 9: return "G";
    case 12: return "T";
    default: return {};
    }
}

}  // namespace

int SiAxisTicker::exponent_for(double magnitude) {
    // A zero, negative, NaN or infinite magnitude gets no prefix.
    if (!(magnitude > 0) || !std::isfinite(magnitude)) return 0;
    // 0.002 gives log10 −2.70, /3 −0.90, floor −1, so −3 (m); 12000 gives 4.08, /3 1.36, floor 1,
    // so 3 (k).
    const int exponent = static_cast<int>(std::floor(std::log10(magnitude) / 3.0)) * 3;
    return std::clamp(exponent, -12, 12);
}

void SiAxisTicker::attach(QCPAxis* axis, const QString& label, const QString& unit) {
    // A second attach on the same axis reuses its ticker, so the range signal is connected only
    // once.
    QSharedPointer<SiAxisTicker> ticker = axis->ticker().dynamicCast<SiAxisTicker>();
    if (!ticker) {
        ticker.reset(new SiAxisTicker);
        axis->setTicker(ticker);
        QObject::connect(axis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), axis,
                         [axis, weak = ticker.toWeakRef()](const QCPRange& range) {
                             // The weak reference lets the ticker go once the axis drops it,
                             // without the connection keeping it alive.
                             if (auto t = weak.toStrongRef()) t->_update(axis, range);
                         });
    }
    ticker->_label = label;
    ticker->_unit = unit;
    // −1 is no multiple of three, so it can never equal a computed exponent.
    ticker->_exponent = -1;  // forces the label to be written
    ticker->_update(axis, axis->range());
}

void SiAxisTicker::_update(QCPAxis* axis, const QCPRange& range) {
    // The larger end picks the prefix: a range of −0.5 to 0.002 uses 0.5, giving −3 (m).
    const int exponent = _unit.isEmpty() ? 0 : exponent_for(std::max(std::abs(range.lower), std::abs(range.upper)));
    if (exponent == _exponent) return;
    _exponent = exponent;
    axis->setLabel(_unit.isEmpty() ? _label : QString("%1 (%2%3)").arg(_label, prefix_of(exponent), _unit));
}

QString SiAxisTicker::getTickLabel(double tick, const QLocale& locale, QChar formatChar, int precision) {
    // With exponent −3, a tick at 0.002 is labelled 2.
    return QCPAxisTicker::getTickLabel(tick / std::pow(10.0, _exponent), locale, formatChar, precision);
}
