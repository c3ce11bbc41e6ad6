#pragma once
// Where results go: a SQLite file, or a PostgreSQL database shared by a line of stations, given
// as "postgresql://user@host[:port]/database". A password never appears in the address (it would
// end up in settings and logs): the database client takes it from PGPASSWORD or ~/.pgpass.

#include <stdexcept>
#include <string>

class ResultsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ResultsTarget {
    enum class Kind { Sqlite, Postgres };
    Kind kind = Kind::Sqlite;
    std::string sqlite_file;
    std::string user;
    std::string host;
    int port = 5432;
    std::string database;

    // Throws ResultsError for an address that is not one of the two forms, or carries a password.
    static ResultsTarget parse(const std::string& text);
    // The address as given, for queueing and messages (never holds a password).
    std::string text() const;
};
