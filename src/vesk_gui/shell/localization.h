#pragma once
// Language and font of the user interface. The interface texts are written in Chinese; the English
// catalogue (en_US.qm beside the program) is installed on non-Chinese systems or on request.

#include <QString>
#include <QStringList>

class QCoreApplication;
class QTranslator;

// The family window code names when it sets the program's own font.
inline constexpr const char* APP_FONT_FAMILY = "Sarasa Fixed SC SemiBold";
inline constexpr const char* APP_FONT_FILE = "SarasaFixedSC-SemiBold.ttf";

// True once the English translation is installed (at start-up, by install_language's result).
extern bool ENGLISH;

// English is forced by the argument "--english" or by VESK_FORCE_ENGLISH equal to "1" (only "1":
// "true" does not count). `force_env` is the variable's value, or a null text when it is unset.
bool english_forced(const QStringList& arguments, const QString& force_env);

// Whether the English catalogue should be installed for a system locale name such as "zh_CN".
bool wants_english(const QString& locale_name, bool forced);

// Logs the system language and installs en_US.qm from `resource_dir` when wanted. Returns true
// when the English translation is installed (start-up keeps it as ENGLISH); a missing or broken
// catalogue leaves the Chinese texts and returns false.
bool install_language(QCoreApplication& app, const QString& resource_dir, const QStringList& arguments);

// Installs Qt's own Chinese catalogue (qtbase_zh_CN.qm from Qt's translations folder), so that
// file dialogs and standard buttons match the Chinese interface; install_language does so for a
// Chinese interface. Returns the installed translator (owned by `app`), or null with a warning
// when the catalogue is missing.
QTranslator* install_qt_chinese(QCoreApplication& app);

// Registers the program's own font file from `resource_dir` and makes its first family the
// application font. Without the file, a CJK-capable monospace family of the system stands in, also
// under the name APP_FONT_FAMILY, so that Chinese texts render everywhere. Returns the family used.
// Also takes the message boxes' `global_font`.
QString load_application_font(const QString& resource_dir);

// A CJK-capable monospace family present on this system, or an empty text when there is none.
QString cjk_fallback_family();
