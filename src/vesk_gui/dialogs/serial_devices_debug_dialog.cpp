/*
 * Lists every serial port the provider reports in a four-column table, filled once on construction
 * and again on each Refresh. A provider left empty falls back to get_all_serial_devices_info. Rows
 * whose VID and PID match the normal-mode or bootloader IDs named in the note are tinted green or
 * blue. A provider exception or an empty list turns into a single explanatory row, so the table is
 * never blank.
 */
#include "vesk_gui/dialogs/serial_devices_debug_dialog.h"

#include <QBrush>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QVBoxLayout>

#include <exception>

#include "logging/log.h"

SerialDevicesDebugDialog::SerialDevicesDebugDialog(QWidget* parent, Provider provider)
    : QDialog(parent), _provider(provider ? std::move(provider) : Provider(get_all_serial_devices_info)) {
    setWindowTitle(tr("串口设备调试信息"));
    setModal(true);
    resize(800, 600);

    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(tr("未找到Bootloader设备（Bootloader的USB标识为 VID 07E7、PID 5A42）。") + "\n" +
                                   tr("以下是当前系统中所有串口设备的信息:"),
                               this);
    heading->setObjectName("headingLabel");
    heading->setWordWrap(true);
    heading->setStyleSheet("QLabel { font-weight: bold; color: red; margin-bottom: 10px; }");
    layout->addWidget(heading);

    table = new QTableWidget(0, 4, this);
    table->setHorizontalHeaderLabels({tr("端口"), tr("描述"), "VID", "PID"});
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Rows are read with the arrow keys; Tab leaves the table for the buttons instead of walking
    // its cells.
    table->setTabKeyNavigation(false);
    QHeaderView* header = table->horizontalHeader();
    header->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(1, QHeaderView::Stretch);
    header->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(3, QHeaderView::ResizeToContents);
    // The description takes the room; a stretching last column would spread the PID over half of it.
    header->setStretchLastSection(false);
    layout->addWidget(table);

    auto* note = new QLabel(tr("说明：正常模式的Quarn设备 VID 为 0906、PID 为 5A3E（绿色行）；"
                               "Bootloader模式的设备 VID 为 07E7、PID 为 5A42（蓝色行）。"
                               "N/A 表示该端口没有报告USB标识。"
                               "请确认设备确实已进入Bootloader模式。"),
                            this);
    note->setObjectName("noteLabel");
    note->setWordWrap(true);
    // The note keeps its light background in both themes, so its text colour is fixed too.
    note->setStyleSheet("QLabel { background-color: #f0f0f0; color: #202124; padding: 10px; "
                        "border: 1px solid #ccc; margin-top: 10px; }");
    layout->addWidget(note);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    refreshButton = new QPushButton(tr("刷新"), this);
    closeButton = new QPushButton(tr("关闭"), this);
    buttons->addWidget(refreshButton);
    buttons->addWidget(closeButton);
    layout->addLayout(buttons);

    // Focus on "关闭" rather than the table, whose focused first cell would look selected.
    closeButton->setDefault(true);
    closeButton->setFocus();

    connect(refreshButton, &QPushButton::clicked, this, &SerialDevicesDebugDialog::load_devices);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);

    load_devices();
}

void SerialDevicesDebugDialog::load_devices() {
    std::vector<PortInfo> ports;
    QString failure;
    // Only exceptions derived from std::exception are turned into the error row; their text is
    // also logged.
    try {
        ports = _provider();
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
        LOG_ERROR("Failed to load devices info: {}", e.what());
    }

    // Clearing first means a refresh replaces the rows instead of appending a second copy.
    table->setRowCount(0);
    auto add_row = [this](const QStringList& cells, const QBrush& background) {
        const int row = table->rowCount();
        table->insertRow(row);
        for (int column = 0; column < cells.size(); ++column) {
            auto* cell = new QTableWidgetItem(cells[column]);
            // Only tinted rows get a fixed dark text colour; an uncoloured row (default, empty
            // brush) keeps the theme's colours.
            if (background.style() != Qt::NoBrush) {
                cell->setBackground(background);
                // A light row stays readable in the dark theme too.
                cell->setForeground(QBrush(QColor(32, 33, 36)));
            }
            table->setItem(row, column, cell);
        }
    };

    // A failed load shows one row holding the exception text, with N/A in both ID columns, and
    // nothing else.
    if (!failure.isNull()) {
        add_row({tr("错误"), tr("加载设备信息失败: %1").arg(failure), "N/A", "N/A"}, QBrush());
        return;
    }
    // An empty port list gets a single placeholder row instead of an empty table.
    if (ports.empty()) {
        add_row({tr("无设备"), tr("未检测到任何串口设备"), "N/A", "N/A"}, QBrush());
        return;
    }
    for (const auto& [port, description, vid, pid] : ports) {
        QBrush background;
        // Matching is exact string equality, so an ID written differently, for example in lower
        // case, leaves the row uncoloured.
        if (vid == "0906" && pid == "5A3E") background = QBrush(QColor(200, 255, 200));
        else if (vid == "07E7" && pid == "5A42") background = QBrush(QColor(200, 200, 255));
        add_row({QString::fromStdString(port), QString::fromStdString(description), QString::fromStdString(vid),
                 QString::fromStdString(pid)},
                background);
    }
}
