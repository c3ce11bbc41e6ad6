#include "firmware/update_server.h"

#include <cstdlib>

QString update_server_base() {
    const char* configured = std::getenv("VESK_UPDATE_SERVER");
    QString base = configured && *configured ? QString::fromUtf8(configured) : QString(BUILT_IN_UPDATE_SERVER);
    while (base.endsWith('/')) base.chop(1);
    return base;
}

QUrl update_server_url(const QString& path) { return QUrl(update_server_base() + path); }

QUrl version_endpoint_url() {
    QUrl url(update_server_base());
    url.setPort(VERSION_ENDPOINT_PORT);
    url.setPath("/version");
    return url;
}

QUrl download_page_url() { return update_server_url("/Quarn_GUI/"); }
