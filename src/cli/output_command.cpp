/*
 * Switches the tester's output on or off and closes once the command is flushed to the port.
 * SerialDeviceGone maps to the tester-lost exit, and any other SerialPortError maps to a general
 * failure.
 */
#include "cli/cli_error.h"
#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/tester_link.h"
#include "controller/pimlo.h"

int run_output(const CommandLine& line, const Setting& settings) {
    const std::string& state = line.arguments.front();
    // This is checked before the port opens, so a usage error never touches the tester.
    if (state != "on" && state != "off") throw CliError(Exit::Usage, "output takes \"on\" or \"off\", got \"" + state + "\"");
    const auto tester = open_tester(choose_tester_port(line.value("--port"), settings), settings);
    try {
        tester->set_output(state == "on");
        tester->serial_port()->flush();  // the command must have left before the port closes
    } catch (const SerialDeviceGone& e) {
        throw CliError(Exit::TesterLost, std::string("the tester was lost: ") + e.what());
    } catch (const SerialPortError& e) {
        throw CliError(Exit::Failed, std::string("cannot send the command: ") + e.what());
    }
    tester->close();
    return 0;
}
