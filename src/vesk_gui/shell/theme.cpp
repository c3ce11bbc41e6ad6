/*
 * Builds the application's look from two fixed colour sets, dark and light. One style sheet
 * template is filled with either set, and that sheet, a matching palette and the Fusion style are
 * all set on the application. set_theme takes a palette name, stores it in the settings, resolves
 * it to a base look (custom palettes name theirs in setting.color_palette), applies that look and
 * then announces the change. apply_form_theme adds what the main window's form needs on top.
 * prepare_high_dpi belongs before the application object exists.
 */
#include "vesk_gui/shell/theme.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMap>
#include <QPalette>
#include <QStyleFactory>
#include <QWidget>

#include <qcustomplot.h>

#include "logging/log.h"
#include "vesk_custom/theme_notifier.h"
#include "vesk_gui/core/setting.h"
#include "vesk_gui/shell/plot_options.h"
#include "vesk_gui/shell/window_helpers.h"

namespace {

// Each field holds a colour as "#rrggbb" text. kDark and kLight fill the fields by position, so a
// field added or moved here must be added or moved at the same place in both.
struct ThemeColors {
    const char* window;     // window and panel background
    const char* surface;    // raised surfaces: buttons, tabs, headers
    const char* input;      // editable fields, lists, tables
    const char* border;
    const char* text;
    const char* muted;      // disabled text
    const char* accent;
    const char* hover;
    const char* pressed;
    const char* selection;  // selected rows and text
    const char* selected_text;
    const char* alternate;  // alternate table rows
    const char* groove;     // slider groove, progress trough, scroll bar track
    const char* handle;     // scroll bar handle
};

// Listed in field order, seven to a line: window to accent, then hover to handle.
constexpr ThemeColors kDark{
    "#202124", "#2d2e31", "#292a2d", "#4a4c50", "#e4e7eb", "#7f8389", "#5b9cf6",
    "#3a3c40", "#46484d", "#2f5597", "#ffffff", "#26272a", "#3c3e42", "#5a5d62",
};

// Same field order as kDark.
constexpr ThemeColors kLight{
    "#f5f6f7", "#ffffff", "#ffffff", "#c4c7cc", "#202124", "#9aa0a6", "#1a73e8",
    "#e8eaed", "#dadce0", "#c6dafc", "#202124", "#f1f3f4", "#dadce0", "#bdc1c6",
};

// One sheet for both looks; @name marks a colour of ThemeColors. Fonts are left to the widgets, so
// the forms' own families and sizes hold.
constexpr const char* kTemplate = R"(
QWidget { background-color: @window; color: @text; selection-background-color: @selection; selection-color: @selected_text; }
QWidget:disabled { color: @muted; }
QMainWindow, QDialog { background-color: @window; }
QFrame[frameShape="1"], QFrame[frameShape="6"] { border: 1px solid @border; border-radius: 6px; }
QFrame[frameShape="4"], QFrame[frameShape="5"] { color: @border; }
QLabel { background: transparent; }
QGroupBox { border: 1px solid @border; border-radius: 6px; margin-top: 12px; padding: 6px 4px 4px 4px; }
QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; left: 10px; padding: 0 4px; background-color: @window; }

QPushButton, QToolButton { background-color: @surface; border: 1px solid @border; border-radius: 5px; padding: 4px 10px; }
QPushButton:hover, QToolButton:hover { background-color: @hover; border-color: @accent; }
QPushButton:pressed, QToolButton:pressed, QPushButton:checked, QToolButton:checked { background-color: @pressed; }
QPushButton:default { border-color: @accent; }
QPushButton:disabled, QToolButton:disabled { color: @muted; background-color: @window; border-color: @groove; }

QLineEdit, QSpinBox, QDoubleSpinBox, QComboBox, QDateTimeEdit { background-color: @input; border: 1px solid @border; border-radius: 4px; padding: 2px 4px; min-height: 20px; }
QLineEdit:focus, QSpinBox:focus, QDoubleSpinBox:focus, QComboBox:focus { border-color: @accent; }
QLineEdit:disabled, QSpinBox:disabled, QDoubleSpinBox:disabled, QComboBox:disabled { color: @muted; background-color: @window; }
QComboBox { padding: 2px 4px; padding-right: 16px; }
QComboBox::drop-down { subcontrol-origin: padding; subcontrol-position: center right; width: 14px; border: none; }
QComboBox::down-arrow { image: url(:/theme/arrow-down-@base.png); width: 8px; height: 5px; }
QComboBox::down-arrow:disabled { image: url(:/theme/arrow-down-muted-@base.png); }
QComboBox QAbstractItemView { background-color: @input; border: 1px solid @border; selection-background-color: @selection; selection-color: @selected_text; outline: 0; }
QSpinBox, QDoubleSpinBox { padding-right: 16px; }
QSpinBox::up-button, QDoubleSpinBox::up-button { subcontrol-origin: border; subcontrol-position: top right; width: 16px; border-left: 1px solid @border; border-top-right-radius: 4px; }
QSpinBox::down-button, QDoubleSpinBox::down-button { subcontrol-origin: border; subcontrol-position: bottom right; width: 16px; border-left: 1px solid @border; border-bottom-right-radius: 4px; }
QSpinBox::up-button:hover, QDoubleSpinBox::up-button:hover, QSpinBox::down-button:hover, QDoubleSpinBox::down-button:hover { background-color: @hover; }
QSpinBox::up-arrow, QDoubleSpinBox::up-arrow { image: url(:/theme/arrow-up-@base.png); width: 8px; height: 5px; }
QSpinBox::down-arrow, QDoubleSpinBox::down-arrow { image: url(:/theme/arrow-down-@base.png); width: 8px; height: 5px; }
QSpinBox::up-arrow:disabled, QDoubleSpinBox::up-arrow:disabled { image: url(:/theme/arrow-up-muted-@base.png); }
QSpinBox::down-arrow:disabled, QDoubleSpinBox::down-arrow:disabled { image: url(:/theme/arrow-down-muted-@base.png); }

QTabWidget::pane { border: 1px solid @border; border-radius: 6px; top: -1px; background-color: @window; }
QTabWidget::tab-bar { alignment: center; }
QTabBar { qproperty-drawBase: 0; background: transparent; }
QTabBar::tab { background-color: @surface; border: 1px solid @border; border-bottom: none; border-top-left-radius: 6px; border-top-right-radius: 6px; padding: 4px 10px; margin-right: 2px; }
QTabBar::tab:selected { background-color: @input; color: @accent; border-color: @accent; }
QTabBar::tab:hover:!selected { background-color: @hover; }

QScrollArea, QScrollArea > QWidget > QWidget { background-color: transparent; }
QScrollBar:vertical { background: @window; width: 10px; margin: 0; }
QScrollBar:horizontal { background: @window; height: 10px; margin: 0; }
QScrollBar::handle:vertical { background: @handle; border-radius: 4px; min-height: 24px; margin: 1px; }
QScrollBar::handle:horizontal { background: @handle; border-radius: 4px; min-width: 24px; margin: 1px; }
QScrollBar::handle:hover { background: @accent; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }
QScrollBar::add-page, QScrollBar::sub-page { background: none; }

QCheckBox, QRadioButton { background: transparent; spacing: 6px; }
QCheckBox::indicator, QRadioButton::indicator { width: 14px; height: 14px; border: 1px solid @border; background-color: @input; }
QCheckBox::indicator { border-radius: 3px; }
QRadioButton::indicator { border-radius: 8px; }
QCheckBox::indicator:hover, QRadioButton::indicator:hover { border-color: @accent; }
QCheckBox::indicator:checked { background-color: qradialgradient(cx:0.5, cy:0.5, radius:0.7, fx:0.5, fy:0.5, stop:0 @accent, stop:0.6 @accent, stop:0.65 @input, stop:1 @input); border-color: @accent; }
QCheckBox::indicator:indeterminate { background-color: @pressed; }
QRadioButton::indicator:checked { background-color: qradialgradient(cx:0.5, cy:0.5, radius:0.5, fx:0.5, fy:0.5, stop:0 @accent, stop:0.5 @accent, stop:0.6 @input, stop:1 @input); border-color: @accent; }
QCheckBox::indicator:disabled, QRadioButton::indicator:disabled { border-color: @groove; background-color: @window; }

QSlider { background: transparent; }
QSlider::groove:horizontal { height: 4px; background: @groove; border-radius: 2px; }
QSlider::groove:vertical { width: 4px; background: @groove; border-radius: 2px; }
QSlider::handle:horizontal { width: 14px; margin: -6px 0; border-radius: 7px; background: @accent; border: 1px solid @border; }
QSlider::handle:vertical { height: 14px; margin: 0 -6px; border-radius: 7px; background: @accent; border: 1px solid @border; }

QProgressBar { background-color: @groove; border: 1px solid @border; border-radius: 4px; text-align: center; min-height: 16px; }
QProgressBar::chunk { background-color: @accent; border-radius: 3px; }

QTextEdit, QPlainTextEdit, QTextBrowser { background-color: @input; border: 1px solid @border; border-radius: 4px; }
QListView, QTreeView, QTableView, QListWidget, QTableWidget { background-color: @input; alternate-background-color: @alternate; border: 1px solid @border; gridline-color: @border; outline: 0; }
QListView::item:hover, QTreeView::item:hover { background-color: @hover; }
QListView::item:selected, QTreeView::item:selected, QTableView::item:selected { background-color: @selection; color: @selected_text; }
QHeaderView { background-color: @surface; }
QHeaderView::section { background-color: @surface; border: none; border-right: 1px solid @border; border-bottom: 1px solid @border; padding: 4px 6px; }
QTableCornerButton::section { background-color: @surface; border: none; }

QMenuBar { background-color: @window; }
QMenuBar::item:selected { background-color: @hover; }
QMenu { background-color: @surface; border: 1px solid @border; padding: 4px 0; }
QMenu::item { padding: 4px 24px; background: transparent; }
QMenu::item:selected { background-color: @selection; color: @selected_text; }
QMenu::separator { height: 1px; background: @border; margin: 4px 8px; }

QToolTip { padding: 4px; }
)";

// Every "@name" of the template becomes its colour, and "@base" becomes the look's name, so image
// references such as arrow-down-@base.png point at the dark or the light variant. A name missing
// from this map stays in the sheet as written.
QString fill(const ThemeColors& c, const QString& base) {
    const QMap<QString, QString> names{
        {"base", base},
        {"window", c.window},       {"surface", c.surface}, {"input", c.input},
        {"border", c.border},       {"text", c.text},       {"muted", c.muted},
        {"accent", c.accent},       {"hover", c.hover},     {"pressed", c.pressed},
        {"selection", c.selection}, {"selected_text", c.selected_text},
        {"alternate", c.alternate}, {"groove", c.groove},   {"handle", c.handle},
    };
    QString sheet = QString::fromUtf8(kTemplate);
    // Longest names first, so "@selection" is not eaten by a shorter name's replacement.
    QStringList keys = names.keys();
    std::sort(keys.begin(), keys.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    // QString::replace changes every occurrence, so one pass per name is enough.
    for (const QString& key : keys) sheet.replace("@" + key, names[key]);
    return sheet;
}

// The palette carries the same colours for code that reads the palette rather than the sheet;
// apply_theme_axes, for one, takes its text colour from WindowText. Disabled window, plain and
// button text all turn muted.
QPalette palette_for(const ThemeColors& c) {
    QPalette p;
    p.setColor(QPalette::Window, QColor(c.window));
    p.setColor(QPalette::WindowText, QColor(c.text));
    p.setColor(QPalette::Base, QColor(c.input));
    p.setColor(QPalette::AlternateBase, QColor(c.alternate));
    p.setColor(QPalette::Text, QColor(c.text));
    p.setColor(QPalette::Button, QColor(c.surface));
    p.setColor(QPalette::ButtonText, QColor(c.text));
    p.setColor(QPalette::Highlight, QColor(c.selection));
    p.setColor(QPalette::HighlightedText, QColor(c.selected_text));
    p.setColor(QPalette::ToolTipBase, QColor(c.surface));
    p.setColor(QPalette::ToolTipText, QColor(c.text));
    p.setColor(QPalette::PlaceholderText, QColor(c.muted));
    p.setColor(QPalette::Link, QColor(c.accent));
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, QColor(c.muted));
    return p;
}

}  // namespace

// Appended after the filled template, so these QToolTip rules come later in the sheet than the
// template's padding rule. Any base other than "light" gets the dark variant. The slider page
// colours use Qt's eight-digit form with alpha first, so both sides of a groove are tinted
// see-through.
QString theme_extra_style(const QString& base) {
    if (base == "light")
        return "QToolTip {   color: rgb(32, 33, 36);   background-color: white;   border: 1px solid rgb(218, 220, 224);"
               "   border-radius: 4px;}QSlider::add-page:horizontal {   background: #36880000;}"
               "QSlider::sub-page:horizontal {   background: #36000088;}";
    return "QToolTip {   color: rgb(228, 231, 235);   background-color: rgb(32, 33, 36);   border: 1px solid rgb(63, 64, 66);"
           "   border-radius: 4px;}QSlider::add-page:horizontal {   background: #36ff8888;}"
           "QSlider::sub-page:horizontal {   background: #368888ff;}";
}

// Anything but "light" gives the dark colours and "dark" as @base, so the sheet never names images
// for any other base.
QString theme_style_sheet(const QString& base) {
    const bool light = base == "light";
    return fill(light ? kLight : kDark, light ? "light" : "dark") + theme_extra_style(base);
}

// The built-in names resolve to themselves. A custom name resolves only through an object entry in
// setting.color_palette whose based_on_dark_or_light is the string "dark" or "light"; for example,
// an entry holding "light" there gives "light". A missing name, a non-object entry, a missing or
// non-string key or any other value logs a warning and falls back to "dark".
QString base_theme_of(const QString& palette) {
    if (palette == "dark" || palette == "light") return palette;
    const std::string name = palette.toStdString();
    const auto& palettes = setting.color_palette;
    if (palettes.is_object() && palettes.contains(name) && palettes[name].is_object()) {
        const auto& entry = palettes[name];
        auto it = entry.find("based_on_dark_or_light");
        if (it != entry.end() && it->is_string()) {
            const std::string base = it->get<std::string>();
            if (base == "dark" || base == "light") return QString::fromStdString(base);
        }
    }
    LOG_WARNING("Theme \"{}\" has no usable based_on_dark_or_light entry; using the dark look", name);
    return "dark";
}

// The order is style, then palette, then sheet: Qt resets the application palette when the style
// changes, so the palette must follow the style. If the Fusion style cannot be created, the
// current style stays.
void apply_base_theme(const QString& base) {
    // The arrow images live in this static library; a resource nobody references would be dropped.
    Q_INIT_RESOURCE(theme);
    const ThemeColors& colors = base == "light" ? kLight : kDark;
    if (auto* style = QStyleFactory::create("Fusion")) QApplication::setStyle(style);
    QApplication::setPalette(palette_for(colors));
    qApp->setStyleSheet(theme_style_sheet(base));
}

// The name is stored as given, even when it resolves only by falling back to dark; the base
// returned is the look actually applied. The announcement goes out after the palette and sheet are
// set, so whatever reacts to it sees the new look.
QString set_theme(const QString& palette) {
    setting.theme = palette.toStdString();
    const QString base = base_theme_of(palette);
    apply_base_theme(base);
    ThemeNotifier::instance().announce(palette, base);
    return base;
}

void apply_form_theme(QWidget* main_window) {
    if (!main_window) return;
    // Looked up by object name; a form without this child skips the step. The plot lets the window
    // background through, with WA_TranslucentBackground switched off on it.
    if (auto* plot = main_window->findChild<QCustomPlot*>("widgetGraph1")) {
        make_plot_transparent(plot);
        plot->setAttribute(Qt::WA_TranslucentBackground, false);
    }
    // Each pair is a display's object name in the form and its colour key in the settings.
    static const std::pair<const char*, const char*> displays[] = {
        {"lcdVoltage", "lcd_voltage"}, {"lcdCurrent", "lcd_current"},     {"lcdPower", "lcd_power"},
        {"lcdEnerge", "lcd_energy"},   {"lcdAvgPower", "lcd_avg_power"}, {"lcdResistence", "lcd_resistance"},
    };
    // Each display that is found takes its colour through set_color; a name absent from the form
    // is skipped.
    for (const auto& [name, key] : displays)
        if (auto* display = main_window->findChild<QWidget*>(name)) set_color(display, setting.get_color(key));
}

// Qt takes the rounding policy only before the QGuiApplication object is created, so this must be
// called before that.
void prepare_high_dpi() {
    // Fractional scale factors as the desktop reports them, so 125 % and 150 % screens get crisp,
    // correctly sized windows.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
}
