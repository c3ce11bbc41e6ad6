/*
 * Builds the update server's addresses from a base URL that is read from the environment variable
 * on every call. It falls back to the built-in address when the variable is unset, empty, or fails
 * unusable_because.
 */
#include "firmware/update_server.h"

#include <QUrl>

#include <cstdlib>
#include <mutex>

#include "logging/log.h"

namespace {

// Why the address cannot serve as a base, or empty when it can.
std::string unusable_because(const QUrl& url) {
    if (!url.isValid()) return "not a valid address";
    if (url.scheme() != "http" && url.scheme() != "https") return "scheme must be http or https";
    if (url.host().isEmpty()) return "no host";
    if ((!url.path().isEmpty() && url.path() != "/") || url.hasQuery() || url.hasFragment())
        return "only scheme, host and port are allowed";
    if (!url.userInfo().isEmpty()) return "user information is not allowed";
    return {};
}

QUrl base_url() {
    const char* env = std::getenv(UPDATE_SERVER_ENV);
    // Example: a value with surrounding spaces, scheme https, a host, port 8443 and path "/" is
    // trimmed and passes the checks. It then loses the lone "/", so the base ends at the port.
    if (env && *env) {
        const QUrl url(QString::fromUtf8(env).trimmed(), QUrl::StrictMode);
        const std::string reason = unusable_because(url);
        if (reason.empty()) {
            QUrl base = url;
            base.setPath(QString());
            return base;
        }
        // The static flag limits the warning to once per process, even if later calls see a
        // different bad value.
        static std::once_flag warned;
        std::call_once(warned, [&] {
            LOG_WARNING("{}=\"{}\" is not usable ({}); using {}", UPDATE_SERVER_ENV, env, reason, DEFAULT_UPDATE_SERVER);
        });
    }
    return QUrl(DEFAULT_UPDATE_SERVER);
}

}  // namespace

std::string update_server_base() { return base_url().toString().toStdString(); }

std::string system_image_url() { return update_server_base() + SYSTEM_IMAGE_PATH; }

std::string kernel_image_url() { return update_server_base() + KERNEL_IMAGE_PATH; }

std::string download_page_url() { return update_server_base() + DOWNLOAD_PAGE_PATH; }

std::string version_url() {
    QUrl url = base_url();
    // Any port in the base is replaced, so a base on port 8443 still gives port 5000 with path
    // /version.
    url.setPort(VERSION_PORT);
    url.setPath(VERSION_PATH);
    return url.toString().toStdString();
}
