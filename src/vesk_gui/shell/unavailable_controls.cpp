/*
 * Finds the input controls under a container and disables each one with a tooltip giving the
 * reason. A widget that sits inside another input control, such as a spin box's own line edit, is
 * left to that control.
 */
#include "vesk_gui/shell/unavailable_controls.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QWidget>

bool is_input_control(const QWidget* widget) {
    return qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget) ||
           qobject_cast<const QComboBox*>(widget) || qobject_cast<const QAbstractSlider*>(widget) ||
           qobject_cast<const QLineEdit*>(widget);
}

bool is_part_of_input(const QWidget* widget, const QWidget* container) {
    // Walks up from the widget's parent and stops before `container`. When `container` is not an
    // ancestor, the walk goes on to the top-level widget.
    for (const QWidget* parent = widget->parentWidget(); parent && parent != container; parent = parent->parentWidget())
        if (is_input_control(parent)) return true;
    return false;
}

void mark_unavailable(std::initializer_list<QWidget*> controls, const QString& reason) {
    for (QWidget* control : controls) {
        control->setEnabled(false);
        control->setToolTip(reason);
    }
}

void mark_inputs_unavailable(QWidget* container, const QString& reason) {
    for (QWidget* child : container->findChildren<QWidget*>())
        if (is_input_control(child) && !is_part_of_input(child, container)) mark_unavailable({child}, reason);
}
