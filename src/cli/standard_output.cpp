/*
 * Writes and flushes standard output. It returns false on EPIPE, a vanished reader, and throws on
 * other errors. errno is cleared first so that an earlier call's EPIPE cannot count.
 */
#include "cli/standard_output.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/cli_error.h"

bool write_standard_output(std::string_view text) {
    errno = 0;
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
    if (written) return true;
    if (errno == EPIPE) return false;
    throw CliError(Exit::Failed, fmt::format("cannot write standard output: {}", std::strerror(errno)));
}
