#include "vesk_gui/shell/interval_field.h"

#include <QCoreApplication>
#include <QDoubleSpinBox>

#include "vesk_gui/shell/refused_input_hint.h"

namespace {

struct IntervalFieldText {
    Q_DECLARE_TR_FUNCTIONS(IntervalField)
};

}  // namespace

void guard_interval_field(QDoubleSpinBox* field) {
    // Each keystroke would otherwise reach the tester as an interval of its own: typing 1000 sent
    // 1, 10 and 100 first.
    field->setKeyboardTracking(false);
    RefusedInputHint::attach(field, IntervalFieldText::tr("采样间隔只接受 %1 到 %2 之间的整数毫秒")
                                        .arg(field->minimum(), 0, 'f', 0)
                                        .arg(field->maximum(), 0, 'f', 0));
}
