#pragma once
// The sampling-interval field: whole milliseconds within the tester's range, applied to the tester
// when the user confirms (Enter or leaving the field), and a hint whenever typed or pasted text
// is refused.

class QDoubleSpinBox;

void guard_interval_field(QDoubleSpinBox* field);
