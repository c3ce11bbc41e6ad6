// A session file as it may come from a disk: a torn last line, text in a number field, stray
// columns, line ends of any kind. Read as one byte range or cut into several (as the reader's
// threads share a file), it gives the same rows and the same skipped lines.
//
// The ranges are read one after another here: threads would add nothing to the parsing but their
// start-up to every input.
//
// The first byte chooses the file's first line (one of the three layouts' headers, or none, so
// that the rest is the whole file): the fuzzer's time goes to the rows rather than to finding a
// header by chance.

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "sessions/session_csv.h"

namespace {

struct Read {
    std::vector<double> values;          // time, voltage, current of each row
    std::vector<std::uint64_t> skipped;  // line numbers in the file, the header being line 1
};

// Reads the rows of `ranges` in order, numbering lines across them.
Read read_ranges(const SessionCsv& csv, const std::vector<ByteRange>& ranges) {
    Read read;
    std::uint64_t first_line = 2;
    for (const ByteRange& range : ranges) {
        const std::uint64_t lines = csv.for_each_row(
            range, nullptr,
            [&](std::uint64_t, const SessionRow& row) {
                read.values.insert(read.values.end(), {row.time, row.voltage, row.current});
            },
            [&](std::uint64_t line) { read.skipped.push_back(first_line + line); });
        first_line += lines;
    }
    return read;
}

// Equal to the bit, so that two NaN read from the same text compare equal too.
bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
    return std::ranges::equal(a, b, [](double x, double y) {
        return std::bit_cast<std::uint64_t>(x) == std::bit_cast<std::uint64_t>(y);
    });
}

// The file lives in memory, written over for each input: the reader takes it by its path.
int file_descriptor() {
    static const int fd = memfd_create("session.csv", MFD_CLOEXEC);
    FUZZ_CHECK(fd >= 0);
    return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static constexpr std::string_view HEADERS[] = {
        "time/s,voltage/V,current/A\n",
        "time/s,voltage/V,current/A,power/W\n",
        "\xEF\xBB\xBFtime/s,voltage/V,current/A,power/W,resistance/ohm\r\n",
        "",
    };
    std::string text(HEADERS[data[0] % std::size(HEADERS)]);
    text.append(reinterpret_cast<const char*>(data) + 1, size - 1);

    const int fd = file_descriptor();
    FUZZ_CHECK(ftruncate(fd, 0) == 0);
    FUZZ_CHECK(pwrite(fd, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size()));
    const std::string path = "/proc/self/fd/" + std::to_string(fd);

    std::optional<SessionCsv> csv;
    try {
        csv.emplace(path);
    } catch (const SessionFileError&) {
        return 0;
    }
    const Read whole = read_ranges(*csv, csv->split(1));
    const Read parts = read_ranges(*csv, csv->split(3));
    FUZZ_CHECK(same_bits(whole.values, parts.values));
    FUZZ_CHECK(whole.skipped == parts.skipped);
    return 0;
}
