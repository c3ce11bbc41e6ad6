#pragma once
// Reading a session's CSV file: a record file ("time/s,voltage/V,current/A"), an export file (the
// same three columns, then power and resistance) or a quarn-cli stream (the three, then power).
// Only time, voltage and current are kept; the other columns are checked and dropped, since power
// and resistance follow from them.
//
// Rows are read in byte ranges that start at line starts, so that each core parses its own range;
// numbers are read exactly and without the locale (std::from_chars, with a faster exact path for
// the files' plain decimals). A row that is not whole and
// well-formed (a torn last line after a crash, text in a number field, a wrong column count) is
// counted with its line number and skipped: it never stops the reading.

#include <atomic>
#include <charconv>
#include <cstring>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// Why a file is not a session. The callers word it for their users.
enum class SessionFileProblem { Unreadable, Empty, Binary, NotSessionCsv, NoRows };

class SessionFileError : public std::runtime_error {
public:
    SessionFileError(SessionFileProblem problem, const std::string& message)
        : std::runtime_error(message), _problem(problem) {}
    SessionFileProblem problem() const { return _problem; }

private:
    SessionFileProblem _problem;
};

// The reader was asked to stop (the viewer's Cancel).
class ReadCancelled : public std::runtime_error {
public:
    ReadCancelled() : std::runtime_error("reading cancelled") {}
};

// The rows skipped: how many, and the line numbers (1 is the header) of the first of them.
struct MalformedRows {
    static constexpr std::size_t LINES_KEPT = 1000;
    std::uint64_t count = 0;
    std::vector<std::uint64_t> lines;

    void add(std::uint64_t line) {
        ++count;
        if (lines.size() < LINES_KEPT) lines.push_back(line);
    }
    // Appends `later`, whose line numbers are counted from `line_offset` lines further on.
    void merge(const MalformedRows& later, std::uint64_t line_offset);
};

// One row of a session: seconds on the record's clock, volts, amperes.
struct SessionRow {
    double time;
    double voltage;
    double current;
};

// Progress and Cancel shared with the thread that reads.
struct ReadControl {
    std::atomic<std::uint64_t> bytes_total{0};  // what bytes_done reaches at the end
    std::atomic<std::uint64_t> bytes_done{0};
    std::atomic<bool> cancel{false};
};

// A part of the file's rows: [begin, end) in bytes, starting at a line start.
struct ByteRange {
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
};

class SessionCsv {
public:
    enum class Layout { Record, Stream, Export };

    // Opens `file` and reads its header. Throws SessionFileError when the file cannot be read, is
    // empty, is binary or is not one of the three CSV layouts.
    explicit SessionCsv(const std::filesystem::path& file);
    ~SessionCsv();
    SessionCsv(const SessionCsv&) = delete;
    SessionCsv& operator=(const SessionCsv&) = delete;

    Layout layout() const { return _layout; }
    std::size_t columns() const { return _columns; }
    std::uint64_t size() const { return _size; }
    const std::filesystem::path& path() const { return _path; }

    // The rows' bytes cut into up to `parts` ranges at line starts.
    std::vector<ByteRange> split(std::size_t parts) const;

    // Calls row(line_number_in_range, parsed row) for each well-formed row of `range` in order, and
    // bad(line_number_in_range) for each malformed one; line numbers count from 0 at the range's
    // start. Returns the number of lines in the range. Adds the bytes read to control's count and
    // throws ReadCancelled when it is set.
    template <class RowFn, class BadFn>
    std::uint64_t for_each_row(const ByteRange& range, ReadControl* control, RowFn&& row, BadFn&& bad) const;

    // About how many lines `range` holds, judged by the lines at its start, with room to spare:
    // how much to set aside for its rows before reading them. May fall short where lines get
    // shorter further on.
    std::uint64_t estimate_lines(const ByteRange& range) const;

private:
    // Reads `range` in blocks that end at line ends, calling block(text) for each; the last block of
    // the file may end in a line without its line end.
    void _for_each_block(const ByteRange& range, ReadControl* control,
                         const std::function<void(std::string_view)>& block) const;
    // Parses the line starting at `p` into `out` and returns the start of the next line; null when
    // the line is malformed, blank, or lacks its line end before `end`.
    const char* _parse_line(const char* p, const char* end, SessionRow& out) const;

    std::filesystem::path _path;
    int _fd = -1;
    std::uint64_t _size = 0;
    std::uint64_t _rows_begin = 0;  // the byte after the header line
    Layout _layout = Layout::Record;
    std::size_t _columns = 3;
};

// Reads `range` row by row: a well-formed row is parsed straight from the block, with its line end;
// anything else is cut at its line end and reported, and a line lacking its line end at the end of
// the file is a torn row.
template <class RowFn, class BadFn>
std::uint64_t SessionCsv::for_each_row(const ByteRange& range, ReadControl* control, RowFn&& row, BadFn&& bad) const {
    std::uint64_t line_number = 0;
    SessionRow parsed{};
    _for_each_block(range, control, [&](std::string_view text) {
        const char* p = text.data();
        const char* const end = p + text.size();
        while (p < end) {
            if (const char* next = _parse_line(p, end, parsed)) {
                row(line_number++, parsed);
                p = next;
                continue;
            }
            const auto* eol = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
            const bool whole = eol != nullptr;
            std::string_view line(p, static_cast<std::size_t>((whole ? eol : end) - p));
            p = whole ? eol + 1 : end;
            if (whole && !line.empty() && line.back() == '\r') line.remove_suffix(1);
            // A blank line holds no measurement and loses none when passed over.
            if (!(whole && line.empty())) bad(line_number);
            ++line_number;
        }
    });
    return line_number;
}
