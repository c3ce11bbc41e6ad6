/*
 * Shows the given ports as numbered rows such as "1. port: description", added in the same order
 * as _devices so that a row number indexes the vector directly. OK is enabled only while a row is
 * selected. OK or a double-click stores that row's port name in selected_device and accepts;
 * Cancel rejects and leaves selected_device empty.
 */
#include "vesk_gui/dialogs/device_selection_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>


DeviceSelectionDialog::DeviceSelectionDialog(QWidget* parent, std::vector<Device> devices)
    : QDialog(parent), _devices(std::move(devices)) {
    setWindowTitle(tr("选择Quarn设备"));
    setModal(true);
    resize(400, 300);

    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(tr("发现多台Quarn设备，请选择要连接的设备:"), this);
    label->setWordWrap(true);
    layout->addWidget(label);

    deviceList = new QListWidget(this);
    for (std::size_t i = 0; i < _devices.size(); ++i) {
        const auto& [port, description] = _devices[i];
        deviceList->addItem(QString("%1. %2: %3")
                                .arg(i + 1)
                                .arg(QString::fromStdString(port), QString::fromStdString(description)));
    }
    layout->addWidget(deviceList);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    okButton = new QPushButton(tr("确定"), this);
    okButton->setEnabled(false);
    okButton->setDefault(true);
    cancelButton = new QPushButton(tr("取消"), this);
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    layout->addLayout(buttons);

    // An empty selection disables OK, so take_current is not reached through it without a row.
    connect(deviceList, &QListWidget::itemSelectionChanged, this,
            [this] { okButton->setEnabled(!deviceList->selectedItems().isEmpty()); });
    connect(deviceList, &QListWidget::itemDoubleClicked, this, [this] { take_current(); });
    connect(okButton, &QPushButton::clicked, this, &DeviceSelectionDialog::take_current);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void DeviceSelectionDialog::take_current() {
    const int row = deviceList->currentRow();
    // currentRow is -1 when no item is current; the bound check keeps the vector index valid and
    // then leaves the dialog open.
    if (row < 0 || row >= static_cast<int>(_devices.size())) return;
    selected_device = _devices[static_cast<std::size_t>(row)].first;
    accept();
}
