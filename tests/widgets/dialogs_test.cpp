/*
 * Tests two dialogs. The first is the device selection list, whose OK button follows the selection
 * and which returns the chosen port. The second is the serial port debug table, which takes a
 * loader function and calls it when built and on each refresh. The selection tests use real mouse
 * clicks on a shown window. The table tests check row colours, column widths and the single
 * placeholder row shown for an empty list or for a loader that throws. They also check the default
 * loader, fed here through a JSON registry file named by an environment variable.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QHeaderView>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "support/log_capture.h"
#include "vesk_gui/dialogs/device_selection_dialog.h"
#include "vesk_gui/dialogs/serial_devices_debug_dialog.h"

namespace {

// Two ports whose second row is the one the gestures below act on.
const std::vector<DeviceSelectionDialog::Device> kTwo{{"/dev/ttyACM0", "Quarn (正常模式)"},
                                                      {"/dev/ttyACM1", "Quarn (Bootloader模式)"}};

// visualItemRect gives viewport coordinates, which suit mouse events sent to the list's viewport.
QPoint row_centre(QListWidget* list, int row) {
    return list->visualItemRect(list->item(row)).center();
}

}  // namespace

TEST(DeviceSelectionDialog, ListsDevicesAndEnablesOkOnlyWithASelection) {
    DeviceSelectionDialog dialog(nullptr, {{"/dev/ttyACM0", "Quarn"}});
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "选择Quarn设备");
    ASSERT_EQ(dialog.deviceList->count(), 1);
    // Items read as a 1-based index, then the port, a colon and the description.
    EXPECT_EQ(dialog.deviceList->item(0)->text(), "1. /dev/ttyACM0: Quarn");
    EXPECT_FALSE(dialog.okButton->isEnabled());
    dialog.deviceList->setCurrentRow(0);
    EXPECT_TRUE(dialog.okButton->isEnabled());
    // Clearing the selection disables OK again, so OK follows the selection rather than the
    // current row.
    dialog.deviceList->clearSelection();
    EXPECT_FALSE(dialog.okButton->isEnabled());

    dialog.deviceList->setCurrentRow(0);
    QTest::mouseClick(dialog.okButton, Qt::LeftButton);
    // Clicking OK accepts the dialog.
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.get_selected_device(), "/dev/ttyACM0");
}

TEST(DeviceSelectionDialog, DoubleClickTakesThatLineAndCancelTakesNothing) {
    const struct {
        const char* name;
        std::function<void(DeviceSelectionDialog&)> gesture;
        QDialog::DialogCode result;
        std::optional<std::string> selected;
    } cases[] = {
        {"double click on the second line",
         [](DeviceSelectionDialog& dialog) {
             QWidget* viewport = dialog.deviceList->viewport();
             // The click selects the row before the double click, as a real double click would.
             QTest::mouseClick(viewport, Qt::LeftButton, {}, row_centre(dialog.deviceList, 1));
             QTest::mouseDClick(viewport, Qt::LeftButton, {}, row_centre(dialog.deviceList, 1));
         },
         QDialog::Accepted, "/dev/ttyACM1"},
        {"cancel with the second line selected",
         [](DeviceSelectionDialog& dialog) {
             dialog.deviceList->setCurrentRow(1);
             QTest::mouseClick(dialog.cancelButton, Qt::LeftButton);
         },
         QDialog::Rejected, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceSelectionDialog dialog(nullptr, kTwo);
        dialog.show();
        // The window must be exposed so that item rectangles are real screen positions for the
        // clicks.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        EXPECT_EQ(dialog.deviceList->item(1)->text(), "2. /dev/ttyACM1: Quarn (Bootloader模式)");
        c.gesture(dialog);
        EXPECT_EQ(dialog.result(), c.result);
        // get_selected_device returns an optional; after Cancel it is empty, even though row 1 was
        // current.
        EXPECT_EQ(dialog.get_selected_device(), c.selected);
    }
}

TEST(SerialDevicesDebugDialog, ColoursTesterAndBootloaderRows) {
    using Row = SerialDevicesDebugDialog::PortInfo;
    // Counts loader calls: one at construction and one for each refresh, hence 2 at the end.
    int loads = 0;
    // Each row gives port, description, VID and PID as hex text. The last row shares the first
    // row's VID but not its PID.
    std::vector<Row> ports{{"/dev/ttyACM0", "Quarn", "0906", "5A3E"},
                           {"/dev/ttyACM1", "Quarn Bootloader", "07E7", "5A42"},
                           {"/dev/ttyS0", "ttyS0", "N/A", "N/A"},
                           {"/dev/ttyUSB0", "Other", "0906", "1234"}};
    SerialDevicesDebugDialog dialog(nullptr, [&] { ++loads; return ports; });
    EXPECT_EQ(dialog.windowTitle(), "串口设备调试信息");
    ASSERT_EQ(dialog.table->rowCount(), 4);
    ASSERT_EQ(dialog.table->columnCount(), 4);
    EXPECT_EQ(dialog.table->horizontalHeaderItem(0)->text(), "端口");
    EXPECT_EQ(dialog.table->horizontalHeaderItem(3)->text(), "PID");

    const struct {
        int row;
        Qt::BrushStyle style;
        QColor colour;
    } expected[] = {
        {0, Qt::SolidPattern, QColor(200, 255, 200)},
        {1, Qt::SolidPattern, QColor(200, 200, 255)},
        {2, Qt::NoBrush, QColor()},
        {3, Qt::NoBrush, QColor()},  // a tester's VID alone is not the tester
    };
    for (const auto& e : expected) {
        for (int column = 0; column < 4; ++column) {
            // Every cell of a coloured row is checked, not just the first column.
            const QBrush background = dialog.table->item(e.row, column)->background();
            EXPECT_EQ(background.style(), e.style) << e.row << "," << column;
            // The colour is compared only when a brush is set.
            if (e.style != Qt::NoBrush) {
                EXPECT_EQ(background.color(), e.colour) << e.row << "," << column;
            }
        }
    }
    EXPECT_EQ(dialog.table->item(2, 2)->text(), "N/A");

    // The loader captures ports by reference, so this change is what the refresh loads.
    ports.pop_back();
    QTest::mouseClick(dialog.refreshButton, Qt::LeftButton);
    EXPECT_EQ(loads, 2);
    EXPECT_EQ(dialog.table->rowCount(), 3);
    QTest::mouseClick(dialog.closeButton, Qt::LeftButton);
    // The close button accepts the dialog.
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST(SerialDevicesDebugDialog, DescriptionColumnTakesTheRoom) {
    using Row = SerialDevicesDebugDialog::PortInfo;
    SerialDevicesDebugDialog dialog(nullptr, [] {
        return std::vector<Row>{{"/dev/ttyACM0", "Quarn Wireless Charging Tester", "0906", "5A3E"}};
    });
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QHeaderView* header = dialog.table->horizontalHeader();
    // VID and PID hold four digits each: as wide as each other, not a share of the spare room.
    EXPECT_NEAR(header->sectionSize(3), header->sectionSize(2), 10);
    // The description column is wider than the other three together.
    EXPECT_GT(header->sectionSize(1), header->sectionSize(0) + header->sectionSize(2) + header->sectionSize(3));
    // The columns fill the table: no gap after the PID.
    EXPECT_EQ(header->length(), dialog.table->viewport()->width());
}

// Both cases show one placeholder row rather than an empty table.
TEST(SerialDevicesDebugDialog, EmptyListAndFailureEachShowOneRow) {
    SerialDevicesDebugDialog empty(nullptr, [] { return std::vector<SerialDevicesDebugDialog::PortInfo>{}; });
    ASSERT_EQ(empty.table->rowCount(), 1);
    EXPECT_EQ(empty.table->item(0, 0)->text(), "无设备");
    EXPECT_EQ(empty.table->item(0, 1)->text(), "未检测到任何串口设备");
    EXPECT_EQ(empty.table->item(0, 3)->text(), "N/A");

    // Created before the failing dialog so that it captures the error logged during construction.
    LogCapture log;
    SerialDevicesDebugDialog failing(nullptr, []() -> std::vector<SerialDevicesDebugDialog::PortInfo> {
        // The dialog catches the exception; the test goes on to read the table.
        throw std::runtime_error("enumeration broke");
    });
    ASSERT_EQ(failing.table->rowCount(), 1);
    EXPECT_EQ(failing.table->item(0, 0)->text(), "错误");
    EXPECT_EQ(failing.table->item(0, 1)->text(), "加载设备信息失败: enumeration broke");
    EXPECT_EQ(failing.table->item(0, 2)->text(), "N/A");
    // The error is logged exactly once.
    EXPECT_EQ(log.count(vlog::Level::Error, "Failed to load devices info: enumeration broke"), 1);
}

TEST(SerialDevicesDebugDialog, ListsTheSystemsPortsByDefault) {
    QTemporaryDir dir;
    const QString registry = dir.filePath("ports.json");
    QFile file(registry);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The JSON gives VID and PID in decimal. 2023 is 0x07E7 and 23106 is 0x5A42, the bootloader
    // pair, so that row is shown as "07E7" and coloured. The second entry has no IDs.
    file.write(R"([{"port": "/dev/pts/97", "description": "Quarn Bootloader", "vid": 2023, "pid": 23106},
                  {"port": "/dev/pts/98", "description": "bare"}])");
    file.close();
    qputenv("VESK_VIRTUAL_PORTS", registry.toLocal8Bit());
    // No loader is passed, so the default one runs, and it runs during construction.
    SerialDevicesDebugDialog dialog(nullptr);
    // Unset right after construction, because loading has already happened.
    qunsetenv("VESK_VIRTUAL_PORTS");

    int bootloader = -1, bare = -1;
    // Rows are found by port name, since other ports may also be listed and in any order.
    for (int row = 0; row < dialog.table->rowCount(); ++row) {
        if (dialog.table->item(row, 0)->text() == "/dev/pts/97") bootloader = row;
        if (dialog.table->item(row, 0)->text() == "/dev/pts/98") bare = row;
    }
    ASSERT_GE(bootloader, 0);
    ASSERT_GE(bare, 0);
    EXPECT_EQ(dialog.table->item(bootloader, 2)->text(), "07E7");
    EXPECT_EQ(dialog.table->item(bootloader, 0)->background().color(), QColor(200, 200, 255));
    EXPECT_EQ(dialog.table->item(bare, 2)->text(), "N/A");
    EXPECT_EQ(dialog.table->item(bare, 3)->text(), "N/A");
    EXPECT_EQ(dialog.table->item(bare, 0)->background().style(), Qt::NoBrush);
}
