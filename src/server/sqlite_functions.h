#pragma once

#include <QSqlDatabase>
#include <QString>

namespace pi::server {

// Registers the server functions on an SQLite connection, with the connection's own
// session state (database user, current company). Case-sensitive LIKE and Unicode
// upper/lower make text comparisons behave as on the server.
void registerSqliteServerFunctions(QSqlDatabase& db, const QString& user);

}  // namespace pi::server
