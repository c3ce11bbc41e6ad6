#include "station/results_target.h"

#include <QUrl>

#include <fmt/format.h>

ResultsTarget ResultsTarget::parse(const std::string& text) {
    ResultsTarget target;
    // rfind with position 0 is a prefix test.
    if (text.rfind("postgresql://", 0) != 0 && text.rfind("postgres://", 0) != 0) {
        if (text.empty()) throw ResultsError("no results database given");
        target.sqlite_file = text;
        return target;
    }
    const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
    const auto fail = [&](const std::string& why) {
        // RemovePassword keeps any password out of the error text.
        throw ResultsError(fmt::format("results database {}: {}", url.toString(QUrl::RemovePassword).toStdString(), why));
    };
    if (!url.isValid()) fail("not a valid address");
    if (!url.password().isEmpty())
        fail("a password in the address would be stored in clear; give it in PGPASSWORD or ~/.pgpass");
    if (url.hasQuery() || url.hasFragment()) fail("the address takes no options");
    target.kind = Kind::Postgres;
    target.user = url.userName().toStdString();
    target.host = url.host().toStdString();
    // 5432 when the address names no port.
    target.port = url.port(5432);
    // The path "/db" gives "db"; "/a/b" gives "a/b", refused below.
    target.database = url.path().mid(1).toStdString();
    if (target.host.empty()) fail("the host is missing");
    if (target.database.empty() || target.database.find('/') != std::string::npos)
        fail("name one database after the host (postgresql://user@host/database)");
    return target;
}

std::string ResultsTarget::text() const {
    if (kind == Kind::Sqlite) return sqlite_file;
    const std::string user_part = user.empty() ? "" : user + "@";
    const std::string port_part = port == 5432 ? "" : fmt::format(":{}", port);
    return fmt::format("postgresql://{}{}{}/{}", user_part, host, port_part, database);
}
