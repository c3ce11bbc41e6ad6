/*
 * Disables the inputs of the debug and configuration pages, giving each a reason that is also the
 * tab's tooltip. The waveform tab itself is disabled, and only its tooltip explains why.
 */
#include "vesk_gui/main_window/unavailable_pages.h"

#include <QCoreApplication>
#include <QTabWidget>

#include "vesk_gui/shell/unavailable_controls.h"

namespace {

// Gives tr() a translation context for these free functions, which have no QObject to translate
// through.
struct PageText {
    Q_DECLARE_TR_FUNCTIONS(UnavailablePages)
};

void explain_tab(QTabWidget* tabs, QWidget* page, const QString& reason) {
    const int index = tabs->indexOf(page);
    tabs->setTabToolTip(index, reason);
}

}  // namespace

void mark_unavailable_pages(QTabWidget* tabs, QWidget* debug_page, QWidget* config_page, QWidget* wave_page) {
    const QString debug = PageText::tr("测试仪的命令集中没有协议调试命令, 本程序无法执行此页的操作");
    mark_inputs_unavailable(debug_page, debug);
    explain_tab(tabs, debug_page, debug);

    const QString config = PageText::tr("测试仪的命令集中没有负载选择和充电控制命令; 电池模拟请使用“电池”页");
    mark_inputs_unavailable(config_page, config);
    explain_tab(tabs, config_page, config);

    // The whole tab is disabled, so the page cannot be opened; the window's wheel handling skips
    // disabled tabs too.
    tabs->setTabEnabled(tabs->indexOf(wave_page), false);
    explain_tab(tabs, wave_page, PageText::tr("测试仪没有波形发生功能"));
}
