/*
 * Saves and loads the global settings at settings_path(), turning a failure into a log line and a
 * message box.
 */
#include "vesk_gui/shell/settings_save.h"

#include <QCoreApplication>

#include "logging/log.h"
#include "vesk_custom/custom_message_box.h"
#include "vesk_gui/core/app_paths.h"
#include "vesk_gui/core/setting.h"

namespace {

void report_not_saved(QWidget* parent, const std::exception& failure) {
    LOG_ERROR("Saving the settings failed: {}", failure.what());
    CustomMessageBox(parent, QCoreApplication::translate("SettingsSave", "设置未保存"),
                     QString::fromStdString(failure.what()));
}

}  // namespace

// Any std::exception from the save is reported and turned into false.
bool save_settings_or_report(QWidget* parent) {
    try {
        setting.save(settings_path());
        return true;
    } catch (const std::exception& e) {
        report_not_saved(parent, e);
        return false;
    }
}

void load_settings_at_startup() {
    // The load writes a missing file itself; its failure ends the step the same way as ours.
    try {
        if (setting.load(settings_path()) == Setting::FileUse::Replace) setting.save(settings_path());
    } catch (const SettingsSaveError& e) {
        report_not_saved(nullptr, e);
    }
    // Runs after a failed write too, so the plots still follow the loaded settings.
    setting.update_plot_setting();
}
