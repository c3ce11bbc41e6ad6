/*
 * Drives CustomMessageBox through its modal loop. The box's constructor returns only once the box
 * has been answered, so each test first arms when_box_shown, whose timer polls for the active
 * modal box and then clicks, presses keys or reads state from inside the loop. The tests cover
 * button captions for information and question boxes, the boolean result from OK, Cancel and
 * Escape, extra action buttons whose callbacks decide whether the box closes, the locked frameless
 * title bar, long messages kept on one line, and a visible one-pixel border in both base themes.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QTimer>
#include <QtTest/QTest>

#include <cstdlib>
#include <functional>

#include "vesk_custom/custom_message_box.h"
#include "vesk_gui/shell/theme.h"

namespace {

// Runs `interact` on the next message box once its modal loop is running.
void when_box_shown(std::function<void(CustomMessageBox*)> interact) {
    // The timer has no parent; it polls every 5 ms until it finds a box and then deletes itself
    // through deleteLater.
    auto* timer = new QTimer();
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, interact] {
        auto* box = qobject_cast<CustomMessageBox*>(QApplication::activeModalWidget());
        // Ticks that come before the modal box exists, or while it is not yet visible, are
        // skipped, so interact only ever sees a shown box.
        if (!box || !box->isVisible()) return;
        // The timer is stopped before interact runs, so events processed during interact cannot
        // call this handler a second time.
        timer->stop();
        timer->deleteLater();
        interact(box);
    });
    timer->start();
}

// Collects the captions in a fixed order: OK, then Cancel when the box has one, then each action
// button. The test cases list their expected captions in this same order.
QStringList captions(CustomMessageBox* box) {
    QStringList texts{box->okButton->text()};
    // An information box has no cancel button, so cancelButton is null there and has to be
    // checked.
    if (box->cancelButton) texts << box->cancelButton->text();
    for (auto* b : box->actionButtons) texts << b->text();
    return texts;
}

}  // namespace

TEST(CustomMessageBox, ButtonsAndKeysGiveTheAnswer) {
    enum class Do { Ok, Cancel, Escape };
    const struct {
        const char* what;
        bool question;
        QStringList overrides;
        Do action;
        QStringList captions;
        bool answer;
    } cases[] = {
        {"information, OK", false, {}, Do::Ok, {"确定"}, true},
        {"information, Escape", false, {}, Do::Escape, {"确定"}, false},
        {"question, yes", true, {}, Do::Ok, {"是", "否"}, true},
        {"question, no", true, {}, Do::Cancel, {"是", "否"}, false},
        {"question, Escape", true, {}, Do::Escape, {"是", "否"}, false},
        {"overridden captions", true, {"保存", "放弃"}, Do::Cancel, {"保存", "放弃"}, false},
        {"overridden OK", false, {"知道了"}, Do::Ok, {"知道了"}, true},
    };
    // when_box_shown is armed before the box is built because the constructor enters the modal
    // loop and does not return until the box is answered.
    for (const auto& c : cases) {
        QStringList seen;
        when_box_shown([&](CustomMessageBox* box) {
            seen = captions(box);
            if (c.action == Do::Ok) QTest::mouseClick(box->okButton, Qt::LeftButton);
            else if (c.action == Do::Cancel) QTest::mouseClick(box->cancelButton, Qt::LeftButton);
            else QTest::keyClick(box, Qt::Key_Escape);
        });
        // Overrides replace the captions in order: one override on an information box renames OK,
        // and two on a question box rename OK and Cancel.
        CustomMessageBox box(nullptr, "标题", "内容", c.question, {}, c.overrides);
        EXPECT_EQ(seen, c.captions) << c.what;
        // Escape counts as a negative answer for both kinds of box, the same as Cancel.
        EXPECT_EQ(box.result(), c.answer) << c.what;
    }
}

TEST(CustomMessageBox, QuestionAnsweredWithEscapeIsNo) {
    when_box_shown([](CustomMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); });
    // The static question helper returns false when the box is dismissed with Escape and true when
    // OK is clicked.
    EXPECT_FALSE(CustomMessageBox::question(nullptr, "警告", "确定要打开输出?"));
    when_box_shown([](CustomMessageBox* box) { QTest::mouseClick(box->okButton, Qt::LeftButton); });
    EXPECT_TRUE(CustomMessageBox::question(nullptr, "警告", "确定要打开输出?"));
}

TEST(CustomMessageBox, ExtraActionsRunAndCloseOnlyWhenTheySaySo) {
    QStringList ran;
    QStringList seen;
    bool stayed_open = false;
    when_box_shown([&](CustomMessageBox* box) {
        seen = captions(box);
        // The first action's callback returns false, so the box is expected to stay open. The
        // second returns true and closes it.
        QTest::mouseClick(box->actionButtons[0], Qt::LeftButton);
        stayed_open = box->isVisible();
        QTest::mouseClick(box->actionButtons[1], Qt::LeftButton);
    });
    // Each action pairs a caption with a callback, and the callback's boolean return decides
    // whether clicking the button closes the box.
    CustomMessageBox box(nullptr, "导出完成", "已保存", false,
                         {{"打开文件夹", [&] { ran << "folder"; return false; }},
                          {"打开文件", [&] { ran << "file"; return true; }}});
    EXPECT_EQ(seen, (QStringList{"确定", "打开文件夹", "打开文件"}));
    EXPECT_TRUE(stayed_open);
    EXPECT_EQ(ran, (QStringList{"folder", "file"}));
    // A box closed by an action reports a true result, just as OK does.
    EXPECT_TRUE(box.result());
    EXPECT_FALSE(box.isVisible());
}

TEST(CustomMessageBox, FramelessBarIsLockedAndLongMessagesAreNotWrapped) {
    // Forty repeats give a message far wider than the box would otherwise be, so any wrapping
    // would show in the widths.
    const QString message = QString("长消息").repeated(40);
    int box_width = 0;
    int label_width = 0;
    bool buttons_enabled = true;
    bool double_click = true;
    bool frameless = false;
    when_box_shown([&](CustomMessageBox* box) {
        box_width = box->width();
        label_width = box->messageLabel->width();
        auto* bar = box->titleBar();
        buttons_enabled = bar->minBtn()->isEnabled() || bar->maxBtn()->isEnabled() ||
                          bar->fullBtn()->isEnabled() || bar->closeBtn()->isEnabled();
        double_click = bar->double_click_maximize_enabled();
        frameless = box->windowFlags().testFlag(Qt::FramelessWindowHint);
        // Accepting from inside the loop ends the modal loop, so the constructor below can return.
        box->accept();
    });
    CustomMessageBox box(nullptr, "提示", message);
    const int text_width = QFontMetrics(global_font()).horizontalAdvance(message);
    // The label is at least as wide as the whole text measured with the application font, so the
    // message was not wrapped, and the box is wider still.
    EXPECT_GE(label_width, text_width);
    EXPECT_GT(box_width, text_width);
    // All four title-bar buttons are disabled and double-click maximise is turned off, which locks
    // the box's size.
    EXPECT_FALSE(buttons_enabled);
    EXPECT_FALSE(double_click);
    EXPECT_TRUE(frameless);
}

TEST(CustomMessageBox, VisibleOnepixelBorderInBothThemesAndRoomForTheBar) {
    for (const char* base : {"dark", "light"}) {
        apply_base_theme(base);
        QImage image;
        int bar_width = 0;
        when_box_shown([&](CustomMessageBox* box) {
            image = box->grab().toImage();
            // The bar's minimum size hint is read inside the loop, while the box is laid out and
            // shown.
            bar_width = box->titleBar()->minimumSizeHint().width();
            box->accept();
        });
        // A text far narrower than the bar's caption and buttons.
        CustomMessageBox box(nullptr, "一个相当长的标题，比消息长得多", "好");
        ASSERT_FALSE(image.isNull()) << base;
        EXPECT_GE(image.width(), bar_width) << base;
        // The reference background colour is taken 4 pixels in from the left edge, clear of the
        // border.
        const QColor inside = image.pixelColor(4, image.height() / 2);
        const int w = image.width(), h = image.height();
        // Every edge, the title bar's too, is one pixel of a colour well apart from the background.
        for (const QPoint edge : {QPoint(0, h / 2), QPoint(w - 1, h / 2), QPoint(w / 2, 0), QPoint(w / 2, h - 1)}) {
            const QColor line = image.pixelColor(edge);
            // An edge pixel must differ from the background by more than 40 in lightness to count
            // as visible.
            EXPECT_GT(std::abs(line.lightness() - inside.lightness()), 40) << base << " at " << edge.x() << "," << edge.y();
        }
        // Pixel 1 already matches the inside colour, so the border is exactly one pixel wide.
        EXPECT_EQ(image.pixelColor(1, h / 2), inside) << base;
    }
    // The application style sheet is cleared so that the themes applied here do not carry over
    // into later tests.
    qApp->setStyleSheet(QString());
}
