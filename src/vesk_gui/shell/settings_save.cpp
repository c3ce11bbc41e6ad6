#include "vesk_gui/shell/settings_save.h"

#include <QCoreApplication>

#include "logging/log.h"
#include "vesk_custom/custom_message_box.h"
#include "vesk_gui/core/app_paths.h"
#include "vesk_gui/core/setting.h"

bool save_settings_or_report(QWidget* parent) {
    try {
        setting.save(settings_path());
        return true;
    } catch (const std::exception& e) {
        LOG_ERROR("Saving the settings failed: {}", e.what());
        CustomMessageBox(parent, QCoreApplication::translate("SettingsSave", "设置未保存"),
                         QString::fromStdString(e.what()));
        return false;
    }
}
