#pragma once
// The tester's bootloader on one plugged port: a YMODEM receiver that stores the image it gets.

#include <cstdint>
#include <filesystem>
#include <optional>

#include "command_log.h"
#include "port_registry.h"
#include "sim_options.h"

namespace sim {

struct BootloaderOutcome {
    enum class Kind { Stopped, Received };
    Kind kind = Kind::Stopped;
    std::filesystem::path report;
};

// Runs until an image has been received and stored, or the simulator stops. `entered_by` is the
// command that started the bootloader (3, 4, or 0 when started in it) and goes into the report.
BootloaderOutcome run_bootloader(const SimOptions& options, PortRegistry& registry, CommandLog& log,
                                 std::uint16_t entered_by);

}  // namespace sim
