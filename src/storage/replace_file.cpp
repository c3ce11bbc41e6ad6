#include "storage/replace_file.h"

#include <QFile>
#include <QSaveFile>

#include <fmt/format.h>

#include <stdexcept>

void replace_file_contents(const std::filesystem::path& file, std::string_view content) {
#ifdef _WIN32
    QSaveFile out(QString::fromStdWString(file.wstring()));
#else
    QSaveFile out(QFile::decodeName(QByteArray(file.native().c_str())));
#endif
    // QSaveFile buffers small writes and its commit() does not notice a flush that wrote only part
    // of them (a full disk): the file is flushed and checked here, before the rename.
    if (!out.open(QIODevice::WriteOnly) ||
        out.write(content.data(), static_cast<qint64>(content.size())) != static_cast<qint64>(content.size()) ||
        !out.flush() || out.error() != QFileDevice::NoError || !out.commit())
        throw std::runtime_error(fmt::format("Cannot write {}: {}", file.string(), out.errorString().toStdString()));
}
