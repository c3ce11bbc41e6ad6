#pragma once
// The main window's handle to the tester: a controller for a tester in normal mode, a bootloader
// handle for one in bootloader mode, or nothing. Callers ask it what it holds.

#include <memory>
#include <variant>

#include "controller/pimlo.h"
#include "controller/bootloader_api.h"

class DeviceHandle {
public:
    DeviceHandle() = default;
    DeviceHandle(std::shared_ptr<Pimlo> controller) {
        if (controller) _held = std::move(controller);
    }
    DeviceHandle(std::shared_ptr<BootloaderAPI> bootloader) {
        if (bootloader) _held = std::move(bootloader);
    }

    explicit operator bool() const { return !std::holds_alternative<std::monostate>(_held); }
    bool is_bootloader() const { return std::holds_alternative<std::shared_ptr<BootloaderAPI>>(_held); }

    // The controller, or null when the handle holds none.
    std::shared_ptr<Pimlo> pimlo() const {
        const auto* p = std::get_if<std::shared_ptr<Pimlo>>(&_held);
        return p ? *p : nullptr;
    }
    std::shared_ptr<BootloaderAPI> bootloader() const {
        const auto* p = std::get_if<std::shared_ptr<BootloaderAPI>>(&_held);
        return p ? *p : nullptr;
    }
    void close() {
        if (auto p = pimlo()) p->close();
        if (auto b = bootloader()) b->close();
    }

private:
    std::variant<std::monostate, std::shared_ptr<Pimlo>, std::shared_ptr<BootloaderAPI>> _held;
};
