/*
 * Writes the rows of a decoded packet table, in the table's row order, through a QSaveFile. Rows
 * are formatted by the qi text functions into a string, which is written out every ROWS_PER_WRITE
 * rows; at each of those points the progress callback may cancel. The file is committed only after
 * the last write and a flush succeed.
 */
#include "vesk_gui/windows/qi_decoded_export.h"

#include <QSaveFile>

#include <fmt/format.h>

#include <stdexcept>
#include <string>

#include "qi/qi_text.h"
#include "storage/replace_file.h"
#include "vesk_gui/windows/qi_packet_model.h"

namespace {

constexpr int ROWS_PER_WRITE = 5000;

void write_or_throw(QSaveFile& file, const std::string& text) {
    if (file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()))
        throw std::runtime_error(
            fmt::format("Cannot write {}: {}", file.fileName().toStdString(), file.errorString().toStdString()));
}

}  // namespace

QiExportFormat export_format_of(const QString& path) {
    return path.endsWith(".jsonl", Qt::CaseInsensitive) || path.endsWith(".json", Qt::CaseInsensitive)
               ? QiExportFormat::JsonLines
               : QiExportFormat::Csv;
}

bool export_decoded(const QiPacketModel& model, const QString& path, QiExportFormat format,
                    const std::function<bool(int, int)>& progress) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error(fmt::format("Cannot write {}: {}", path.toStdString(), file.errorString().toStdString()));
    const QiPacketStore& store = model.store();
    // Times are relative to store record 0, not to the first table row, so a table that shows only
    // later packets starts above zero.
    const double origin = store.size() ? store.record(0).monotonic_s : 0.0;
    const int rows = model.rowCount();
    std::string text;
    if (format == QiExportFormat::Csv) text.append(qi::CSV_HEADER).append(TEXT_EOL);
    for (int row = 0; row < rows; ++row) {
        const std::size_t i = model.store_index(row);
        const auto& r = store.record(i);
        const qi::PacketTime time{r.monotonic_s - origin, r.wall_ms};
        const qi::DecodedPacket packet = store.decoded(i);
        text += format == QiExportFormat::Csv ? qi::csv_line(packet, store.bytes(r), time)
                                              : qi::json_line(packet, store.bytes(r), time);
        text += format == QiExportFormat::Csv ? TEXT_EOL : "\n";
        // Example: for 12000 rows, progress is called at 5000 and 10000. The last 2000 rows are
        // written after the loop without a call.
        if ((row + 1) % ROWS_PER_WRITE == 0) {
            write_or_throw(file, text);
            text.clear();
            if (progress && !progress(row + 1, rows)) {
                // Returning before commit() leaves any file already at path as it was.
                file.cancelWriting();
                return false;
            }
        }
    }
    write_or_throw(file, text);
    // commit() does not notice a flush that wrote only part of the buffer (a full disk).
    if (!file.flush() || file.error() != QFileDevice::NoError || !file.commit())
        throw std::runtime_error(fmt::format("Cannot write {}: {}", path.toStdString(), file.errorString().toStdString()));
    return true;
}
