// quarn-cli: the tester from scripts and test benches, without a window.

#include <QCoreApplication>
#include <QGuiApplication>

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cli/cli_error.h"
#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/stop_request.h"
#include "logging/log.h"
#include "vesk_gui/core/setting.h"

namespace {

// The built-in defaults, or the named settings.json (which must exist: a command-line run never
// creates one).
Setting load_settings(const CommandLine& line) {
    Setting settings;
    if (const auto file = line.value("--settings")) {
        if (!std::filesystem::is_regular_file(*file))
            throw CliError(Exit::Failed, fmt::format("settings file not found: {}", *file));
        settings.load(*file);
    }
    return settings;
}

int run_command(const CommandLine& line) {
    const std::string& name = line.command->name;
    if (name == "list") return run_list(line);
    if (name == "summary") return run_summary(line);
    const Setting settings = load_settings(line);
    if (name == "stream") return run_stream(line, settings);
    if (name == "record") return run_record(line, settings);
    if (name == "output") return run_output(line, settings);
    if (name == "info") return run_info(line, settings);
    if (name == "qi") return run_qi(line, settings);
    if (name == "test") return run_test(line, settings);
    return run_flash(line, settings);
}

// A test run draws its report's chart and lays out its PDF, which takes Qt's fonts: a GUI
// application on the offscreen platform, since this program never shows a window.
std::unique_ptr<QCoreApplication> make_application(int& argc, char* argv[]) {
    if (argc > 1 && std::string(argv[1]) == "test") {
        if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return std::make_unique<QGuiApplication>(argc, argv);
    }
    return std::make_unique<QCoreApplication>(argc, argv);
}

}  // namespace

int main(int argc, char* argv[]) {
    const auto app = make_application(argc, argv);
    try {
        const CommandLine line = parse_command_line(std::vector<std::string>(argv + 1, argv + argc));
        if (line.help) {
            fmt::print("{}", line.command ? command_help(*line.command) : general_help());
            return 0;
        }
        if (!line.command) {
            fmt::print(stderr, "{}", general_help());
            return static_cast<int>(Exit::Usage);
        }
        // Standard error carries this program's own messages; the device link's log joins them
        // only for warnings, or for everything with --debug.
        vlog::configure(false, {});
        vlog::set_console_level(line.has_flag("--debug") ? vlog::Level::Debug : vlog::Level::Warning);
        StopRequest::install();
        return run_command(line);
    } catch (const CliError& e) {
        fmt::print(stderr, "quarn-cli: {}\n", e.what());
        return static_cast<int>(e.code());
    } catch (const std::exception& e) {
        fmt::print(stderr, "quarn-cli: {}\n", e.what());
        return static_cast<int>(Exit::Failed);
    }
}
