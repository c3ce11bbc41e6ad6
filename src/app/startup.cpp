#include "app/startup.h"

#include <QIcon>
#include <QThreadPool>
#include <QTimer>

#include <cstdlib>
#include <cstring>
#include <exception>

#include "app/application_windows.h"
#include "app/vesk_application.h"
#include "logging/log.h"
#include "vesk_gui/core/app_paths.h"
#include "vesk_gui/core/setting.h"
#include "vesk_gui/main_window/vesk_mainwindow.h"
#include "vesk_gui/shell/localization.h"
#include "vesk_gui/windows/session_opener.h"
#include "vesk_gui/shell/settings_save.h"
#include "vesk_gui/shell/theme.h"

namespace {

bool debug_requested(int argc, char** argv) {
    if (std::getenv("VESK_ENABLE_LOG")) return true;  // present, even empty
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--debug") == 0) return true;
    return false;
}

}  // namespace

int run_application(int argc, char** argv) {
    set_start_directory(start_directory_of(argc > 0 ? argv[0] : nullptr));
    vlog::configure(debug_requested(argc, argv), start_directory());
    LOG_INFO("---- NEW SESSION ----");
    LOG_INFO("ARG_PATH: {}", start_directory().string());
    LOG_INFO("ABS_PATH: {}", resource_directory().toStdString());
    LOG_INFO("OpenGL disabled on Linux");

    prepare_high_dpi();
    VeskApplication app(argc, argv);
    // Qt's raster painter hands every large fill to its global thread pool in pieces. The charts
    // draw fifty times a second; with several pool threads most of that time goes into waking them,
    // while one thread does the same work with a third fewer wake-ups. Nothing of ours uses the pool.
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    try {

        const QIcon icon(resource_directory() + "/icon.ico");
        app.setWindowIcon(icon);
        ENGLISH = install_language(app, resource_directory(), app.arguments());
        load_application_font(resource_directory());
        load_settings_at_startup();

        ApplicationWindows windows;
        VeskMainwindow& main_window = windows.main_window();
        main_window.setWindowIcon(icon);

        app.setWindowIcon(icon);
        set_theme(QString::fromStdString(setting.theme));

        main_window.show();
        main_window.activateWindow();
        // The desktop entry passes the files opened with the program.
        for (const QString& file : SessionOpener::files_in_arguments(app.arguments()))
            main_window.session_opener->open(file);
        // Logged once the event loop runs, i.e. when the window's first paint is under way.
        QTimer::singleShot(0, [] { LOG_INFO("Main window shown"); });
        return app.exec();
    } catch (const std::exception& e) {
        log_unhandled_exception(e.what(), "during start-up");
        return 1;
    }
}
