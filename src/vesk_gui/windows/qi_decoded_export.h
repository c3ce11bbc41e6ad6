#pragma once
// "Export Decoded": the packets a decoded table shows, written as CSV (qi::CSV_HEADER and one row
// per packet) or as JSON lines (one object per packet, the same as `quarn-cli qi --json`). Times
// are seconds since the first packet stored. The file is written beside its final name and renamed
// over it when complete, so a crash or a cancel never leaves half a file where a whole one stood.

#include <QString>

#include <functional>

class QiPacketModel;

enum class QiExportFormat { Csv, JsonLines };

// The format a file name asks for: JSON lines for ".jsonl" and ".json", CSV otherwise.
QiExportFormat export_format_of(const QString& path);

// Writes the model's rows to `path`. `progress(done, total)` is called every few thousand rows and
// returns false to cancel; the function then returns false and leaves no file. Throws
// std::runtime_error naming the file when it cannot be written.
bool export_decoded(const QiPacketModel& model, const QString& path, QiExportFormat format,
                    const std::function<bool(int done, int total)>& progress = {});
