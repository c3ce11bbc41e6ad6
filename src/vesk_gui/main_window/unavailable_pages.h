#pragma once
// The main window's pages whose features the tester has no command for: the debug page (protocol
// choice, FOD offset, control error, end-of-power, battery-full and the automatic protocol test),
// the configuration page (load choice and a copy of the battery fields that drives nothing) and the
// empty waveform page. Their controls are disabled, each saying why; the waveform tab as a whole.

class QTabWidget;
class QWidget;

void mark_unavailable_pages(QTabWidget* tabs, QWidget* debug_page, QWidget* config_page, QWidget* wave_page);
