#pragma once
// Lets the user pick one of several tester ports (normal or bootloader mode).

#include <QDialog>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>

#include <optional>
#include <string>
#include <vector>

#include "controller/discovery.h"

class DeviceSelectionDialog : public QDialog {
    Q_OBJECT
public:
    // (port name, description)
    using Device = DeviceEntry;

    DeviceSelectionDialog(QWidget* parent, std::vector<Device> devices);

    // The chosen port name, or no value when the dialog was cancelled.
    std::optional<std::string> get_selected_device() const { return selected_device; }

    QListWidget* deviceList;
    QPushButton* okButton;
    QPushButton* cancelButton;
    std::optional<std::string> selected_device;

private:
    void take_current();

    std::vector<Device> _devices;
};
