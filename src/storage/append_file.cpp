/*
 * Builds a file from whole pieces. append writes a piece in a loop until all of it is written,
 * forces it to the device, and only then adds its length to _size. When a write or the sync fails,
 * cut_back truncates the file to _size, the end of the last complete piece, and the error is
 * thrown. The functions in the anonymous namespace put the POSIX and Windows calls behind one set
 * of names.
 */
#include "storage/append_file.h"

#include <fmt/format.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

#ifdef _WIN32
#include <io.h>
#include <fcntl.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

std::runtime_error file_error(const std::filesystem::path& file, int error) {
    return std::runtime_error(fmt::format("Cannot write {}: {}", file.string(), std::strerror(error)));
}

#ifdef _WIN32
int open_replacing(const std::filesystem::path& file) {
    return _wopen(file.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}
long long write_some(int fd, const char* data, std::size_t n) {
    // _write takes an unsigned count, so each call writes at most 1 GiB (1 << 30 bytes) and append
    // loops for the rest.
    return _write(fd, data, static_cast<unsigned>(std::min<std::size_t>(n, 1u << 30)));
}
int sync_to_disk(int fd) { return _commit(fd); }
void cut_back(int fd, std::uint64_t size) { _chsize_s(fd, static_cast<long long>(size)); _lseeki64(fd, 0, SEEK_END); }
int close_fd(int fd) { return _close(fd); }
#else
int open_replacing(const std::filesystem::path& file) {
    // O_TRUNC empties an existing file, so the file starts at length 0 to match _size; O_CLOEXEC
    // keeps the descriptor out of child processes.
    return ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}
long long write_some(int fd, const char* data, std::size_t n) { return ::write(fd, data, n); }
int sync_to_disk(int fd) { return ::fdatasync(fd); }
void cut_back(int fd, std::uint64_t size) {
    // Best effort: a device that refuses the cut (a full disk refuses nothing here) keeps the tail.
    if (::ftruncate(fd, static_cast<off_t>(size)) == 0) ::lseek(fd, 0, SEEK_END);
}
int close_fd(int fd) { return ::close(fd); }
#endif

}  // namespace

AppendFile::AppendFile(const std::filesystem::path& file) : _path(file) {
    _fd = open_replacing(file);
    if (_fd < 0) throw file_error(file, errno);
}

AppendFile::~AppendFile() { close(); }

void AppendFile::close() {
    if (_fd >= 0) close_fd(_fd);
    _fd = -1;
}

void AppendFile::append(std::string_view piece) {
    // A closed object throws EBADF instead of writing through a stale descriptor number.
    if (_fd < 0) throw file_error(_path, EBADF);
    std::size_t done = 0;
    while (done < piece.size()) {
        const long long n = write_some(_fd, piece.data() + done, piece.size() - done);
        // An interrupted write wrote nothing, so the same range is tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that returns 0 sets no errno, so it is reported as a full disk.
            const int error = n < 0 ? errno : ENOSPC;
            // _size still excludes this piece, so the cut removes whatever part of it was already
            // written.
            cut_back(_fd, _size);
            throw file_error(_path, error);
        }
        done += static_cast<std::size_t>(n);
    }
    // Pipes and character devices cannot be synced (EINVAL); for them the write is all there is.
    if (sync_to_disk(_fd) != 0 && errno != EINVAL) {
        const int error = errno;
        cut_back(_fd, _size);
        throw file_error(_path, error);
    }
    // Counted only after the sync has succeeded, so _size is the end of the last piece known to be
    // on the device.
    _size += piece.size();
}
