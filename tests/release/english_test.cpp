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

#include <set>

#include "vesk_gui/main_window/vesk_mainwindow.h"
#include "vesk_gui/shell/application_windows.h"
#include "vesk_gui_template/applestyledisplay.h"

namespace {

struct UiText {
    QString where;
    QString text;
};

class TextCollector {
public:
    void collect(QWidget* window) {
        add(window, "window title", window->windowTitle());
        for (QWidget* w : window->findChildren<QWidget*>()) collect_widget(w);
        collect_widget(window);
    }
    const std::vector<UiText>& texts() const { return _texts; }

private:
    void add(const QObject* o, const char* what, const QString& text) {
        if (!text.trimmed().isEmpty())
            _texts.push_back({QString("%1 (%2) %3").arg(o->objectName(), o->metaObject()->className(), what), text});
    }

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
        if (auto* t = qobject_cast<QTableWidget*>(w)) {
            for (int c = 0; c < t->columnCount(); ++c)
                if (auto* item = t->horizontalHeaderItem(c)) add(w, "header", item->text());
        }
        if (auto* l = qobject_cast<QListWidget*>(w))
            for (int i = 0; i < l->count(); ++i) add(w, "item", l->item(i)->text());
        for (QAction* a : w->actions()) {
            add(a, "action", a->text());
            add(a, "action tooltip", a->toolTip());
        }
    }

    std::vector<UiText> _texts;
};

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
    static const QRegularExpression han("\\p{Han}");
    return han.match(text).hasMatch();
}

}  // namespace

TEST(Interface, EnglishLeavesNoChineseText) {
    QTranslator english;
    ASSERT_TRUE(english.load(QString(QUARN_BUILD_DIR) + "/en_US.qm"));
    QApplication::installTranslator(&english);
    {
        ApplicationWindows windows;
        const auto texts = texts_of_every_window();
        EXPECT_GT(texts.size(), 100u);
        for (const auto& t : texts)
            EXPECT_FALSE(has_han(t.text)) << t.where.toStdString() << ": " << t.text.toStdString();
    }
    QApplication::removeTranslator(&english);
}

TEST(Interface, ChineseKeepsItsOwnTexts) {
    ApplicationWindows windows;
    const auto texts = texts_of_every_window();
    std::set<QString> seen;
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
            if (qt_internal || !w->isVisibleTo(window) || !(w->focusPolicy() & Qt::TabFocus)) continue;
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(w);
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
    voltage->setPrecision(3);
    voltage->setValue(4.965);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(voltage);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name), QString::fromUtf8("电压"));
    EXPECT_EQ(accessible->text(QAccessible::Value), "4.965 V");
}
