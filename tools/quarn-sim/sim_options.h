#pragma once
// Command-line options of quarn-sim.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "value_profiles.h"

namespace sim {

struct SimOptions {
    std::filesystem::path registry;
    std::optional<std::filesystem::path> command_log;
    ProfileSettings profile;
    double qi_rate_hz = 0.0;
    // Play the scripted Qi session (in a loop) instead of random packets.
    bool qi_session = false;
    bool burst = false;
    std::string serial_number = "QT2412000017";
    std::string software_version = "V2.13";
    std::string hardware_version = "HW_1.2";
    double bootloader_delay_s = 1.0;
    double restart_delay_s = 2.0;
    std::filesystem::path received_dir = "quarn-sim-received";
    // Where each plugged port gets a name of its own (a link to its pseudo-terminal), as a USB
    // device's by-id name: no later device takes it over once it is unplugged.
    std::optional<std::filesystem::path> link_dir;
    bool bootloader_never = false;
    std::optional<int> stall_after_blocks;
    std::optional<double> unplug_after_s;
    bool start_in_bootloader = false;
    bool help = false;
};

// Throws std::invalid_argument with a message for the user on a bad command line.
SimOptions parse_options(const std::vector<std::string>& args);

std::string help_text();

}  // namespace sim
