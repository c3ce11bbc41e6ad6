/*
 * Tests the generated main window form. After setupUi on a window, it checks that named widgets
 * hold their designed properties, promoted widgets have their custom classes, and layouts carry
 * their stretch factors. It also checks that slots named on_<object>_<signal> get connected. A
 * second test installs the English catalogue from the build directory during setup and checks that
 * no text is left with CJK characters.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QRegularExpression>
#include <QTranslator>
#include <QtTest/QTest>

#include <qcustomplot.h>

#include <vector>

#include "ui_mainwindow.h"
#include "vesk_gui_template/applestyledisplay.h"

namespace {

// A window with a few handlers named by the Qt rule, to see that set-up binds them.
class NamedHandlers : public QMainWindow {
    Q_OBJECT
public:
    // Counters the slots increment; they are read after the click and the tab change.
    int connects = 0;
    int tab_changes = 0;
public slots:
    // Named by the on_<objectName>_<signal> rule, which uic-generated setupUi binds through
    // QMetaObject::connectSlotsByName, with no explicit connect.
    void on_btnConnect_clicked() { ++connects; }
    void on_tabWidget_currentChanged(int) { ++tab_changes; }
};

QVariant property_of(QWidget* root, const char* name, const char* property) {
    // The root is checked first, because findChild searches only descendants, and setupUi gives
    // the window itself the name "MainWindow".
    QObject* child = root->objectName() == name ? root : root->findChild<QObject*>(name);
    // A marker string makes the failing check name the missing object instead of comparing an
    // invalid QVariant.
    if (!child) return QVariant("<missing " + QString(name) + ">");
    return child->property(property);
}

}  // namespace

TEST(MainWindowForm, WidgetsStartWithTheirTextsRangesAndValues) {
    NamedHandlers window;
    Ui_MainWindow ui;
    ui.setupUi(&window);

    const struct {
        const char* name;
        const char* property;
        QVariant expected;
    } cases[] = {
        {"MainWindow", "windowTitle", "Quarn-01 无线充电测试仪上位机"},
        {"MainWindow", "size", QSize(1280, 900)},
        {"label", "text", "  电压"},
        {"label_6", "text", "总耗电"},
        {"comboGraph1Data", "currentText", "电压"},
        {"comboGraph2Data", "currentText", "电流"},
        {"comboGraph1Data", "count", 5},
        {"comboGraph2Data", "toolTip", "下窗口数据"},
        {"label_29", "minimumWidth", 50},
        {"doubleSpinBoxSampleRate", "value", 50.0},
        {"doubleSpinBoxSampleRate", "minimum", 2.0},
        {"doubleSpinBoxSampleRate", "maximum", 65535.0},
        {"doubleSpinBoxSampleRate", "decimals", 0},
        {"doubleSpinBoxSampleRate", "suffix", "ms"},
        {"labelFps", "text", "0.0Hz"},
        {"btnGraphRecord", "toolTip", "将原始数据记录到CSV文件，不受图形缓冲区限制"},
        {"btnGraphKeep", "text", "暂停"},
        {"btnRecordClear", "toolTip", "清零平均功率和能量累计"},
        {"btnGraphKeep", "maximumSize", QSize(80, 16777215)},
        {"tabWidget", "currentIndex", 0},
        {"tabWidget", "count", 5},
        {"tabWidget", "documentMode", true},
        {"set_protocol_cb", "count", 11},
        {"set_fod_offset_Slider", "minimum", -2000},
        {"set_fod_offset_Slider", "maximum", 2000},
        {"send_ce_sp", "minimum", -128},
        {"send_ce_sp", "maximum", 128},
        {"labelBatSimTime", "text", "充电时间: 00:00:00"},
        {"spinBoxBatSimCurrent", "value", 0.0},
        {"spinBoxBatSimStop", "value", 100.0},
        {"spinBoxBatSimLoopFreq", "value", 30.0},
        {"spinBoxBatSimCap", "value", 10.0},
        {"spinBoxBatSimCap", "singleStep", 0.5},
        {"spinBoxBatSimCap", "minimum", 0.1},
        {"spinBoxBatSimRes", "value", 50.0},
        {"spinBoxBatSimRes", "suffix", "mΩ"},
        {"spinBoxBatSimCells", "value", 1},
        {"spinBoxBatSimCells", "maximum", 6},
        {"spinBoxBatSimCells_4", "suffix", "S"},
        {"spinBoxBatSimLoopFreq_4", "minimum", 1.0},
        {"labelConnectState", "text", "未连接"},
        {"btnConnect", "text", "连接/断开"},
        {"ProtocolButton", "text", "Qi协议分析仪"},
        {"frameThumbnailContainer", "minimumHeight", 70},
        {"frameThumbnailContainer", "maximumHeight", 70},
        {"widgetGraph1", "minimumHeight", 480},
        {"check_sn_bt", "text", "查询序列号"},
        {"label_15", "text", "—"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(property_of(&window, c.name, c.property), c.expected) << c.name << "." << c.property;

    // The trailing space is part of the item text.
    EXPECT_EQ(ui.set_protocol_cb->itemText(9), "Xiaomi ");
    EXPECT_EQ(ui.tabWidget->tabText(0), "调试");
    EXPECT_EQ(ui.tabWidget->tabToolTip(3), "电池充电模拟测试");
    EXPECT_EQ(ui.tabWidget->widget(3), ui.tabBat);

    // Promoted widgets and the overview placeholder in its container.
    for (auto* display : {ui.lcdVoltage, ui.lcdCurrent, ui.lcdPower, ui.lcdEnerge, ui.lcdAvgPower, ui.lcdResistence})
        EXPECT_NE(qobject_cast<AppleStyleDisplay*>(display), nullptr);
    EXPECT_EQ(ui.lcdResistence->unit(), "Wh");
    EXPECT_EQ(ui.lcdVoltage->theme(), AppleStyleDisplay::Theme::Voltage);
    EXPECT_NE(qobject_cast<QCustomPlot*>(ui.widgetGraph1), nullptr);
    EXPECT_EQ(ui.widgetThumbnailPlaceholder->parentWidget(), ui.frameThumbnailContainer);
    EXPECT_GE(ui.horizontalLayoutThumbnail->indexOf(ui.widgetThumbnailPlaceholder), 0);
    // The placeholder is a plain QWidget, not promoted.
    EXPECT_EQ(ui.widgetThumbnailPlaceholder->metaObject()->className(), QString("QWidget"));

    // Stretch factors: the chart panel takes the window's extra width, the lower row its extra height.
    const struct {
        QBoxLayout* layout;
        std::vector<int> stretch;
    } stretches[] = {
        {ui.verticalLayout_8, {0, 0, 1}},
        {ui.horizontalLayout_13, {0, 1}},
        {ui.horizontalLayout_bottom, {1, 0}},
        {ui.horizontalLayout_12, {1, 1}},
    };
    // Stretch values are indexed by the item's position in each layout.
    for (const auto& [layout, expected] : stretches)
        for (std::size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(layout->stretch(static_cast<int>(i)), expected[i]) << layout->objectName().toStdString() << " " << i;

    QTest::mouseClick(ui.btnConnect, Qt::LeftButton);
    EXPECT_EQ(window.connects, 1);
    // Moving from index 0 to 3 emits currentChanged once.
    ui.tabWidget->setCurrentIndex(3);
    EXPECT_EQ(window.tab_changes, 1);
}

// Every text of the form has an English translation: after retranslation with the catalogue, no
// visible text, tooltip, item or tab title is left with Chinese characters.
TEST(MainWindowForm, EnglishCatalogueCoversEveryText) {
    QTranslator translator;
    ASSERT_TRUE(translator.load(QString(QUARN_BUILD_DIR) + "/en_US.qm"));
    // Installed only around setupUi, whose texts are set through translation at that point.
    // Removing it afterwards leaves those texts in place and lets other tests see the source
    // texts.
    QApplication::installTranslator(&translator);
    QMainWindow window;
    Ui_MainWindow ui;
    ui.setupUi(&window);
    QApplication::removeTranslator(&translator);

    // Covers CJK unified ideographs, CJK symbols and punctuation, and full-width forms.
    static const QRegularExpression han(R"([\x{4e00}-\x{9fff}\x{3000}-\x{303f}\x{ff00}-\x{ffef}])");
    QStringList untranslated;
    auto check = [&](const QString& where, const QString& text) {
        if (text.contains(han)) untranslated << where + ": " + text;
    };
    check("window title", window.windowTitle());
    for (QWidget* w : window.findChildren<QWidget*>()) {
        const QString name = w->objectName();
        for (const char* property : {"text", "toolTip", "title", "suffix"}) {
            const QVariant value = w->property(property);
            // Only string-typed values are checked, so properties a widget lacks, which come back
            // invalid, are skipped.
            if (value.typeId() == QMetaType::QString) check(name + "." + property, value.toString());
        }
        if (auto* combo = qobject_cast<QComboBox*>(w))
            for (int i = 0; i < combo->count(); ++i) check(name + " item", combo->itemText(i));
    }
    for (int i = 0; i < ui.tabWidget->count(); ++i) {
        check("tab", ui.tabWidget->tabText(i));
        check("tab tip", ui.tabWidget->tabToolTip(i));
    }
    // All untranslated texts are listed in one failure message.
    EXPECT_TRUE(untranslated.isEmpty()) << untranslated.join("\n").toStdString();
    EXPECT_EQ(ui.btnConnect->text(), "Connect/Disconnect");
}

#include "form_test.moc"
