#pragma once
// Writing settings.json from a window: a failure (folder not writable, disk full) is logged and
// shown to the user, never thrown; the settings stay in effect in memory.

class QWidget;

// True when the file was written.
bool save_settings_or_report(QWidget* parent);
