#pragma once
// A widget of a window's form, found by its object name: tests reach the window's buttons, fields
// and read-outs as the user meets them, without the form's generated class.

#include <gtest/gtest.h>

#include <QWidget>

template <class Widget>
Widget* form_part(const QWidget& window, const char* name) {
    auto* widget = window.findChild<Widget*>(QLatin1String(name));
    EXPECT_NE(widget, nullptr) << "no " << name << " in the form";
    return widget;
}
