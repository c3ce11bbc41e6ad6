/*
 * A single notifier, made on first use, records each announced theme before telling connected
 * windows.
 */
#include "vesk_custom/theme_notifier.h"

ThemeNotifier& ThemeNotifier::instance() {
    static ThemeNotifier notifier;
    return notifier;
}

void ThemeNotifier::announce(const QString& palette, const QString& base) {
    _palette = palette;
    _base = base;
    emit theme_changed(palette, base);
}
