#pragma once
// Layout checks of a shown window: its value cards and buttons do not cover each other, no button
// is squeezed below its minimum or its text, and every button can be brought into the window
// (scrolled into view where it sits in a scroll area).

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QScrollArea>

#include <utility>
#include <vector>

#include "vesk_gui_template/applestyledisplay.h"

namespace window_layout {

// The part of `w` its parents let show (a scroll area's viewport clips what scrolled away), in
// window coordinates.
inline QRect shown_part(const QWidget* w, const QWidget& window) {
    QRect rect(w->mapTo(&window, QPoint(0, 0)), w->size());
    for (const QWidget* up = w->parentWidget(); up && up != &window; up = up->parentWidget())
        rect &= QRect(up->mapTo(&window, QPoint(0, 0)), up->size());
    return rect;
}

// The visible widgets of `window` (none inside `skip`), with the rectangles they show in window
// coordinates.
template <typename Widget>
std::vector<std::pair<QString, QRect>> on_screen(QWidget& window, const QWidget* skip) {
    std::vector<std::pair<QString, QRect>> rects;
    for (Widget* w : window.findChildren<Widget*>())
        if (w->isVisibleTo(&window) && w->window() == &window && !skip->isAncestorOf(w))
            rects.emplace_back(w->objectName(), shown_part(w, window));
    return rects;
}

inline void expect_nothing_overlaps(QWidget& window, const QWidget* skip) {
    for (const auto& rects : {on_screen<AppleStyleDisplay>(window, skip), on_screen<QAbstractButton>(window, skip)})
        for (std::size_t a = 0; a < rects.size(); ++a)
            for (std::size_t b = a + 1; b < rects.size(); ++b)
                EXPECT_FALSE(rects[a].second.intersects(rects[b].second))
                    << rects[a].first.toStdString() << " and " << rects[b].first.toStdString();
    for (auto* button : window.findChildren<QAbstractButton*>())
        if (button->isVisibleTo(&window) && !skip->isAncestorOf(button)) {
            const int text_width = button->fontMetrics().horizontalAdvance(button->text());
            EXPECT_GE(button->width(), std::max(button->minimumWidth(), text_width + 8))
                << button->objectName().toStdString();
        }
}

inline void expect_every_button_reachable(QWidget& window, const QWidget* skip) {
    for (auto* button : window.findChildren<QAbstractButton*>()) {
        if (!button->isVisibleTo(&window) || skip->isAncestorOf(button)) continue;
        QScrollArea* scroll = nullptr;
        for (QWidget* up = button->parentWidget(); up && !scroll; up = up->parentWidget())
            scroll = qobject_cast<QScrollArea*>(up);
        if (scroll) {
            scroll->ensureWidgetVisible(button, 0, 0);
            QApplication::processEvents();
        }
        const QRect rect(button->mapTo(&window, QPoint(0, 0)), button->size());
        EXPECT_TRUE(window.rect().contains(rect)) << button->objectName().toStdString();
    }
}

}  // namespace window_layout
