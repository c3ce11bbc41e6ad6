#include "vesk_gui/shell/refused_input_hint.h"

#include <QAbstractSpinBox>
#include <QLineEdit>
#include <QToolTip>

namespace {

constexpr int HINT_SHOWN_MS = 5000;

}  // namespace

RefusedInputHint* RefusedInputHint::attach(QAbstractSpinBox* field, const QString& hint) {
    return new RefusedInputHint(field, hint);
}

RefusedInputHint::RefusedInputHint(QAbstractSpinBox* field, const QString& hint)
    : QObject(field), _field(field), _hint(hint) {
    // The spin box edits through its own line edit, whose validator refusals are the ones to tell.
    if (auto* editor = field->findChild<QLineEdit*>())
        connect(editor, &QLineEdit::inputRejected, this, &RefusedInputHint::_show);
}

void RefusedInputHint::_show() {
    QToolTip::showText(_field->mapToGlobal(QPoint(0, _field->height())), _hint, _field, QRect(), HINT_SHOWN_MS);
}
