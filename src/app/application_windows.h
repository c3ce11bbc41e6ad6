#pragma once
// Every window of the application, created once at start-up in a fixed order and living until the
// process ends (they are shown and hidden, never re-created), and the signal wiring between them.
// Start-up builds one of these; tests build one to reach the windows exactly as a user meets them.

#include <memory>

class QiLogWindow;
class ResultGraphWindow;
class StationPanel;
class TransparentFloatingWindow;
class VeskGraphics;
class VeskMainwindow;
class VeskSettings;
class VeskUpdates;

class ApplicationWindows {
public:
    ApplicationWindows();
    ~ApplicationWindows();
    ApplicationWindows(const ApplicationWindows&) = delete;
    ApplicationWindows& operator=(const ApplicationWindows&) = delete;

    VeskMainwindow& main_window() { return *_main_window; }
    VeskSettings& settings_dialog() { return *_settings; }
    VeskGraphics& graphics_dialog() { return *_graphics; }
    VeskUpdates& update_centre() { return *_update_centre; }
    ResultGraphWindow& result_window() { return *_result; }
    QiLogWindow& qi_log_window() { return *_qi_log; }
    TransparentFloatingWindow& floating_window() { return *_floating; }
    StationPanel& station_panel() { return *_station; }

private:
    void wire();

    std::unique_ptr<VeskMainwindow> _main_window;
    std::unique_ptr<VeskSettings> _settings;
    std::unique_ptr<VeskGraphics> _graphics;
    std::unique_ptr<VeskUpdates> _update_centre;
    std::unique_ptr<ResultGraphWindow> _result;
    std::unique_ptr<QiLogWindow> _qi_log;
    std::unique_ptr<TransparentFloatingWindow> _floating;
    std::unique_ptr<StationPanel> _station;
};
