#include "sessions/session_csv.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Big enough that a system call per block costs nothing, small enough to stay in the caches.
constexpr std::size_t BLOCK_BYTES = 4u << 20;
// The lines at a range's start that judge its length, and the room added to that judgement: the
// record's time grows a digit now and then, so later lines tend to be longer, not shorter.
constexpr std::size_t ESTIMATE_SAMPLE_BYTES = 64u << 10;
constexpr std::uint64_t ESTIMATE_SPARE_PERCENT = 110;
// A header longer than this is not one of ours.
constexpr std::size_t HEADER_BYTES = 4096;

constexpr std::string_view RECORD_HEADER = "time/s,voltage/V,current/A";
constexpr std::string_view STREAM_HEADER = "time/s,voltage/V,current/A,power/W";
constexpr std::string_view EXPORT_HEADER = "time/s,voltage/V,current/A,power/W,resistance/ohm";

std::size_t read_at(int fd, char* out, std::size_t n, std::uint64_t offset, const std::filesystem::path& path) {
    std::size_t done = 0;
    while (done < n) {
        const ssize_t got = ::pread(fd, out + done, n - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0)
            throw SessionFileError(SessionFileProblem::Unreadable,
                                   fmt::format("cannot read {}: {}", path.string(), std::strerror(errno)));
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

constexpr double POWERS_OF_TEN[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
constexpr int FAST_DIGITS = 15;

// Reads one number starting at `p`; null when there is none. The files hold printf's "%f" numbers,
// which take Clinger's fast path: at most 15 digits make an integer below 2^53 and a power of ten
// up to 10^15, both exact doubles, so the one rounding of their quotient gives the correctly rounded
// value, the same double std::from_chars gives. Anything else (more digits, an exponent) goes to
// std::from_chars itself.
const char* parse_number(const char* p, const char* end, double& out) {
    const char* const start = p;
    const bool negative = p != end && *p == '-';
    if (negative) ++p;
    std::uint64_t mantissa = 0;
    int digits = 0, decimals = 0;
    for (; p != end && static_cast<unsigned>(*p - '0') < 10; ++p, ++digits) mantissa = mantissa * 10 + static_cast<unsigned>(*p - '0');
    if (p != end && *p == '.')
        for (++p; p != end && static_cast<unsigned>(*p - '0') < 10; ++p, ++digits, ++decimals)
            mantissa = mantissa * 10 + static_cast<unsigned>(*p - '0');
    if (digits == 0 || digits > FAST_DIGITS || (p != end && (*p == 'e' || *p == 'E'))) {
        const auto [next, error] = std::from_chars(start, end, out);
        return error == std::errc() ? next : nullptr;
    }
    const double value = static_cast<double>(mantissa) / POWERS_OF_TEN[decimals];
    out = negative ? -value : value;
    return p;
}

void check_cancel(ReadControl* control) {
    if (control && control->cancel.load(std::memory_order_relaxed)) throw ReadCancelled();
}

}  // namespace

void MalformedRows::merge(const MalformedRows& later, std::uint64_t line_offset) {
    count += later.count;
    for (const auto line : later.lines) {
        if (lines.size() >= LINES_KEPT) break;
        lines.push_back(line + line_offset);
    }
}

SessionCsv::SessionCsv(const std::filesystem::path& file) : _path(file) {
    _fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (_fd >= 0 && ::fstat(_fd, &info) == 0 && !S_ISREG(info.st_mode)) {
        ::close(_fd);
        _fd = -1;
        errno = EISDIR;
    }
    if (_fd < 0)
        throw SessionFileError(SessionFileProblem::Unreadable,
                               fmt::format("cannot open {}: {}", file.string(), std::strerror(errno)));
    _size = static_cast<std::uint64_t>(info.st_size);
    if (_size == 0) {
        ::close(_fd);
        throw SessionFileError(SessionFileProblem::Empty, fmt::format("{} is empty", file.string()));
    }
    std::array<char, HEADER_BYTES> head{};
    const std::size_t got = read_at(_fd, head.data(), head.size(), 0, file);
    std::string_view text(head.data(), got);
    if (text.find('\0') != std::string_view::npos) {
        ::close(_fd);
        throw SessionFileError(SessionFileProblem::Binary, fmt::format("{} is not a text file", file.string()));
    }
    const std::size_t eol = text.find('\n');
    std::string_view header = text.substr(0, eol);
    if (!header.empty() && header.back() == '\r') header.remove_suffix(1);
    // A BOM comes with CSV files that went through a spreadsheet.
    if (header.starts_with("\xEF\xBB\xBF")) header.remove_prefix(3);
    if (header == RECORD_HEADER) {
        _layout = Layout::Record;
        _columns = 3;
    } else if (header == STREAM_HEADER) {
        _layout = Layout::Stream;
        _columns = 4;
    } else if (header == EXPORT_HEADER) {
        _layout = Layout::Export;
        _columns = 5;
    } else {
        ::close(_fd);
        throw SessionFileError(SessionFileProblem::NotSessionCsv,
                               fmt::format("{} is not a recording: its first line is not \"{}\" or \"{}\"",
                                           file.string(), RECORD_HEADER, EXPORT_HEADER));
    }
    _rows_begin = eol == std::string_view::npos ? _size : eol + 1;
}

SessionCsv::~SessionCsv() {
    if (_fd >= 0) ::close(_fd);
}

std::vector<ByteRange> SessionCsv::split(std::size_t parts) const {
    std::vector<ByteRange> ranges;
    parts = std::max<std::size_t>(parts, 1);
    const std::uint64_t bytes = _size - _rows_begin;
    std::uint64_t begin = _rows_begin;
    for (std::size_t i = 1; i <= parts && begin < _size; ++i) {
        std::uint64_t end = i == parts ? _size : _rows_begin + bytes * i / parts;
        // Move the cut to just after the next line end, so every range starts at a line start.
        if (end < _size) {
            std::array<char, 4096> probe{};
            for (std::uint64_t at = std::max(end, begin);; at += probe.size()) {
                const std::size_t got = read_at(_fd, probe.data(), probe.size(), at, _path);
                const auto* nl = static_cast<const char*>(std::memchr(probe.data(), '\n', got));
                if (nl) {
                    end = at + static_cast<std::uint64_t>(nl - probe.data()) + 1;
                    break;
                }
                if (got < probe.size()) {
                    end = _size;
                    break;
                }
            }
        }
        if (end > begin) ranges.push_back({begin, end});
        begin = end;
    }
    return ranges;
}

void SessionCsv::_for_each_block(const ByteRange& range, ReadControl* control,
                                 const std::function<void(std::string_view)>& block) const {
    // A range smaller than a block is read whole into a buffer of its size: small files and the
    // many short ranges of a small file cost no full block each.
    const auto buffer_bytes = static_cast<std::size_t>(std::min<std::uint64_t>(BLOCK_BYTES, range.end - range.begin));
    const auto buffer = std::make_unique_for_overwrite<char[]>(buffer_bytes);
    std::size_t carried = 0;  // a line begun in the previous block, moved to the front
    std::uint64_t at = range.begin;
    while (at < range.end) {
        check_cancel(control);
        if (carried == BLOCK_BYTES)
            throw SessionFileError(SessionFileProblem::NotSessionCsv,
                                   fmt::format("{} holds a line longer than {} bytes", _path.string(), BLOCK_BYTES));
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer_bytes - carried, range.end - at));
        const std::size_t got = read_at(_fd, buffer.get() + carried, want, at, _path);
        if (got == 0) break;  // the file was cut short while we read it
        at += got;
        if (control) control->bytes_done.fetch_add(got, std::memory_order_relaxed);
        std::string_view text(buffer.get(), carried + got);
        const std::size_t last_eol = text.rfind('\n');
        if (at < range.end && last_eol != std::string_view::npos) {
            block(text.substr(0, last_eol + 1));
            carried = text.size() - last_eol - 1;
            std::memmove(buffer.get(), buffer.get() + last_eol + 1, carried);
        } else if (at < range.end) {
            carried = text.size();
        } else {
            block(text);
            carried = 0;
        }
    }
    if (carried > 0) block(std::string_view(buffer.get(), carried));
}

std::uint64_t SessionCsv::estimate_lines(const ByteRange& range) const {
    std::array<char, ESTIMATE_SAMPLE_BYTES> sample{};
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(sample.size(), range.end - range.begin));
    const std::size_t got = read_at(_fd, sample.data(), want, range.begin, _path);
    const auto lines = static_cast<std::uint64_t>(std::count(sample.data(), sample.data() + got, '\n'));
    const std::uint64_t bytes = range.end - range.begin;
    // A first line longer than the sample is not one of ours: the few rows that may follow it are
    // added beyond the estimate.
    if (lines == 0) return bytes / std::max<std::size_t>(got, 1) + 1;
    return bytes * lines * ESTIMATE_SPARE_PERCENT / (got * 100) + lines;
}

const char* SessionCsv::_parse_line(const char* p, const char* end, SessionRow& out) const {
    double values[5];
    for (std::size_t column = 0; column < _columns; ++column) {
        p = parse_number(p, end, values[column]);
        if (!p || !std::isfinite(values[column]) || p == end) return nullptr;
        const char separator = column + 1 == _columns ? '\n' : ',';
        if (*p == '\r' && column + 1 == _columns && p + 1 != end) ++p;
        if (*p++ != separator) return nullptr;
    }
    out = {values[0], values[1], values[2]};
    return p;
}
