#pragma once
// Writing settings.json from a window or at start-up: a failure (folder not writable, disk full,
// a folder in the file's place) is logged and shown to the user, never thrown; the settings stay in
// effect in memory.

class QWidget;

// True when the file was written.
bool save_settings_or_report(QWidget* parent);

// Start-up's settings step: loads settings.json, writes it back (so that it lists every key) when
// the load allows it, and applies the plot settings. A failed write is reported once, before any
// window is up; the program runs on with the settings it has.
void load_settings_at_startup();
