#pragma once
// Firmware images for tests and benchmarks: recognisable bytes (no long runs, fill bytes inside)
// and the SHA-256 that the simulator reports for what it received.

#include <QByteArray>
#include <QCryptographicHash>

#include <cstddef>
#include <string>

inline std::string firmware_image(std::size_t size, int seed = 7) {
    std::string image(size, '\0');
    for (std::size_t i = 0; i < size; ++i) image[i] = static_cast<char>((i * 131 + static_cast<std::size_t>(seed)) % 251);
    return image;
}

inline std::string sha256_hex(const std::string& data) {
    return QCryptographicHash::hash(QByteArray::fromStdString(data), QCryptographicHash::Sha256).toHex().toStdString();
}
