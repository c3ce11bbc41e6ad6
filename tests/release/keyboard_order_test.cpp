// Keyboard users reach every control of every window with Tab, each once, in reading order: along a
// line, then down, and on to a column further right, never back up into the column just left.
#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/application_windows.h"
#include "support/event_loop.h"
#include "vesk_gui/dialogs/advanced_firmware_dialog.h"
#include "vesk_gui/dialogs/auto_firmware_progress_dialog.h"
#include "vesk_gui/dialogs/device_selection_dialog.h"
#include "vesk_gui/dialogs/serial_devices_debug_dialog.h"
#include "vesk_gui/main_window/vesk_mainwindow.h"

namespace {

// Qt's composite widgets take focus in a part of their own (a spin box's editor, a tab widget's
// bar); the user meets the whole.
QWidget* control_of(QWidget* w) {
    QWidget* parent = w->parentWidget();
    if (parent && (qobject_cast<QAbstractSpinBox*>(parent) || qobject_cast<QComboBox*>(parent))) return parent;
    if (parent && qobject_cast<QTabBar*>(w) && qobject_cast<QTabWidget*>(parent)) return parent;
    return w;
}

std::string name_of(const QWidget* w) {
    const QString name = w->objectName().isEmpty() ? w->accessibleName() : w->objectName();
    return std::string(w->metaObject()->className()) + " \"" + name.toStdString() + "\"";
}

// The controls Tab should reach: enabled, shown, taking focus by Tab.
std::vector<QWidget*> tab_controls(QWidget* window) {
    std::vector<QWidget*> controls;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(window) || !w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus)) continue;
        QWidget* control = control_of(w);
        if (std::find(controls.begin(), controls.end(), control) == controls.end()) controls.push_back(control);
    }
    return controls;
}

struct Stop {
    QWidget* control;
    QRect place;  // of the part that has the focus, in window coordinates
};

// Shows and activates `window`, then presses Tab until the focus is back where it started.
std::vector<Stop> tab_round(QWidget* window) {
    window->show();
    QApplication::setActiveWindow(window);
    EXPECT_TRUE(wait_until([&] { return QApplication::focusWidget() && window->isActiveWindow(); }, 2000))
        << "no focus in " << name_of(window);
    std::vector<Stop> round;
    QWidget* first = QApplication::focusWidget();
    if (!first) return round;
    for (int presses = 0; presses < 200; ++presses) {
        QWidget* focused = QApplication::focusWidget();
        if (!focused || (presses > 0 && focused == first)) break;
        round.push_back({control_of(focused), QRect(focused->mapTo(window, QPoint(0, 0)), focused->size())});
        QTest::keyClick(focused, Qt::Key_Tab);
    }
    return round;
}

// Going from `a` to `b` reads backwards when `b` lies wholly above `a` without being in a column
// further right, or on the same line further left.
bool reads_backwards(const QRect& a, const QRect& b) {
    const bool above = b.bottom() < a.top();
    const bool same_line = b.top() <= a.bottom() && a.top() <= b.bottom();
    return (above && b.left() <= a.right()) || (same_line && b.right() < a.left());
}

void expect_sensible_tab_order(QWidget* window) {
    const std::vector<Stop> round = tab_round(window);
    const std::vector<QWidget*> controls = tab_controls(window);
    for (QWidget* control : controls) {
        const auto visits = std::count_if(round.begin(), round.end(), [&](const Stop& s) { return s.control == control; });
        EXPECT_EQ(visits, 1) << name_of(window) << ": " << name_of(control);
    }
    for (const Stop& stop : round)
        EXPECT_NE(std::find(controls.begin(), controls.end(), stop.control), controls.end())
            << name_of(window) << ": Tab stops at " << name_of(stop.control);
    // The round begins wherever the window put the focus, so it reads backwards once: where it
    // goes from the last control back to the first.
    std::vector<std::string> backwards;
    for (std::size_t i = 0; i < round.size(); ++i) {
        const Stop& from = round[i];
        const Stop& to = round[(i + 1) % round.size()];
        if (reads_backwards(from.place, to.place)) backwards.push_back(name_of(from.control) + " -> " + name_of(to.control));
    }
    EXPECT_LE(backwards.size(), 1u) << name_of(window) << ": " << ::testing::PrintToString(backwards);
}

}  // namespace

TEST(KeyboardOrder, EveryWindowOfTheApplication) {
    ApplicationWindows windows;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->parentWidget() || tab_controls(window).empty()) continue;
        SCOPED_TRACE(name_of(window));
        expect_sensible_tab_order(window);
        // Every page of a tab widget, as a user who switches to it meets it.
        for (QTabWidget* tabs : window->findChildren<QTabWidget*>())
            for (int page = 1; page < tabs->count(); ++page) {
                tabs->setCurrentIndex(page);
                SCOPED_TRACE(tabs->tabText(page).toStdString());
                expect_sensible_tab_order(window);
            }
        window->hide();
    }
}

TEST(KeyboardOrder, FirmwareAndDeviceDialogs) {
    ApplicationWindows windows;
    QWidget* parent = &windows.main_window();
    AutoFirmwareProgressDialog progress(parent);
    AdvancedFirmwareDialog advanced(parent, AdvancedFirmwareDialog::Host{[] { return DeviceHandle(); }, {}, {}, {}, {}});
    DeviceSelectionDialog choice(parent, {{"/dev/ttyACM0", "Quarn (正常模式)"}, {"/dev/ttyACM1", "Quarn (Bootloader模式)"}});
    SerialDevicesDebugDialog ports(parent);
    for (QWidget* dialog : std::initializer_list<QWidget*>{&progress, &advanced, &choice, &ports}) {
        SCOPED_TRACE(name_of(dialog));
        expect_sensible_tab_order(dialog);
        dialog->hide();
    }
}
