#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "cli/cli_error.h"
#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/standard_output.h"
#include "cli/tester_link.h"
#include "controller/discovery.h"
#include "controller/pimlo.h"

namespace {

// How long the tester has to answer both queries; it normally answers within milliseconds.
constexpr auto ANSWER_TIME = std::chrono::seconds(1);

std::string description_of(const std::string& port) {
    for (const auto& [name, description] : find_all_devices())
        if (name == port) return description;
    return {};
}

}  // namespace

int run_info(const CommandLine& line, const Setting& settings) {
    const std::string port = choose_tester_port(line.value("--port"), settings);
    const auto tester = open_tester(port, settings);
    const QuarnProtocol& codec = *tester->quarn_protocol;
    try {
        tester->quarn_check_sn();
        tester->quarn_check_version();
        const auto deadline = std::chrono::steady_clock::now() + ANSWER_TIME;
        while ((codec.sn_data.empty() || codec.software_version.empty()) && std::chrono::steady_clock::now() < deadline) {
            tester->read();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    } catch (const SerialDeviceGone& e) {
        throw CliError(Exit::TesterLost, std::string("the tester was lost: ") + e.what());
    }
    tester->close();

    std::string text = fmt::format("port: {}\n", port);
    if (const auto description = description_of(port); !description.empty())
        text += fmt::format("description: {}\n", description);
    if (!codec.sn_data.empty()) text += fmt::format("serial number: {}\n", codec.sn_data);
    if (!codec.software_version.empty())
        text += fmt::format("software version: {}\nhardware version: {}\n", codec.software_version, codec.hardware_version);
    write_standard_output(text);
    if (codec.sn_data.empty()) fmt::print(stderr, "quarn-cli: the tester did not answer the serial-number query\n");
    if (codec.software_version.empty()) fmt::print(stderr, "quarn-cli: the tester did not answer the version query\n");
    return 0;
}
