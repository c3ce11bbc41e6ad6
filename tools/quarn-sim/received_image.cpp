/*
 * Saves a finished YMODEM transfer. The sender's file name is reduced to a safe base name, the
 * received bytes are written under it, and a JSON report with the SHA-256, block counts and a
 * completeness flag is written as NAME.json. Both files are written through replace_file_contents,
 * and the returned path points to the report.
 */
#include "received_image.h"

#include <cctype>
#include <stdexcept>

#include <QByteArray>
#include <QCryptographicHash>

#include <nlohmann/json.hpp>

#include "storage/replace_file.h"

namespace sim {

std::string safe_file_name(const std::string& name) {
    // Keeps only what follows the last '/' or '\\', so "fw/app v2.bin" gives "app v2.bin", which
    // the loop then turns into "app_v2.bin".
    const auto slash = name.find_last_of("/\\");
    std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    for (char& c : base)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-')) c = '_';
    // A name that ends in a separator, or is made only of dots such as "..", falls back to
    // "image.bin".
    if (base.empty() || base.find_first_not_of('.') == std::string::npos) base = "image.bin";
    return base;
}

std::filesystem::path store_received_image(const std::filesystem::path& dir, const YmodemReceiver::Result& result,
                                           std::uint16_t entered_by) {
    std::error_code ec;
    // Uses the error_code overload so that a failure comes out as std::runtime_error with the
    // folder in the message.
    std::filesystem::create_directories(dir, ec);
    if (ec) throw std::runtime_error("cannot create " + dir.string() + ": " + ec.message());
    const std::string stored = safe_file_name(result.name);
    const auto image_path = dir / stored;
    // The image is written before the report, so an existing report always refers to a stored
    // image.
    replace_file_contents(image_path, std::string_view(reinterpret_cast<const char*>(result.data.data()), result.data.size()));

    const QByteArray bytes(reinterpret_cast<const char*>(result.data.data()), static_cast<qsizetype>(result.data.size()));
    const std::string sha = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString();
    // With an announced size, the transfer is complete once the received bytes reach it; with
    // none, only the closing block marks it complete.
    const bool complete = result.announced_size ? result.received_bytes >= *result.announced_size : result.closing_block;

    nlohmann::ordered_json report;
    report["name"] = result.name;
    report["stored_as"] = image_path.string();
    report["size"] = result.data.size();
    // Written as JSON null when the header gave no size.
    report["announced_size"] = result.announced_size ? nlohmann::ordered_json(*result.announced_size) : nlohmann::ordered_json();
    report["received_bytes"] = result.received_bytes;
    report["sha256"] = sha;
    report["blocks"] = result.blocks;
    report["bad_blocks"] = result.bad_blocks;
    report["header_second_byte"] = result.header_second_byte;
    report["closing_block"] = result.closing_block;
    report["complete"] = complete;
    report["entered_by"] = entered_by;
    // The replace handler swaps invalid UTF-8 in the sender's name for U+FFFD instead of throwing
    // during dump.
    const std::string text = report.dump(4, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
    const auto report_path = dir / (stored + ".json");
    replace_file_contents(report_path, text);
    return report_path;
}

}  // namespace sim
