// The English interface leaves no Chinese text where a user reads it, and the Chinese interface keeps
// its own texts. Every window the application creates at start-up is opened and every text a user can
// reach is collected: titles, labels, buttons, tooltips, items, headers, placeholders, menus.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QTranslator>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "app/application_windows.h"
#include "support/event_loop.h"
#include "support/isolated_settings.h"
#include "support/loopback_http_server.h"
#include "support/sim_process.h"
#include "ui_updates.h"
#include "vesk_gui/core/device_session.h"
#include "vesk_gui/dialogs/auto_firmware_progress_dialog.h"
#include "vesk_gui/main_window/vesk_mainwindow.h"
#include "vesk_gui/updates/auto_update_orchestrator.h"
#include "vesk_gui/updates/vesk_updates.h"
#include "vesk_gui/windows/transparent_floating_window.h"
#include "vesk_gui_template/applestyledisplay.h"

namespace {

// One collected text, with where naming the object, its class and the kind of text; the failure
// messages print it.
struct UiText {
    QString where;
    QString text;
};

class TextCollector {
public:
    // collect_widget reads no window titles, so the title is taken here. The window itself is
    // passed last, after all its descendants.
    void collect(QWidget* window) {
        add(window, "window title", window->windowTitle());
        for (QWidget* w : window->findChildren<QWidget*>()) collect_widget(w);
        collect_widget(window);
    }
    const std::vector<UiText>& texts() const { return _texts; }

private:
    // Blank and whitespace-only texts are skipped, so empty tooltips and accessible names are not
    // collected.
    void add(const QObject* o, const char* what, const QString& text) {
        if (!text.trimmed().isEmpty())
            _texts.push_back({QString("%1 (%2) %3").arg(o->objectName(), o->metaObject()->className(), what), text});
    }

    // Each widget is tested against every type in turn rather than in an else chain, because one
    // widget can match several, such as a QSpinBox that is also a QAbstractSpinBox.
    void collect_widget(QWidget* w) {
        add(w, "tooltip", w->toolTip());
        add(w, "what's this", w->whatsThis());
        add(w, "accessible name", w->accessibleName());
        add(w, "accessible description", w->accessibleDescription());
        if (auto* l = qobject_cast<QLabel*>(w)) add(w, "text", l->text());
        if (auto* b = qobject_cast<QAbstractButton*>(w)) add(w, "text", b->text());
        if (auto* g = qobject_cast<QGroupBox*>(w)) add(w, "title", g->title());
        if (auto* e = qobject_cast<QLineEdit*>(w)) add(w, "placeholder", e->placeholderText());
        if (auto* e = qobject_cast<QTextEdit*>(w)) add(w, "placeholder", e->placeholderText());
        if (auto* e = qobject_cast<QPlainTextEdit*>(w)) add(w, "placeholder", e->placeholderText());
        if (auto* s = qobject_cast<QAbstractSpinBox*>(w)) add(w, "special value", s->specialValueText());
        // QAbstractSpinBox has no prefix or suffix, so both spin box types are read separately.
        if (auto* s = qobject_cast<QSpinBox*>(w)) {
            add(w, "suffix", s->suffix());
            add(w, "prefix", s->prefix());
        }
        if (auto* s = qobject_cast<QDoubleSpinBox*>(w)) {
            add(w, "suffix", s->suffix());
            add(w, "prefix", s->prefix());
        }
        if (auto* c = qobject_cast<QComboBox*>(w))
            for (int i = 0; i < c->count(); ++i) add(w, "item", c->itemText(i));
        if (auto* t = qobject_cast<QTabWidget*>(w))
            for (int i = 0; i < t->count(); ++i) {
                add(w, "tab", t->tabText(i));
                add(w, "tab tooltip", t->tabToolTip(i));
            }
        // Only horizontal header items are read; a column without one is skipped.
        if (auto* t = qobject_cast<QTableWidget*>(w)) {
            for (int c = 0; c < t->columnCount(); ++c)
                if (auto* item = t->horizontalHeaderItem(c)) add(w, "header", item->text());
        }
        if (auto* l = qobject_cast<QListWidget*>(w))
            for (int i = 0; i < l->count(); ++i) add(w, "item", l->item(i)->text());
        // Actions are labelled by the action object itself, not by the widget that holds it.
        for (QAction* a : w->actions()) {
            add(a, "action", a->text());
            add(a, "action tooltip", a->toolTip());
        }
    }

    std::vector<UiText> _texts;
};

// Collects only the top-level widgets that exist at this point, so callers build the windows
// first.
std::vector<UiText> texts_of_every_window() {
    TextCollector collector;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        // The tool windows are hidden at start-up; a user opens each of them.
        window->show();
        collector.collect(window);
    }
    return collector.texts();
}

bool has_han(const QString& text) {
    // Compiled once and reused by every call.
    static const QRegularExpression han("\\p{Han}");
    return han.match(text).hasMatch();
}

// The English catalogue installed for as long as it lives, as "--english" does at start-up.
class EnglishCatalogue {
public:
    EnglishCatalogue() {
        // A failed load is reported, and the test goes on without the catalogue.
        EXPECT_TRUE(_translator.load(QString(QUARN_BUILD_DIR) + "/en_US.qm"));
        QApplication::installTranslator(&_translator);
    }
    // Removing the translator on destruction limits English to the lifetime of this object.
    ~EnglishCatalogue() { QApplication::removeTranslator(&_translator); }

private:
    QTranslator _translator;
};

// Runs `action`, which opens a modal window, and returns that window's texts. The window is then
// declined (no, cancel), as by a user who only reads it.
std::vector<UiText> texts_of_modal_opened_by(const std::function<void()>& action) {
    struct Seen {
        TextCollector collector;
        // Set by the handler so that the wait below knows it has run.
        bool answered = false;
    };
    // Shared with the poll, which outlives this call when no window opens.
    auto seen = std::make_shared<Seen>();
    on_next_modal([seen](QWidget* modal) {
        seen->collector.collect(modal);
        seen->answered = true;
        // The texts are collected before the window is dismissed. A QDialog is rejected; any other
        // modal is closed.
        if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject(); else modal->close();
    });
    action();
    // Waits up to 5000 ms for the handler. If it never runs, the failure is reported and the texts
    // returned are empty.
    EXPECT_TRUE(wait_until([&] { return seen->answered; }, 5000)) << "no modal window opened";
    return seen->collector.texts();
}

// Ports as the USB enumeration would list them: nothing, one tester in its bootloader, and a
// tester in each mode (which asks the user to choose).
const char* const NO_TESTER = "[]";
// Each list is a JSON array of port objects, written before a click so the connect button meets
// that set of ports.
const char* const BOOTLOADER_TESTER =
    R"([{"port": "/dev/quarn-test-bl", "description": "Quarn Bootloader", "vid": 2023, "pid": 23106}])";
const char* const TESTER_IN_EACH_MODE =
    R"([{"port": "/dev/quarn-test-a", "description": "Quarn Tester", "vid": 2310, "pid": 23102},
        {"port": "/dev/quarn-test-bl", "description": "Quarn Bootloader", "vid": 2023, "pid": 23106}])";

// The boxes "Connect" opens: no tester found, the bootloader question, the choice of testers.
class ConnectBoxes : public IsolatedSettingsTest {
protected:
    // One set of windows serves all three clicks. Each port list is written before its click, so
    // each click opens a different box, and the texts of the three boxes are joined.
    std::vector<UiText> texts_of_the_connect_boxes() {
        ApplicationWindows windows;
        auto* connect = windows.main_window().findChild<QAbstractButton*>("btnConnect");
        EXPECT_NE(connect, nullptr);
        std::vector<UiText> all;
        for (const char* registry : {NO_TESTER, BOOTLOADER_TESTER, TESTER_IN_EACH_MODE}) {
            write_registry(registry);
            const auto texts = texts_of_modal_opened_by([connect] { connect->click(); });
            all.insert(all.end(), texts.begin(), texts.end());
        }
        return all;
    }
};

// Substring match: a text passes if the part appears anywhere in it, as in a message with a port
// path appended.
bool any_contains(const std::vector<UiText>& texts, const char* part) {
    return std::any_of(texts.begin(), texts.end(),
                       [&](const UiText& t) { return t.text.contains(QString::fromUtf8(part)); });
}

}  // namespace

TEST(Interface, EnglishLeavesNoChineseText) {
    // Declared before the windows, so the catalogue is installed while they build their texts and
    // removed only after they are destroyed.
    EnglishCatalogue english;
    ApplicationWindows windows;
    const auto texts = texts_of_every_window();
    // The floor of 100 texts shows the windows were collected, so an empty list cannot pass the
    // Han checks.
    EXPECT_GT(texts.size(), 100u);
    for (const auto& t : texts)
        EXPECT_FALSE(has_han(t.text)) << t.where.toStdString() << ": " << t.text.toStdString();
}

TEST(Interface, ChineseKeepsItsOwnTexts) {
    ApplicationWindows windows;
    const auto texts = texts_of_every_window();
    std::set<QString> seen;
    // A set of whole texts: each expected caption must equal some collected text exactly.
    for (const auto& t : texts) seen.insert(t.text);
    for (const char* expected : {"录制", "导出", "清空", "暂停", "实时采样率"})
        EXPECT_TRUE(seen.count(QString::fromUtf8(expected))) << expected;
}

TEST(Interface, EveryControlHasAnAccessibleName) {
    ApplicationWindows windows;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        window->show();
        for (QWidget* w : window->findChildren<QWidget*>()) {
            // Parts of Qt's own composite widgets (a spin box's editor, a combo box's list) are named
            // through their owner.
            const bool qt_internal = w->objectName().startsWith("qt_") ||
                                     qobject_cast<QAbstractSpinBox*>(w->parentWidget()) ||
                                     qobject_cast<QComboBox*>(w->parentWidget()) ||
                                     QByteArray(w->metaObject()->className()) == "QComboBoxListView";
            // Only visible controls that can be reached with Tab are checked.
            if (qt_internal || !w->isVisibleTo(window) || !(w->focusPolicy() & Qt::TabFocus)) continue;
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(w);
            // The test ends at the first such control without an accessible interface.
            ASSERT_NE(accessible, nullptr) << w->objectName().toStdString();
            EXPECT_FALSE(accessible->text(QAccessible::Name).trimmed().isEmpty())
                << window->objectName().toStdString() << "/" << w->objectName().toStdString() << " ("
                << w->metaObject()->className() << ")";
        }
    }
}

TEST(Interface, ValueDisplaysTellTheirCaptionAndValue) {
    ApplicationWindows windows;
    auto* voltage = windows.main_window().findChild<AppleStyleDisplay*>("lcdVoltage");
    ASSERT_NE(voltage, nullptr);
    // With precision 3, the value 4.965 is read as "4.965 V", with the unit after a space; the
    // name is the display's caption.
    voltage->setPrecision(3);
    voltage->setValue(4.965);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(voltage);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name), QString::fromUtf8("电压"));
    EXPECT_EQ(accessible->text(QAccessible::Value), "4.965 V");
}

TEST_F(ConnectBoxes, EnglishLeavesNoChineseText) {
    EnglishCatalogue english;
    const auto texts = texts_of_the_connect_boxes();
    // Each of the three boxes must be found by an English phrase before the Han checks prove
    // anything.
    EXPECT_TRUE(any_contains(texts, "Cannot find Quarn"));
    EXPECT_TRUE(any_contains(texts, "bootloader mode"));
    EXPECT_TRUE(any_contains(texts, "(normal mode)"));
    for (const auto& t : texts)
        EXPECT_FALSE(has_han(t.text)) << t.where.toStdString() << ": " << t.text.toStdString();
}

TEST_F(ConnectBoxes, ChineseKeepsItsOwnTexts) {
    const auto texts = texts_of_the_connect_boxes();
    // These are exact Chinese texts, including the port path that the bootloader box reports.
    for (const char* expected : {"Cannot find Quarn\n请检查连接是否正确", "检测到设备处于Bootloader模式：/dev/quarn-test-bl",
                                 "Quarn Tester (正常模式)", "Quarn Bootloader (Bootloader模式)"})
        EXPECT_TRUE(any_contains(texts, expected)) << expected;
}

// The flasher's own texts reach the update dialog: the download of the image fails (the server has
// none) after the downloader's retries, and every step of it is shown in English.
TEST(UpdateDialog, EnglishShowsTheFlashersTextsInEnglish) {
    EnglishCatalogue english;
    SimProcess sim;
    LoopbackHttpServer server;
    // Updates go to the loopback server, which serves no image, so the download ends in an HTTP
    // 404.
    setenv("VESK_UPDATE_SERVER", server.base_url().c_str(), 1);
    {
        // The inner block destroys the windows before the variable is removed.
        ApplicationWindows windows;
        // Connects straight to the simulator's port.
        windows.main_window().session()->connect_normal(sim.port());
        VeskUpdates& centre = windows.update_centre();
        QTest::mouseClick(centre.ui->btnFWupdatekKey, Qt::LeftButton);
        AutoFirmwareProgressDialog* dialog = centre.orchestrator->auto_firmware_progress;
        ASSERT_TRUE(dialog);
        QTest::mouseClick(dialog->start_button, Qt::LeftButton);
        // Waits up to 60000 ms, which leaves room for the downloader's retries.
        ASSERT_TRUE(wait_until([&] { return !dialog->is_updating; }, 60000));

        const QString log = dialog->log_text->toPlainText();
        EXPECT_TRUE(log.contains("[1/5] Download firmware")) << log.toStdString();
        EXPECT_TRUE(log.contains("HTTP error: 404")) << log.toStdString();
        EXPECT_FALSE(has_han(log)) << log.toStdString();
        // The dialog's own widgets are checked as well as its log.
        TextCollector collector;
        collector.collect(dialog);
        for (const auto& t : collector.texts())
            EXPECT_FALSE(has_han(t.text)) << t.where.toStdString() << ": " << t.text.toStdString();
    }
    // Removed so the server address does not reach later tests.
    unsetenv("VESK_UPDATE_SERVER");
}

TEST(Interface, FloatingReadoutTellsCaptionAndValue) {
    ApplicationWindows windows;
    TransparentFloatingWindow& floating = windows.floating_window();
    // The values 4.965, 1.25 and 6.206 are shown as 04.965 V, 01.250 A and 06.206 W: two integer
    // digits with a leading zero, and three decimals.
    floating.update_values(4.965, 1.25, 6.206);
    const struct {
        QLabel* label;
        const char* caption;
        const char* value;
    } readings[] = {{floating.voltage_label, "电压", "04.965 V"},
                    {floating.current_label, "电流", "01.250 A"},
                    {floating.power_label, "功率", "06.206 W"}};
    for (const auto& reading : readings) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(reading.label);
        ASSERT_NE(accessible, nullptr) << reading.caption;
        // The caption is the accessible name, and the value with its unit is the description.
        EXPECT_EQ(accessible->text(QAccessible::Name), QString::fromUtf8(reading.caption));
        EXPECT_EQ(accessible->text(QAccessible::Description), reading.value);
    }
}
