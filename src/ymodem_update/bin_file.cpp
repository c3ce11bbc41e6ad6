/*
 * Reads a firmware file from disk: its name split into stem and extension, its whole contents,
 * those contents cut into ymodem::DATA_BLOCK_SIZE chunks, and its size. GetFileData builds on
 * GetFileDataAll; the other functions stand alone. Each failure is logged and returned as an empty
 * optional.
 */
#include "ymodem_update/bin_file.h"

#include <filesystem>
#include <fstream>

#include "logging/log.h"
#include "ymodem_update/ymodem.h"

namespace fs = std::filesystem;

std::optional<std::pair<std::string, std::string>> GetFileName(const std::string& path) {
    const fs::path p(path);
    if (!p.has_filename()) {
        LOG_ERROR("No file name in \"{}\"", path);
        return std::nullopt;
    }
    return std::make_pair(p.stem().string(), p.extension().string());
}

std::optional<Bytes> GetFileDataAll(const std::string& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
        LOG_ERROR("Cannot read {}: {}", path, ec ? ec.message() : std::string("not a file"));
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    // The stream is opened at its end (ios::ate), so tellg gives the file size; a failed open
    // gives an empty buffer, and the check below rejects the stream.
    Bytes data(in ? static_cast<std::size_t>(in.tellg()) : 0, '\0');
    if (!in || !in.seekg(0) || !in.read(data.data(), static_cast<std::streamsize>(data.size()))) {
        LOG_ERROR("Cannot read {}", path);
        return std::nullopt;
    }
    return data;
}

std::optional<std::vector<Bytes>> GetFileData(const std::string& path) {
    const auto data = GetFileDataAll(path);
    if (!data) return std::nullopt;
    std::vector<Bytes> chunks;
    // A 2500-byte file gives chunks at 0, 1024 and 2048 of 1024, 1024 and 452 bytes; an empty file
    // gives an empty vector, not nullopt.
    for (std::size_t at = 0; at < data->size(); at += ymodem::DATA_BLOCK_SIZE)
        chunks.push_back(data->substr(at, ymodem::DATA_BLOCK_SIZE));
    return chunks;
}

std::optional<std::uint64_t> GetFileSize(const std::string& path) {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (ec) {
        LOG_ERROR("Cannot get the size of {}: {}", path, ec.message());
        return std::nullopt;
    }
    return size;
}
