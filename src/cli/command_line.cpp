/*
 * Holds every quarn-cli command and option as data, parses the arguments against that data and
 * builds the help texts from it. parse_command_line accepts only help before the command name.
 * After it, the parser sorts the words into positional arguments, flags and valued options, and
 * each option is checked against the command's own list and then the common list. The CommandLine
 * accessors convert the stored option texts when they are called, throwing usage errors for bad
 * text.
 */
#include "cli/command_line.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "cli/cli_error.h"

namespace {

// These two specs are shared by several commands' option lists.
const OptionSpec PORT{"--port", "P", "the tester's serial port (default: the first tester found by its USB identifiers)"};
const OptionSpec PERIOD{"--period", "MS", "the tester's streaming interval in milliseconds, 1 to 65535 (default 20)"};

// Options every command takes.
const std::vector<OptionSpec>& common_options() {
    // This is a function-local static, built on first use; find_option returns pointers into it
    // that stay valid until the process ends.
    static const std::vector<OptionSpec> options{
        {"--settings", "FILE",
         "take baud rate, fallback port, calibration and zero thresholds from this settings.json "
         "(default: the built-in defaults; no settings file is read or written)"},
        {"--debug", "", "write the device link's debug log to standard error"},
        {"--help", "", "this text"},
    };
    return options;
}

// The command's own options are searched first, so a command option takes precedence over a common
// one with the same name.
const OptionSpec* find_option(const CommandSpec& command, const std::string& name) {
    for (const auto* list : {&command.options, &common_options()})
        for (const auto& option : *list)
            if (option.name == name) return &option;
    return nullptr;
}

// Every usage error ends with the "(see --help)" hint.
CliError usage_error(const std::string& message) { return CliError(Exit::Usage, message + " (see --help)"); }

// "  --name VALUE      help text", the help wrapped at word boundaries under its first line.
std::string option_lines(const std::vector<OptionSpec>& options) {
    // The help column is 2 spaces, a head padded to 17 and 1 space, so each help line gets 96 - 20
    // = 76 characters. A head longer than 17 is not cut and pushes its first line to the right.
    constexpr std::size_t HELP_COLUMN = 20, WIDTH = 96;
    std::string text;
    for (const auto& o : options) {
        const std::string head = o.value_name.empty() ? o.name : o.name + " " + o.value_name;
        std::string row = fmt::format("  {:<17} ", head);
        std::size_t start = 0;
        // Example: 100 characters of help with spaces at 70 and 80. rfind(' ', 76) gives 70, so
        // the first line holds characters 0 to 69 and start becomes 71. The remaining 29
        // characters fit on the second line.
        while (start < o.help.size()) {
            std::size_t end = o.help.size();
            if (end - start > WIDTH - HELP_COLUMN) {
                end = o.help.rfind(' ', start + WIDTH - HELP_COLUMN);
                // rfind can land on the space just before start, or find no space at all. In that
                // case the line runs on to the next space forward, past 76 characters, or to the
                // end of the text.
                if (end == std::string::npos || end <= start) end = o.help.find(' ', start + 1);
                if (end == std::string::npos) end = o.help.size();
            }
            // Lines after the first are indented to the help column; the first already sits there
            // after the head.
            if (start > 0) row += std::string(HELP_COLUMN, ' ');
            row += o.help.substr(start, end - start) + "\n";
            // This skips the space at the break, so the next line does not start with it.
            start = end < o.help.size() ? end + 1 : end;
        }
        text += row;
    }
    return text;
}

}  // namespace

// The specs are built once; CommandLine::command points into this vector. Each details text ends
// in a newline, which command_help's layout relies on.
const std::vector<CommandSpec>& command_specs() {
    static const std::vector<CommandSpec> specs{
        {"list", "", 0, "list the testers attached, in normal and bootloader mode",
         "One line per tester: port, mode (normal or bootloader), USB vendor:product identifiers and\n"
         "description, separated by tabs. Exit status 2 when no tester is attached.\n",
         {{"--json", "", "a JSON array of {\"port\", \"mode\", \"vid\", \"pid\", \"description\"} instead"}}},
        {"stream", "", 0, "stream measurements to standard output as CSV",
         "Connects, starts the tester's measurement stream and writes one CSV line per measurement\n"
         "frame: time in seconds since the first frame, voltage (V), current (A) and power (W), after\n"
         "the header line \"time/s,voltage/V,current/A,power/W\". Ends when the duration is over, on\n"
         "Ctrl-C, or when the reader of the output goes away; the tester's stream is stopped\n"
         "(\"getmsg 0\") in every case. Exit status 3 when the tester is lost or falls silent; the lines\n"
         "written until then stay.\n",
         {PERIOD, {"--duration", "S", "stop after S seconds (default: until Ctrl-C)"}, PORT}},
        {"record", "FILE", 1, "record measurements into a CSV file in the recorder's format",
         "Like stream, into FILE in the format of the application's recorder (\"time/s,voltage/V,\n"
         "current/A\"; the first frame fixes the time origin). The file is written as the samples\n"
         "come, so a crash or an unplug keeps what was recorded. At the end a summary goes to standard\n"
         "output: samples, mean power and energy.\n",
         {{"--duration", "S", "record for S seconds (required; Ctrl-C ends earlier and keeps the file)"}, PERIOD, PORT}},
        {"flash", "IMAGE", 1, "update the tester's firmware from an image file",
         "Brings the tester into its bootloader, switches to the bootloader's port and sends IMAGE by\n"
         "YMODEM, then waits for the tester to come back in normal mode. Progress is a bar on a\n"
         "terminal and one line per step otherwise. Exit status 0 only when the tester is back in\n"
         "normal mode; 4 when the update failed or Ctrl-C stopped it (a tester left waiting in its\n"
         "bootloader is found there by the next \"quarn-cli flash\").\n",
         {{"--kernel", "", "update the kernel image (bootloader entry for the kernel) instead of the system"}, PORT}},
        {"output", "on|off", 1, "switch the tester's output on or off",
         "Sends \"OUTP ON\" or \"OUTP OFF\". The tester does not answer this command.\n", {PORT}},
        {"qi", "", 0, "print the Qi packets the tester captures, decoded",
         "Starts the tester's packet stream and prints one line per captured Qi packet until the\n"
         "duration is over or Ctrl-C: seconds since the first packet, direction (ASK: receiver to\n"
         "transmitter, FSK: transmitter to receiver), packet name and its fields in words, separated\n"
         "by tabs. The stream is stopped at the end. Exit status 3 when the tester is lost.\n"
         "With --json, one JSON object per line: \"t\", \"time\", \"dir\", \"bytes\", \"header\",\n"
         "\"name\", \"abbreviation\", \"checksum_ok\", \"checksum\", \"phase\", \"fields\" (and\n"
         "\"extra_bytes\", \"timeout_gap_s\" when they apply).\n",
         {{"--duration", "S", "stop after S seconds (default: until Ctrl-C)"},
          {"--json", "", "JSON lines instead of text"},
          PORT}},
        {"summary", "FILE", 1, "summarize a recorded session without a tester",
         "Reads FILE (a record file, an export or a stream's CSV) on all cores and prints its rows,\n"
         "duration, mean/min/max of voltage, current and power, energy in J and Wh and charge in mAh.\n"
         "Each row adds voltage x current x the time since the previous row to the energy (the first\n"
         "row adds nothing) and current x that time to the charge. Malformed rows (a torn last line,\n"
         "text in a number field, a wrong column count) are skipped and counted with their line\n"
         "numbers. Exit status 1 when FILE cannot be read or is not a session's CSV.\n",
         {{"--from", "S", "only rows whose time is at least S seconds"},
          {"--to", "S", "only rows whose time is at most S seconds"},
          {"--json", "", "one JSON object with the keys rows, duration_s, voltage, current, power (each "
                         "{\"mean\", \"min\", \"max\"}), energy_j, energy_wh, charge_mah, malformed_rows"}}},
        {"test", "PLAN", 1, "run a test plan on a unit: verdict, report, results database",
         "Runs the test plan PLAN (a JSON file, see the README) on the unit in the tester: streams\n"
         "measurements and the Qi packets, judges every rule, records the run as a session folder\n"
         "test_LABEL_TIME (in --sessions DIR), writes the report (HTML or PDF by FILE's extension)\n"
         "and stores the run in the results database. A database that cannot be reached keeps the\n"
         "run in the local results.db until a later run sends it. Exit status 0 when the unit passed,\n"
         "1 when it failed (or the run was stopped), 2 without a tester, 3 when the tester was lost\n"
         "(the run so far is recorded as failed), 64 for a wrong command line or a bad plan.\n",
         {{"--dut", "LABEL", "the unit's serial number or label (required)"},
          {"--report", "FILE", "the report to write, FILE.html or FILE.pdf (required)"},
          {"--duration", "S", "run for S seconds instead of the plan's duration"},
          {"--results", "TARGET",
           "a SQLite file or postgresql://user@host[:port]/database (password from PGPASSWORD or "
           "~/.pgpass; default: results.db in the current folder)"},
          {"--operator", "NAME", "who runs the test, for the report"},
          {"--sessions", "DIR", "where the run's session folder goes (default: the current folder)"},
          PERIOD,
          PORT}},
        {"info", "", 0, "show the tester's port, serial number and versions",
         "Asks the tester for its serial number and versions and prints those it answers within a\n"
         "second, one \"name: value\" line each.\n",
         {PORT}},
    };
    return specs;
}

// This is a linear search; a flag given twice appears twice in flags.
bool CommandLine::has_flag(const std::string& name) const {
    return std::find(flags.begin(), flags.end(), name) != flags.end();
}

std::optional<std::string> CommandLine::value(const std::string& name) const {
    const auto it = values.find(name);
    if (it == values.end()) return std::nullopt;
    return it->second;
}

// strtod skips leading whitespace and accepts exponents, so "1e3" gives 1000. isfinite rejects
// "inf" and "nan", and a trailing character such as "20x" leaves end on 'x' and fails.
std::optional<double> CommandLine::number(const std::string& name, double min, double max) const {
    const auto text = value(name);
    if (!text) return std::nullopt;
    char* end = nullptr;
    const double v = std::strtod(text->c_str(), &end);
    // An empty text must be checked on its own because strtod leaves end on its terminating '\0',
    // which would pass as 0.
    if (text->empty() || *end != '\0' || !std::isfinite(v) || v < min || v > max)
        throw usage_error(fmt::format("{} expects a number from {:g} to {:g}, got \"{}\"", name, min, max, *text));
    return v;
}

double CommandLine::number(const std::string& name, double min, double max, double fallback) const {
    return number(name, min, max).value_or(fallback);
}

long long CommandLine::integer(const std::string& name, long long min, long long max, long long fallback) const {
    const auto text = value(name);
    if (!text) return fallback;
    char* end = nullptr;
    // strtoll sets errno only on overflow, so it is cleared first. An out-of-range text such as
    // twenty nines clamps to LLONG_MAX and is caught by ERANGE.
    errno = 0;
    // Base 10 makes "0x10" stop at 'x', so the text is rejected.
    const long long v = std::strtoll(text->c_str(), &end, 10);
    if (text->empty() || *end != '\0' || errno == ERANGE || v < min || v > max)
        throw usage_error(fmt::format("{} expects a whole number from {} to {}, got \"{}\"", name, min, max, *text));
    return v;
}

CommandLine parse_command_line(const std::vector<std::string>& args) {
    CommandLine line;
    std::size_t i = 0;
    // Options before the command: only the common ones.
    for (; i < args.size() && args[i].starts_with("-"); ++i) {
        if (args[i] == "--help" || args[i] == "-h") line.help = true;
        else throw usage_error(fmt::format("unknown option \"{}\" before the command", args[i]));
    }
    // With no command, command stays null and the result holds only the help flag.
    if (i == args.size()) return line;

    const std::string name = args[i++];
    if (name == "help") {
        line.help = true;
        // "help record" parses as "record --help", and words after the command name are ignored.
        // "help nosuch" ends in the unknown-command error.
        if (i < args.size()) return parse_command_line({args[i], "--help"});
        return line;
    }
    // There is no break, but command names are unique, so at most one candidate matches.
    for (const auto& candidate : command_specs())
        if (candidate.name == name) line.command = &candidate;
    if (!line.command) throw usage_error(fmt::format("unknown command \"{}\"", name));

    for (; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Help is noted and parsing goes on, so unknown options after it are still reported.
        if (a == "-h" || a == "--help") {
            line.help = true;
            continue;
        }
        // Any word not starting with "--", such as "-5" or "on", is a positional argument.
        if (!a.starts_with("--")) {
            line.arguments.push_back(a);
            continue;
        }
        const OptionSpec* option = find_option(*line.command, a);
        if (!option) throw usage_error(fmt::format("{}: unknown option \"{}\"", name, a));
        if (option->value_name.empty()) {
            line.flags.push_back(a);
        } else {
            if (i + 1 >= args.size()) throw usage_error(fmt::format("{} needs a value ({})", a, option->value_name));
            // The next word is taken as the value even when it starts with "--"; for example,
            // "--port --json" sets the port to "--json". When an option is repeated, the last
            // value wins.
            line.values[a] = args[++i];
        }
    }
    // When help is asked for, the argument count is not checked, so "record --help" works without
    // FILE.
    if (line.help) return line;
    if (line.arguments.size() != line.command->argument_count) {
        if (line.command->argument_count == 0)
            throw usage_error(fmt::format("{} takes no argument, got \"{}\"", name, line.arguments.front()));
        // Both too few and too many arguments lead here, for example "record" alone gives "record
        // needs FILE".
        throw usage_error(fmt::format("{} needs {}", name, line.command->arguments));
    }
    return line;
}

std::string general_help() {
    std::string text =
        "Usage: quarn-cli COMMAND [options]\n"
        "       quarn-cli COMMAND --help\n\n"
        "The Quarn wireless-charging tester from scripts and test benches.\n\nCommands:\n";
    // Command names are padded to 8; the longest, "summary", has 7 characters.
    for (const auto& c : command_specs()) text += fmt::format("  {:<8} {}\n", c.name, c.summary);
    text +=
        "\nOptions of every command:\n" + option_lines(common_options()) +
        "\nExit status: 0 success, 1 other failure (files, settings), 2 no tester, 3 tester lost during\n"
        "the run, 4 firmware update failed, 64 wrong command line. Messages go to standard error.\n"
        "Testers are found by their USB identifiers (0906:5A3E, bootloader 07E7:5A42); the ports\n"
        "listed in the file named by VESK_VIRTUAL_PORTS count too (the simulated tester quarn-sim).\n";
    return text;
}

std::string command_help(const CommandSpec& c) {
    std::string usage = "quarn-cli " + c.name;
    if (!c.arguments.empty()) usage += " " + c.arguments;
    std::string summary = c.summary;
    // Every summary in command_specs is non-empty. The capital letter and the "." added below turn
    // the summary into a sentence.
    summary[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(summary[0])));
    // The details end in a newline, so "Options:" follows after one blank line; the command's
    // options come before the common ones.
    return fmt::format("Usage: {} [options]\n\n{}.\n\n{}\nOptions:\n{}{}", usage, summary, c.details,
                       option_lines(c.options), option_lines(common_options()));
}
