// Text on its background at WCAG AA (4.5:1 or more) in both themes: the value cards, the palette
// colours labels are drawn in, the theme's own text, and the title bar buttons of every window.

#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QEnterEvent>
#include <QImage>
#include <QPalette>

#include <cmath>

#include "support/isolated_settings.h"
#include "vesk_custom/custom_title_bar.h"
#include "vesk_gui/core/device_session.h"
#include "vesk_gui/core/setting.h"
#include "vesk_gui/dialogs/vesk_settings.h"
#include "vesk_gui/shell/theme.h"
#include "vesk_gui/updates/vesk_updates.h"
#include "vesk_gui/windows/qi_log_window.h"
#include "vesk_gui/windows/result_graph_window.h"
#include "vesk_gui_template/applestyledisplay.h"

namespace {

double linear(double channel) {
    return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& c) {
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// `top` painted over `bottom` with its alpha.
QColor over(const QColor& top, const QColor& bottom) {
    const double a = top.alphaF();
    return QColor::fromRgbF(top.redF() * a + bottom.redF() * (1 - a), top.greenF() * a + bottom.greenF() * (1 - a),
                            top.blueF() * a + bottom.blueF() * (1 - a));
}

constexpr double AA = 4.5;

class HonestContrastTest : public IsolatedSettingsTest {
protected:
    void TearDown() override {
        set_theme("dark");
        IsolatedSettingsTest::TearDown();
    }
};

}  // namespace

TEST_F(HonestContrastTest, CardsLabelsAndThemeTextReachAAInBothThemes) {
    for (const char* base : {"dark", "light"}) {
        set_theme(base);
        const QPalette palette = QApplication::palette();
        const QColor window = palette.color(QPalette::Window);
        for (auto card : {AppleStyleDisplay::Theme::Voltage, AppleStyleDisplay::Theme::Current,
                          AppleStyleDisplay::Theme::Power, AppleStyleDisplay::Theme::Default}) {
            const auto c = AppleStyleDisplay::colors(card);
            const QColor face = over(c.card, window);
            EXPECT_GE(contrast(over(c.number, face), face), AA) << base << " card " << static_cast<int>(card);
            EXPECT_GE(contrast(over(c.unit, face), face), AA) << base << " unit " << static_cast<int>(card);
        }
        // Labels coloured from the palette (connection state, status texts) sit on the window.
        for (const auto& [key, value] : setting.color_palette[base].items()) {
            if (key.rfind("lcd_", 0) == 0 || key == "line1" || key == "line2") continue;  // cards and curves
            const QColor text(QString::fromStdString(value.get<std::string>()));
            ASSERT_TRUE(text.isValid()) << key;
            EXPECT_GE(contrast(text, window), AA) << base << " palette " << key << " " << value;
        }
        const std::pair<QPalette::ColorRole, QPalette::ColorRole> pairs[] = {
            {QPalette::WindowText, QPalette::Window},
            {QPalette::Text, QPalette::Base},
            {QPalette::ButtonText, QPalette::Button},
            {QPalette::HighlightedText, QPalette::Highlight},
            {QPalette::ToolTipText, QPalette::ToolTipBase},
        };
        for (const auto& [text, background] : pairs)
            EXPECT_GE(contrast(palette.color(text), palette.color(background)), AA) << base << " role " << text;
    }
}

// Title bars are drawn on their window's background: their buttons follow the theme in every
// window, including the update centre and the Qi analyzer, which kept white buttons on light windows.
TEST_F(HonestContrastTest, TitleBarButtonsStayVisibleOnLightWindows) {
    DeviceSession session(1000);
    QiLogWindow analyzer(session);
    VeskUpdates updates(session);
    VeskSettings settings(&session);
    ResultGraphWindow result;
    const std::pair<const char*, CustomTitleBar*> bars[] = {
        {"analyzer", analyzer.title_bar}, {"updates", updates.title_bar},
        {"settings", settings.title_bar}, {"result", result.title_bar}};
    for (const char* base : {"light", "dark"}) {
        set_theme(base);
        const QColor window = QApplication::palette().color(QPalette::Window);
        for (const auto& [name, bar] : bars)
            for (TitleBarButton* button : {bar->minBtn(), bar->maxBtn(), bar->closeBtn()})
                EXPECT_GE(contrast(button->style()["normal"]["color"], window), AA) << base << " " << name;
    }
}

// A window closed with its close button under the pointer reopens with the button at rest, not
// lit red as if still hovered.
TEST_F(HonestContrastTest, CloseButtonHoverEndsWhenItsWindowCloses) {
    ResultGraphWindow window;
    window.show();
    TitleBarButton* close = window.title_bar->closeBtn();
    const auto lit = [close] {
        const QImage image = close->grab().toImage();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y) == QColor(232, 17, 35)) return true;
        return false;
    };
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), close->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(close, &enter);
    ASSERT_TRUE(lit());
    window.close();
    window.show();
    EXPECT_FALSE(lit());
}
