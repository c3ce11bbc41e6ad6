#pragma once
// Controls of features this program cannot carry out (the tester has no command for them, or
// nothing reads the value) are shown disabled, each with a tooltip saying why, so that none of
// them looks live and does nothing.

#include <QString>

#include <initializer_list>

class QWidget;

void mark_unavailable(std::initializer_list<QWidget*> controls, const QString& reason);
// Every input control inside `container` (buttons, fields, boxes, sliders).
void mark_inputs_unavailable(QWidget* container, const QString& reason);

bool is_input_control(const QWidget* widget);
// A spin box's line edit and a combo box's list with its scroll bars are parts of their control
// (somewhere between `widget` and `container`), not controls of their own.
bool is_part_of_input(const QWidget* widget, const QWidget* container);
