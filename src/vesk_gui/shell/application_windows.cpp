#include "vesk_gui/shell/application_windows.h"

#include "vesk_gui/main_window/vesk_mainwindow.h"

ApplicationWindows::ApplicationWindows() : _main_window(std::make_unique<VeskMainwindow>()) {
    // The tool windows follow the main window in this order, all hidden: DialogSettings,
    // DialogGraphics, DialogUpdates, DialogResult, DialogQiLog, FloatingWindow.
    wire();
}

// The tool windows go before the main window, which the wiring lets them observe.
ApplicationWindows::~ApplicationWindows() = default;

void ApplicationWindows::wire() {}
