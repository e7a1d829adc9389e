#pragma once

#include <QSqlDatabase>
#include <QString>

#include "platform/dataset/dberror.h"

struct sqlite3;
struct pg_conn;

namespace pi {

class Database;

// The driver's own connection of a SQLite or PostgreSQL database, for the bulk paths; throws
// DbError when the driver gives none.
sqlite3* sqliteHandle(Database& db);
// The PostgreSQL connection, free for a new command: a finished statement's outcome the driver
// has not read yet is read and dropped first. Throws DbError when a command is still running.
pg_conn* postgresHandle(Database& db);

// The same of any open QtSql connection, without the checks: nullptr when its driver is not
// that backend's.
sqlite3* sqliteHandle(const QSqlDatabase& db);
pg_conn* postgresHandle(const QSqlDatabase& db);

// The last error of a SQLite handle, classified as the driver's errors are.
DbError sqliteError(sqlite3* handle, int rc);

}  // namespace pi
