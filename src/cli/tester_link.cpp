#include "cli/tester_link.h"

#include <fmt/format.h>

#include "cli/cli_error.h"
#include "controller/discovery.h"
#include "controller/pimlo.h"
#include "vesk_gui/core/setting.h"

std::string choose_tester_port(const std::optional<std::string>& port_option, const Setting& settings) {
    if (port_option && !port_option->empty()) return *port_option;
    const auto testers = find_all_devices();
    if (!testers.empty()) return testers.front().first;
    if (!settings.comport.empty()) return settings.comport;
    const auto bootloaders = find_bootloader_devices();
    if (!bootloaders.empty())
        throw CliError(Exit::NoTester,
                       fmt::format("the tester on {} is in bootloader mode; update its firmware with "
                                   "\"quarn-cli flash IMAGE\" to bring it back",
                                   bootloaders.front().first));
    throw CliError(Exit::NoTester, "no tester found (USB 0906:5A3E); connect one or name its port with --port");
}

std::shared_ptr<Pimlo> open_tester(const std::string& port, const Setting& settings) {
    try {
        return std::make_shared<Pimlo>(port, settings.baudrate, true);
    } catch (const std::exception& e) {
        throw CliError(Exit::NoTester, fmt::format("cannot open the tester on {}: {}", port, e.what()));
    }
}
