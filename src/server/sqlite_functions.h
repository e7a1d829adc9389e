#pragma once

#include <QSqlDatabase>
#include <QString>

namespace pi::server {

// Registers the server functions on an SQLite connection, with the connection's own
// session state (database user, current company). Case-sensitive LIKE and Unicode
// upper/lower make text comparisons behave as on the server.
void registerSqliteServerFunctions(QSqlDatabase& db, const QString& user);

}  // namespace pi::server

namespace pi::server {

// While one lives, the statements a server function runs on its own connection are its
// insides, not the caller's: a statement trace leaves them out.
class ServerFunctionScope {
 public:
  ServerFunctionScope();
  ~ServerFunctionScope();
  ServerFunctionScope(const ServerFunctionScope&) = delete;
  ServerFunctionScope& operator=(const ServerFunctionScope&) = delete;
};
bool insideServerFunction();

}  // namespace pi::server
