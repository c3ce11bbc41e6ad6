#include "vesk_custom/custom_title_bar.h"

#include "vesk_custom/theme_notifier.h"

CustomTitleBar::CustomTitleBar(QWidget* parent, const QString& name) : FramelessTitleBar(parent) {
    // The label floats over the bar rather than sitting in its layout: its 10 px margin makes it
    // taller than the bar, and a layout would squeeze the text.
    label = new QLabel(name, this);
    label->setObjectName("titleLabel");
    label->setStyleSheet("QLabel{font: 13px 'Sarasa Fixed SC SemiBold'; margin: 10px}");
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->adjustSize();
    label->move(0, 0);
    label->lower();

    darkStyle["normal"]["color"] = QColor(255, 255, 255);
    lightStyle["normal"]["color"] = QColor(20, 20, 20);
    // The bar is drawn on its window's background, which follows the theme: so do its glyphs, or
    // white buttons would vanish on a light window.
    set_theme(ThemeNotifier::instance().base());
    connect(&ThemeNotifier::instance(), &ThemeNotifier::theme_changed, this,
            [this](const QString&, const QString& base) { set_theme(base); });
}

void CustomTitleBar::set_name(const QString& name) {
    label->setText(name);
    label->adjustSize();
    // A longer caption may need a wider window.
    updateGeometry();
}

void CustomTitleBar::set_theme(const QString& theme) {
    const StyleMap* style = nullptr;
    if (theme == "dark") style = &darkStyle;
    else if (theme == "light") style = &lightStyle;
    if (!style) return;
    set_min_button_style(*style);
    set_max_button_style(*style);
    set_close_button_style(*style);
    set_full_btn_style(*style);
}

void CustomTitleBar::resizeEvent(QResizeEvent* event) {
    FramelessTitleBar::resizeEvent(event);
    label->adjustSize();
}

QSize CustomTitleBar::minimumSizeHint() const {
    const QSize buttons = FramelessTitleBar::minimumSizeHint();
    return {label->sizeHint().width() + buttons.width(), kHeight};
}

CustomTitleBar* install_dialog_title_bar(FramelessDialog* dialog, const QString& name) {
    auto* bar = new CustomTitleBar(dialog, name);
    bar->set_double_click_maximize_enabled(false);
    bar->set_min_button_enabled(false);
    bar->set_max_button_enabled(false);
    bar->set_full_btn_enabled(false);
    bar->set_close_button_enabled(false);
    dialog->setTitleBar(bar);
    dialog->setResizeEnabled(false);
    return bar;
}
