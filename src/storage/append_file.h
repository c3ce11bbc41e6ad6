#pragma once
// A file that grows by appended pieces, each one on the disk before append() returns, so that a
// crash or a power cut loses at most the piece being written and never what was there before.

#include <cstdint>
#include <filesystem>
#include <string_view>

class AppendFile {
public:
    // Creates `file`, replacing one of the same name. Throws std::runtime_error naming the file and
    // the reason (folder missing or not writable, ...).
    explicit AppendFile(const std::filesystem::path& file);
    ~AppendFile();
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;

    // Writes `piece` at the end and flushes it to the disk. On failure (disk full, device gone)
    // the file is cut back to what it held before, so it never ends in half a piece, and
    // std::runtime_error is thrown.
    void append(std::string_view piece);
    // Closes the file; append() afterwards throws. The destructor closes too.
    void close();

    const std::filesystem::path& path() const { return _path; }
    std::uint64_t size() const { return _size; }

private:
    std::filesystem::path _path;
    int _fd = -1;
    std::uint64_t _size = 0;
};
