#include "storage/replace_file.h"

#include <QFile>
#include <QSaveFile>

#include <fmt/format.h>

#include <stdexcept>
#include <system_error>

namespace {

std::runtime_error write_error(const std::filesystem::path& file, const std::string& reason) {
    return std::runtime_error(fmt::format("Cannot write {}: {}", file.string(), reason));
}

// The temporary file is renamed over whatever `file` resolves to: over a device node or a pipe
// (a link to /dev/sda, a name picked in a dialog) that rename would put a regular file in the
// device's place. Only a regular file, or nothing yet, is ever replaced.
void refuse_other_than_regular(const std::filesystem::path& file) {
    std::error_code ec;
    const auto status = std::filesystem::status(file, ec);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
        throw write_error(file, std::filesystem::is_directory(status) ? "it is a folder" : "it is not a regular file");
}

}  // namespace

void replace_file_contents(const std::filesystem::path& file, std::string_view content) {
    refuse_other_than_regular(file);
#ifdef _WIN32
    QSaveFile out(QString::fromStdWString(file.wstring()));
#else
    QSaveFile out(QFile::decodeName(QByteArray(file.native().c_str())));
#endif
    // Unbuffered, so that each write reaches the system at once. A write the disk takes only part of
    // returns short without a reason; the next one fails with it ("No space left on device"), which
    // a buffered flush would have lost ("Unknown error").
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) throw write_error(file, out.errorString().toStdString());
    std::string_view rest = content;
    while (!rest.empty()) {
        const qint64 written = out.write(rest.data(), static_cast<qint64>(rest.size()));
        if (written <= 0) throw write_error(file, out.errorString().toStdString());
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
    if (!out.commit()) throw write_error(file, out.errorString().toStdString());
}
