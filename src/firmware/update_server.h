#pragma once
// Where the maker's update server is and what the application fetches from it. The base address
// (scheme, host, optional port) comes from VESK_UPDATE_SERVER, or the built-in address when the
// variable is unset or unusable. Firmware images and the download page hang under the base as
// given; the version document lives on the same scheme and host, port 5000.

#include <string>

inline constexpr const char* UPDATE_SERVER_ENV = "VESK_UPDATE_SERVER";
inline constexpr const char* DEFAULT_UPDATE_SERVER = "http://update.quarn.example";
inline constexpr const char* FIRMWARE_USER_AGENT = "Pimlo-Controller/1.0";
inline constexpr const char* SYSTEM_IMAGE_PATH = "/Firmware/firmwares/Quarn_MPP_V2.bin";
inline constexpr const char* KERNEL_IMAGE_PATH = "/Firmware/firmwares/Norbek_MPP_Pass.bin";
inline constexpr const char* DOWNLOAD_PAGE_PATH = "/Quarn_GUI/";
inline constexpr const char* VERSION_PATH = "/version";
inline constexpr int VERSION_PORT = 5000;

// "http://host[:port]" without a trailing slash. An unusable VESK_UPDATE_SERVER (not http or
// https, no host, a path or query) is logged as a WARNING once and the built-in address is used.
std::string update_server_base();

std::string system_image_url();   // base + SYSTEM_IMAGE_PATH
std::string kernel_image_url();   // base + KERNEL_IMAGE_PATH
std::string download_page_url();  // base + DOWNLOAD_PAGE_PATH
std::string version_url();        // scheme://host:5000/version
