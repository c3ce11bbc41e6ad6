#include <fmt/format.h>

#include "cli/cli_error.h"
#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/standard_output.h"
#include "sessions/session_summary.h"

int run_summary(const CommandLine& line) {
    constexpr double TIME_LIMIT = 1e12;
    const TimeWindow window{line.number("--from", -TIME_LIMIT, TIME_LIMIT), line.number("--to", -TIME_LIMIT, TIME_LIMIT)};
    if (window.from && window.to && *window.from > *window.to)
        throw CliError(Exit::Usage, fmt::format("--from {:g} lies after --to {:g} (see --help)", *window.from, *window.to));
    // A file that is not a session ends in main() with its reason and exit status 1.
    const SessionSummary summary = summarize_session(line.arguments.front(), window);
    write_standard_output(line.has_flag("--json") ? summary.json() + "\n" : summary.text());
    return 0;
}
