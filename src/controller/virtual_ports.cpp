/*
 * Lists serial ports from the platform's enumeration plus entries from a JSON file named by an
 * environment variable. read_virtual_ports reads and checks the whole file on each call and
 * returns either every entry or none. Each reason for rejecting the file goes through
 * note_unusable, which logs only when the path or reason differs from the last note. A successful
 * read clears the note, so a later failure is logged again. enumerate_serial_ports appends those
 * entries after QSerialPortInfo's ports.
 */
#include "controller/virtual_ports.h"

#include <QSerialPortInfo>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

#include "logging/log.h"

namespace {

// Last reason logged, so that a registry polled every few hundred milliseconds does not repeat
// the same DEBUG line on every call.
std::mutex g_note_mutex;
// Shared by all callers and guarded by g_note_mutex.
std::string g_last_note;

void note_unusable(const std::string& path, const std::string& reason) {
    // Path and reason are joined with a newline, so the pair compares as one string.
    const std::string note = path + '\n' + reason;
    {
        std::lock_guard lock(g_note_mutex);
        if (note == g_last_note) return;
        g_last_note = note;
    }
    LOG_DEBUG("No virtual serial ports from {}: {}", path, reason);
}

void note_usable() {
    std::lock_guard lock(g_note_mutex);
    g_last_note.clear();
}

// A missing or null key gives no ID. An integer outside 0..0xFFFF, such as 70000 or -1, or a
// non-integer such as 12.5 or "0x1234", throws and so rejects the whole file.
std::optional<int> optional_id(const nlohmann::json& entry, const char* key) {
    if (!entry.contains(key) || entry[key].is_null()) return std::nullopt;
    const auto& value = entry[key];
    if (!value.is_number_integer() || value.get<long long>() < 0 || value.get<long long>() > 0xFFFF)
        throw std::invalid_argument(std::string("\"") + key + "\" is not a USB identifier");
    return value.get<int>();
}

}  // namespace

std::vector<SerialPortEntry> read_virtual_ports() {
    const char* path = std::getenv(VIRTUAL_PORTS_ENV);
    // When the variable is unset or empty there is no registry, and nothing is logged.
    if (path == nullptr || *path == '\0') return {};

    std::ifstream file(path, std::ios::binary);
    if (!file) {
        note_unusable(path, "file cannot be read");
        return {};
    }
    std::stringstream text;
    text << file.rdbuf();

    // With exceptions off, a parse error yields a discarded value instead of throwing; empty text
    // is reported separately as "file is empty".
    const nlohmann::json doc = nlohmann::json::parse(text.str(), nullptr, /*allow_exceptions=*/false);
    if (doc.is_discarded()) {
        note_unusable(path, text.str().empty() ? "file is empty" : "file is not valid JSON");
        return {};
    }
    if (!doc.is_array()) {
        note_unusable(path, "expected a JSON array of port objects");
        return {};
    }
    std::vector<SerialPortEntry> ports;
    // One bad entry discards all entries, including the valid ones before it.
    try {
        for (const auto& entry : doc) {
            if (!entry.is_object()) throw std::invalid_argument("an entry is not an object");
            if (!entry.contains("port") || !entry["port"].is_string() || entry["port"].get<std::string>().empty())
                throw std::invalid_argument("an entry has no \"port\" text");
            SerialPortEntry port;
            port.port = entry["port"].get<std::string>();
            if (entry.contains("description") && !entry["description"].is_null()) {
                if (!entry["description"].is_string()) throw std::invalid_argument("\"description\" is not text");
                port.description = entry["description"].get<std::string>();
            }
            port.vid = optional_id(entry, "vid");
            port.pid = optional_id(entry, "pid");
            ports.push_back(std::move(port));
        }
    } catch (const std::exception& e) {
        note_unusable(path, e.what());
        return {};
    }
    note_usable();
    return ports;
}

std::vector<SerialPortEntry> enumerate_serial_ports() {
    std::vector<SerialPortEntry> ports;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        SerialPortEntry port;
        port.port = info.systemLocation().toStdString();
        port.description = info.description().toStdString();
        if (info.hasVendorIdentifier()) port.vid = info.vendorIdentifier();
        if (info.hasProductIdentifier()) port.pid = info.productIdentifier();
        ports.push_back(std::move(port));
    }
    // Nothing is deduplicated: a path listed by both the platform and the file appears twice.
    for (auto& port : read_virtual_ports()) ports.push_back(std::move(port));
    return ports;
}
