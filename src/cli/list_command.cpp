/*
 * Lists every attached tester, normal and bootloader, as tab-separated lines or, with --json, as
 * an array of objects that keeps key order. Output is flushed before the empty case throws. A JSON
 * caller therefore still gets an empty array, while the exit status reports that no tester was
 * found.
 */
#include <fmt/format.h>

#include <cstdio>
#include <nlohmann/json.hpp>

#include "cli/cli_error.h"
#include "cli/command_line.h"
#include "cli/commands.h"
#include "controller/discovery.h"

namespace {

struct FoundTester {
    DeviceEntry device;  // port, description
    const char* mode;
    int vid;
    int pid;
};

// Testers in normal mode first, then those in bootloader mode, each in the order of the port list.
std::vector<FoundTester> attached_testers() {
    std::vector<FoundTester> found;
    for (auto& d : find_all_devices()) found.push_back({std::move(d), "normal", QUARN_VID, QUARN_PID});
    for (auto& d : find_bootloader_devices())
        found.push_back({std::move(d), "bootloader", QUARN_BOOTLOADER_VID, QUARN_BOOTLOADER_PID});
    return found;
}

}  // namespace

int run_list(const CommandLine& line) {
    const auto testers = attached_testers();
    if (line.has_flag("--json")) {
        auto array = nlohmann::ordered_json::array();
        for (const auto& t : testers)
            array.push_back({{"port", t.device.first},
                             {"mode", t.mode},
                             {"vid", t.vid},
                             {"pid", t.pid},
                             {"description", t.device.second}});
        // Indents by four spaces. Invalid UTF-8 in a description is replaced rather than making
        // dump throw.
        fmt::print("{}\n", array.dump(4, ' ', false, nlohmann::json::error_handler_t::replace));
    } else {
        for (const auto& t : testers)
            fmt::print("{}\t{}\t{:04X}:{:04X}\t{}\n", t.device.first, t.mode, t.vid, t.pid, t.device.second);
    }
    std::fflush(stdout);
    if (testers.empty()) throw CliError(Exit::NoTester, "no tester found (USB 0906:5A3E or bootloader 07E7:5A42)");
    return static_cast<int>(Exit::Ok);
}
