#pragma once
// Lists every serial port of the system with its USB identifiers and marks the tester's ports:
// the diagnostics shown when a bootloader port cannot be found.

#include <QDialog>
#include <QPushButton>
#include <QTableWidget>

#include <functional>
#include <vector>

#include "controller/discovery.h"

class SerialDevicesDebugDialog : public QDialog {
    Q_OBJECT
public:
    // (port name, description, VID, PID); identifiers as four upper-case hex digits or "N/A".
    using PortInfo = SerialDeviceInfo;
    using Provider = std::function<std::vector<PortInfo>()>;

    // `provider` lists the ports; by default every serial port of the system (get_all_serial_devices_info).
    explicit SerialDevicesDebugDialog(QWidget* parent, Provider provider = {});

    // Fills the table anew from the provider.
    void load_devices();

    QTableWidget* table;
    QPushButton* refreshButton;
    QPushButton* closeButton;

private:
    Provider _provider;
};
