/*
 * Finds, opens and identifies the tester for a command, turning each failure into a CliError with
 * its exit status. A command calls choose_tester_port for the port and open_tester for the Pimlo
 * on it. query_identity then sends the serial-number and version queries and polls the codec until
 * both answers arrive or a second passes. StreamGuard's destructor sends request_message(0) when a
 * run ends, unless tester_gone() was called first.
 */
#include "cli/tester_link.h"

#include <fmt/format.h>

#include <chrono>
#include <thread>

#include "cli/cli_error.h"
#include "controller/discovery.h"
#include "controller/pimlo.h"
#include "vesk_gui/core/setting.h"

// Preference order: a non-empty --port, the first tester in normal mode, the stored comport;
// bootloader devices are looked for only when all three are absent, to name one in the error.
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
        // Any std::exception from the constructor becomes Exit::NoTester, naming the port.
        throw CliError(Exit::NoTester, fmt::format("cannot open the tester on {}: {}", port, e.what()));
    }
}

TesterAnswers query_identity(Pimlo& tester) {
    // The tester normally answers both queries within milliseconds.
    constexpr auto ANSWER_TIME = std::chrono::seconds(1);
    const QuarnProtocol& codec = *tester.codec();
    try {
        // Both queries go out before polling, so the answers may arrive in either order.
        tester.quarn_check_sn();
        tester.quarn_check_version();
        const auto deadline = std::chrono::steady_clock::now() + ANSWER_TIME;
        // Stops once both texts are non-empty or the deadline passes; at 5 ms per pass that is at
        // most about 200 reads. The hardware version is not waited for and holds whatever the
        // codec has.
        while ((codec.sn_data.empty() || codec.software_version.empty()) && std::chrono::steady_clock::now() < deadline) {
            tester.read();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    } catch (const SerialDeviceGone& e) {
        throw CliError(Exit::TesterLost, std::string("the tester was lost: ") + e.what());
    }
    return {codec.sn_data, codec.software_version, codec.hardware_version};
}

StreamGuard::~StreamGuard() {
    if (_tester_gone) return;
    try {
        // A destructor must not throw, so any failure of the stop request is swallowed.
        _tester.request_message(0);
    } catch (const std::exception&) {
        // request_message logs its own write failures; nothing more can be done here.
    }
}
