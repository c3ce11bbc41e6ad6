/*
 * Tests AppleStyleDisplay. It covers how display() and the LCD-like properties turn texts and
 * variants into the shown string at a given precision, and how the digit count picks the number of
 * decimals. It covers how the object name chooses a unit and theme until a unit is set explicitly,
 * and how the card paints. The paint tests render onto a black image and find the text by its
 * bright pixels. They check that the theme colour wins over a style sheet and that the number
 * stays centred and inside the card.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QVariant>

#include "vesk_gui_template/applestyledisplay.h"

namespace {

struct ShownCase {
    const char* what;
    QVariant input;
    int precision;
    const char* shown;
};

}  // namespace

TEST(AppleStyleDisplay, ParsesNumbersAndTextsIntoTheShownNumber) {
    // A text yields the first number found in it, with its sign and exponent, and stops at a
    // comma, so "1,000" gives 1. An overflowing or missing number shows zero. A double tie such as
    // 1.25 at precision 1 shows "1.2". Precision 0 cuts toward zero, so -3.99 gives "-3".
    const ShownCase cases[] = {
        {"rounds half up at precision 3", QString("12.3456"), 3, "12.346"},
        {"empty text", QString(""), 2, "0.00"},
        {"blanks only", QString("   "), 2, "0.00"},
        {"no digits", QString("--"), 2, "0.00"},
        {"first number inside a text", QString("U=5.2e-3V"), 3, "0.005"},
        {"leading point", QString(".5"), 2, "0.50"},
        {"trailing point", QString("5."), 1, "5.0"},
        {"sign kept", QString("abc-7xyz"), 2, "-7.00"},
        // Texts a locale would read whole, but as other numbers than the first one in them.
        {"a group separator ends the number", QString("1,000"), 1, "1.0"},
        {"out of range", QString("1e400"), 1, "0.0"},
        {"no number word", QString("inf"), 1, "0.0"},
        {"plain number with exponent", QString("+2.5E1"), 1, "25.0"},
        {"no value", QVariant(), 2, "0.00"},
        {"number", QVariant(1.25), 1, "1.2"},
        {"precision 0 truncates", QVariant(3.99), 0, "3"},
        {"precision 0 truncates toward zero", QVariant(-3.99), 0, "-3"},
        {"negative zero keeps its sign", QVariant(-0.0004), 3, "-0.000"},
        {"not a number type", QVariant(QSize(2, 3)), 2, "0.00"},
    };
    for (const auto& c : cases) {
        // A fresh display for each case, so no precision or value carries over.
        AppleStyleDisplay display;
        display.setPrecision(c.precision);
        display.display(c.input);
        EXPECT_EQ(display.text(), QString(c.shown)) << c.what;
    }
}

TEST(AppleStyleDisplay, PropertiesTakeTextsLikeAnLcdNumber) {
    struct Case {
        const char* property;
        QVariant input;
        const char* shown;
    } cases[] = {
        {"value", QString("12.3V"), "12.30"},
        {"value", QString(""), "0.00"},
        {"intValue", QString("7"), "7.00"},
        {"intValue", QString("7.5"), "0.00"},  // no integer text
        {"intValue", QString(""), "0.00"},
        {"intValue", QVariant(7.9), "7.00"},
        {"intValue", QVariant(), "0.00"},
    };
    for (const auto& c : cases) {
        AppleStyleDisplay display;
        // The display starts at 99, so each expected text proves the property replaced the value.
        // "12.30" also shows that the default precision is 2.
        display.display(99.0);
        // Through the base class, as generic code (and the readout) would.
        static_cast<QObject&>(display).setProperty(c.property, c.input);
        EXPECT_EQ(display.text(), QString(c.shown)) << c.property << " " << c.input.toString().toStdString();
    }
    AppleStyleDisplay display;
    // Properties the card does not handle still reach QWidget as usual.
    display.setProperty("toolTip", QString("tip"));
    EXPECT_EQ(display.toolTip(), "tip");
}

TEST(AppleStyleDisplay, DigitCountChoosesDecimals) {
    // Digit counts 1 to 4 give one decimal, 5 and 6 give two, and 7 to 9 give three.
    const std::pair<int, int> cases[] = {{1, 1}, {4, 1}, {5, 2}, {6, 2}, {7, 3}, {9, 3}};
    for (const auto& [digits, decimals] : cases) {
        AppleStyleDisplay display;
        display.setDigitCount(digits);
        EXPECT_EQ(display.precision(), decimals) << digits;
    }
}

TEST(AppleStyleDisplay, ObjectNameChoosesUnitAndThemeUntilAUnitIsSet) {
    using T = AppleStyleDisplay::Theme;
    const struct {
        const char* name;
        const char* unit;
        T theme;
    } cases[] = {
        {"lcdVoltage", "V", T::Voltage},    {"lcdCurrent", "A", T::Current},
        {"lcdPower", "W", T::Power},        {"lcdAvgPower", "W", T::Power},
        {"lcdEnerge", "J", T::Default},     {"lcdResistence", "Wh", T::Default},
        {"lcdOther", "", T::Default},       {"lcdVoltagePower", "V", T::Voltage},  // first match wins
        {"lcdvoltage", "", T::Default},  // case matters
    };
    for (const auto& c : cases) {
        AppleStyleDisplay display;
        display.setObjectName(c.name);
        EXPECT_EQ(display.unit(), QString(c.unit)) << c.name;
        EXPECT_EQ(display.theme(), c.theme) << c.name;
    }

    AppleStyleDisplay locked;
    locked.setObjectName("lcdVoltage");
    // After an explicit unit, renaming keeps the unit and theme and turns autoUnit off.
    locked.setUnit("mV");
    locked.setObjectName("lcdCurrent");
    EXPECT_EQ(locked.unit(), "mV");
    EXPECT_EQ(locked.theme(), T::Voltage);
    EXPECT_FALSE(locked.autoUnit());
}

TEST(AppleStyleDisplay, PaintsFromItsThemeWhateverTheStyleSheetSays) {
    auto render = [](AppleStyleDisplay& display) {
        display.resize(220, 54);
        QImage image(display.size(), QImage::Format_ARGB32);
        image.fill(Qt::black);
        // Only DrawChildren is passed, without the window background, so anything the card does
        // not paint stays black.
        display.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    };
    AppleStyleDisplay plain;
    plain.setObjectName("lcdCurrent");
    plain.display(QString("1.5"));
    AppleStyleDisplay styled;
    styled.setObjectName("lcdCurrent");
    styled.display(QString("1.5"));
    // The style sheet is set last; equal images show that its colour does not change the painting.
    styled.setStyleSheet("color: orangered");
    const QImage a = render(plain);
    EXPECT_EQ(a, render(styled));

    // The card is the current theme's opaque blue, well inside the border.
    const QColor card = a.pixelColor(6, a.height() / 2);
    EXPECT_NEAR(card.blue(), AppleStyleDisplay::colors(AppleStyleDisplay::Theme::Current).card.blue(), 3);
    EXPECT_LT(card.red(), 10);

    // The number and its unit are drawn as one centred group: white pixels balance around the middle.
    int left = a.width(), right = 0;
    for (int x = 0; x < a.width(); ++x)
        for (int y = 0; y < a.height(); ++y)
            if (a.pixelColor(x, y).lightness() > 180) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    ASSERT_LT(left, right);
    // The midpoint of the text's extent must be within 6 px of the card's centre.
    EXPECT_NEAR((left + right) / 2.0, a.width() / 2.0, 6.0);
}

TEST(AppleStyleDisplay, LongNumbersStayInsideTheCard) {
    // Text pixels (the white number and unit) of a card drawn over black: their leftmost and
    // rightmost columns.
    const auto text_extent = [](AppleStyleDisplay& display) {
        QImage image(display.size(), QImage::Format_ARGB32);
        image.fill(Qt::black);
        display.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        // Starting with right at -1 makes a card with no text fail the left < right check.
        int left = image.width(), right = -1;
        for (int x = 0; x < image.width(); ++x)
            for (int y = 0; y < image.height(); ++y)
                if (image.pixelColor(x, y).lightness() > 150) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        return std::pair{left, right};
    };
    // A day and a half at 1 W in joules, and more, on the narrowest card the form allows.
    for (const char* shown : {"123456.789", "-1234567.890", "99999999.999"}) {
        AppleStyleDisplay card;
        card.setObjectName("lcdEnerge");
        card.setPrecision(3);
        card.resize(200, 50);
        card.display(QString(shown));
        // The text comes out unchanged at precision 3, so nothing was rounded away.
        ASSERT_EQ(card.text(), shown);
        const auto [left, right] = text_extent(card);
        ASSERT_LT(left, right) << shown;
        // Clear of the 1-pixel border by a few pixels on both sides.
        EXPECT_GE(left, card.contentsRect().left() + 6) << shown;
        EXPECT_LE(right, card.contentsRect().right() - 6) << shown;
    }

    // A short number keeps the full size: as wide as the same number on a wide card.
    AppleStyleDisplay narrow, wide;
    for (auto* card : {&narrow, &wide}) {
        card->setObjectName("lcdVoltage");
        card->display(QString("5.00"));
    }
    narrow.resize(200, 50);
    wide.resize(400, 50);
    const auto [nl, nr] = text_extent(narrow);
    const auto [wl, wr] = text_extent(wide);
    // Equal widths on both cards show that the text is scaled down only when it would not fit.
    EXPECT_EQ(nr - nl, wr - wl);
}
