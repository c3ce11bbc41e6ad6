#include "vesk_gui/shell/application_windows.h"

#include "ui_mainwindow.h"
#include "vesk_gui/main_window/vesk_mainwindow.h"
#include "vesk_gui/updates/vesk_updates.h"
#include "vesk_gui/windows/qi_log_window.h"

ApplicationWindows::ApplicationWindows() : _main_window(std::make_unique<VeskMainwindow>()) {
    // The tool windows follow the main window in this order, all hidden: DialogSettings,
    // DialogGraphics, DialogUpdates, DialogResult, DialogQiLog, FloatingWindow.
    _update_centre = std::make_unique<VeskUpdates>();
    _qi_log = std::make_unique<QiLogWindow>([main = _main_window.get()] { return main->api; });
    wire();
}

// The tool windows go before the main window, which the wiring lets them observe.
ApplicationWindows::~ApplicationWindows() = default;

void ApplicationWindows::wire() {
    QObject::connect(_main_window->ui->btnUpdatings, &QPushButton::clicked, _update_centre.get(), &QWidget::show);
    QObject::connect(_main_window->ui->ProtocolButton, &QPushButton::clicked, _qi_log.get(),
                     &QiLogWindow::show_log_window);
}
