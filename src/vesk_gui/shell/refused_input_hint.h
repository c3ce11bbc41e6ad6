#pragma once
// Tells the user why a number field refused what was typed or pasted. A spin box drops input it
// cannot take (letters, a minus sign, a value past its maximum) without a word, which reads as if
// the typing had been taken; the hint shows the field's accepted form under it instead.

#include <QObject>
#include <QString>

class QAbstractSpinBox;

class RefusedInputHint : public QObject {
    Q_OBJECT
public:
    // Shows `hint` under `field` each time the field refuses input; lives as long as the field.
    static RefusedInputHint* attach(QAbstractSpinBox* field, const QString& hint);

    const QString& hint() const { return _hint; }

private:
    RefusedInputHint(QAbstractSpinBox* field, const QString& hint);
    void _show();

    QAbstractSpinBox* _field;
    QString _hint;
};
