/*
 * Reports one tester's identity. It opens the chosen port, queries the tester and closes it before
 * anything is printed. It then writes the port, the description and whichever of serial and
 * versions were answered to standard output. Each missing answer is noted on standard error, yet
 * the command still exits 0.
 */
#include <fmt/format.h>

#include <cstdio>
#include <string>

#include "cli/cli_error.h"
#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/standard_output.h"
#include "cli/tester_link.h"
#include "controller/discovery.h"
#include "controller/pimlo.h"

namespace {

// An empty result, which includes a port that is absent from the device list, leaves the
// description line out.
std::string description_of(const std::string& port) {
    for (const auto& [name, description] : find_all_devices())
        if (name == port) return description;
    return {};
}

}  // namespace

int run_info(const CommandLine& line, const Setting& settings) {
    const std::string port = choose_tester_port(line.value("--port"), settings);
    const auto tester = open_tester(port, settings);
    const TesterAnswers identity = query_identity(*tester);
    tester->close();

    std::string text = fmt::format("port: {}\n", port);
    if (const auto description = description_of(port); !description.empty())
        text += fmt::format("description: {}\n", description);
    if (!identity.serial.empty()) text += fmt::format("serial number: {}\n", identity.serial);
    if (!identity.software_version.empty())
        text += fmt::format("software version: {}\nhardware version: {}\n", identity.software_version,
                            identity.hardware_version);
    write_standard_output(text);
    if (identity.serial.empty()) fmt::print(stderr, "quarn-cli: the tester did not answer the serial-number query\n");
    if (identity.software_version.empty()) fmt::print(stderr, "quarn-cli: the tester did not answer the version query\n");
    return 0;
}
