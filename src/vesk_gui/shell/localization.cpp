/*
 * Chooses the interface language at startup and sets the program's font. The system locale, a
 * "--english" argument and an environment variable decide between the English catalogue from the
 * resource folder and Qt's own Chinese catalogue; a catalogue that fails to load is deleted and
 * logged. The font comes from the bundled file, else the best CJK family available, else the
 * current one.
 */
#include "vesk_gui/shell/localization.h"

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <vector>

#include "logging/log.h"
#include "vesk_custom/custom_message_box.h"

bool ENGLISH = false;

// Only the exact value "1" forces English; any other value, or none, does not.
bool english_forced(const QStringList& arguments, const QString& force_env) {
    return arguments.contains("--english") || force_env == "1";
}

// Any locale not starting with "zh" gets English: "en_US" does, while "zh_CN" or "zh_TW" does only
// when forced.
bool wants_english(const QString& locale_name, bool forced) { return forced || !locale_name.startsWith("zh"); }

bool install_language(QCoreApplication& app, const QString& resource_dir, const QStringList& arguments) {
    const QString locale = QLocale::system().name();
    LOG_INFO("System language: {}", locale.toStdString());
    const QString force_env = qEnvironmentVariableIsSet("VESK_FORCE_ENGLISH")
                                  ? qEnvironmentVariable("VESK_FORCE_ENGLISH")
                                  : QString();
    // The Chinese interface needs no catalogue of its own; only Qt's dialogs get theirs, and false
    // tells the caller English is not in use.
    if (!wants_english(locale, english_forced(arguments, force_env))) {
        install_qt_chinese(app);
        return false;
    }

    // Parented to the app, so an installed translator lives as long as the app; one that fails to
    // load is deleted at once.
    auto* translator = new QTranslator(&app);
    const QString path = QDir(resource_dir).filePath("en_US.qm");
    if (!translator->load(path)) {
        LOG_WARNING("English translation not loaded from {}: the interface stays in Chinese", path.toStdString());
        delete translator;
        return false;
    }
    app.installTranslator(translator);
    return true;
}

QTranslator* install_qt_chinese(QCoreApplication& app) {
    auto* translator = new QTranslator(&app);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // Looks in Qt's translations folder for qtbase files named after the zh_CN locale and joined
    // by "_", such as qtbase_zh_CN.qm.
    if (!translator->load(QLocale(QLocale::Chinese, QLocale::China), "qtbase", "_", folder)) {
        LOG_WARNING("Qt's Chinese catalogue (qtbase_zh_CN.qm) not found in {}: Qt's own dialogs stay in English",
                    folder.toStdString());
        delete translator;
        return nullptr;
    }
    app.installTranslator(translator);
    return translator;
}

// Preference order: three named monospaced families, then any family whose name says monospaced
// CJK or that is a fixed-pitch CJK family, then any CJK family; empty means none.
QString cjk_fallback_family() {
    const QStringList families = QFontDatabase::families();
    for (const char* preferred : {"Noto Sans Mono CJK SC", "Sarasa Mono SC", "WenQuanYi Zen Hei Mono"})
        if (families.contains(preferred)) return preferred;
    for (const QString& family : families)
        if (family.contains("Mono CJK") || (family.contains("CJK") && QFontDatabase::isFixedPitch(family)))
            return family;
    for (const QString& family : families)
        if (family.contains("CJK")) return family;
    return {};
}

QString load_application_font(const QString& resource_dir) {
    const QString path = QDir(resource_dir).filePath(APP_FONT_FILE);
    QString family;
    // A missing file takes the same -1 that addApplicationFont returns on failure, so both reach
    // the fallback below.
    const int id = QFile::exists(path) ? QFontDatabase::addApplicationFont(path) : -1;
    if (id >= 0) {
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        std::vector<std::string> names;
        for (const QString& f : families) names.push_back(f.toStdString());
        LOG_INFO("Loaded custom fonts: {}", names);
        // A file may register several families, and only the first is used; a file that registers
        // none also falls back.
        if (!families.isEmpty()) family = families.first();
    }
    if (family.isEmpty()) {
        family = cjk_fallback_family();
        if (family.isEmpty()) {
            LOG_WARNING("Font file {} not available and no CJK font found: Chinese texts may not render",
                        path.toStdString());
            family = QApplication::font().family();
        } else {
            LOG_WARNING("Font file {} not available; using the system font {}", path.toStdString(),
                        family.toStdString());
        }
    }
    // Window code and style sheets name the program's family; let that name reach whatever we use.
    if (family != APP_FONT_FAMILY) QFont::insertSubstitution(APP_FONT_FAMILY, family);
    // The chosen family replaces the application font and is also handed to set_global_font.
    QFont font = QApplication::font();
    font.setFamily(family);
    QApplication::setFont(font);
    set_global_font(font);
    return family;
}
