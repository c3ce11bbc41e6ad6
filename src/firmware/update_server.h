#pragma once
// The maker's update server: one base address (scheme, host, optional port) for every request the
// application makes to it. VESK_UPDATE_SERVER replaces the built-in address (a test server, a
// mirror); firmware images and the download page use the base as given, the version endpoint
// the same scheme and host on port 5000.

#include <QString>
#include <QUrl>

inline constexpr const char* BUILT_IN_UPDATE_SERVER = "http://update.quarn.local";
inline constexpr int VERSION_ENDPOINT_PORT = 5000;

// The base address without a trailing slash.
QString update_server_base();
// A path on the base address, e.g. "/Firmware/firmwares/Quarn_MPP_V2.bin".
QUrl update_server_url(const QString& path);
// "/version" on port 5000 of the base address's host.
QUrl version_endpoint_url();
// The software download page, "/Quarn_GUI/".
QUrl download_page_url();
