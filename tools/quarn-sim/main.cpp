// quarn-sim: the simulated Quarn tester (see --help).

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "bootloader_mode.h"
#include "command_log.h"
#include "logging/log.h"
#include "normal_mode.h"
#include "port_registry.h"
#include "sim_options.h"
#include "stop_signal.h"
#include "stream_stop_signal.h"

namespace {

// Truncates toward zero, so 1.9999 s gives 1999 ms.
std::chrono::milliseconds seconds(double s) { return std::chrono::milliseconds(static_cast<long>(s * 1000.0)); }

// Signal handlers are installed before any port is plugged, so a stop request works in every
// phase.
int run(const sim::SimOptions& options) {
    sim::StopSignal::install();
    sim::StreamStopSignal::install();
    sim::PortRegistry registry(options.registry);
    sim::CommandLog log(options.command_log);
    LOG_INFO("quarn-sim: profile {}, registry {}", sim::profile_name(options.profile.kind), options.registry.string());

    // entered_by stays 0 when the simulator starts directly in the bootloader.
    bool bootloader = options.start_in_bootloader;
    std::uint16_t entered_by = 0;
    for (;;) {
        if (bootloader) {
            const auto outcome = sim::run_bootloader(options, registry, log, entered_by);
            if (outcome.kind == sim::BootloaderOutcome::Kind::Stopped) break;
            LOG_INFO("Restarting in {} s", options.restart_delay_s);
            // sleep returns false when a stop arrives during the wait, which ends the loop.
            if (!sim::StopSignal::sleep(seconds(options.restart_delay_s))) break;
            bootloader = false;
        } else {
            sim::NormalOutcome outcome;
            {
                // The inner scope destroys NormalMode, and with it its port, before the delay and
                // the bootloader's own port.
                sim::NormalMode normal(options, registry, log);
                outcome = normal.run();
            }  // unplugged here
            // Stopped and Unplugged both end the simulator; only a bootloader command leads on to
            // the bootloader.
            if (outcome.kind != sim::NormalOutcome::Kind::EnterBootloader) break;
            // Kept for the next bootloader run, which writes it into its report.
            entered_by = outcome.command;
            LOG_INFO("Bootloader appears in {} s", options.bootloader_delay_s);
            if (!sim::StopSignal::sleep(seconds(options.bootloader_delay_s))) break;
            bootloader = true;
        }
    }
    LOG_INFO("quarn-sim stopped");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    vlog::configure(false, ".");
    sim::SimOptions options;
    try {
        options = sim::parse_options(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quarn-sim: %s\n", e.what());
        // Exit status is 2 for bad options, 1 when running throws, and 0 otherwise.
        return 2;
    }
    if (options.help) {
        std::fputs(sim::help_text().c_str(), stdout);
        return 0;
    }
    try {
        return run(options);
    } catch (const std::exception& e) {
        LOG_CRITICAL("quarn-sim: {}", e.what());
        return 1;
    }
}
