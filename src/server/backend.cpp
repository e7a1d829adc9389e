/*
 * Tells the backend from Qt's driver name, with SQLite as the default.
 */
#include "server/backend.h"

namespace pi::server {

Backend backendOf(const QSqlDatabase& db) {
  return db.driverName().startsWith(QLatin1String("QPSQL")) ? Backend::PostgreSQL : Backend::SQLite;
}

}  // namespace pi::server
