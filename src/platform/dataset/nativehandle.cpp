/*
 * Gets the raw sqlite3 or libpq connection out of a QtSql connection, so that direct library calls
 * run on the same session as the driver. The Database overloads check the dialect, throw when
 * there is no handle and, for PostgreSQL, drain pending results first; the QSqlDatabase overloads
 * just return nullptr.
 */
#include "platform/dataset/nativehandle.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <QSqlDriver>
#include <QVariant>

#include "platform/dataset/database.h"

namespace pi {

namespace {
// The driver's variant holds the handle pointer itself. constData() is untyped, so the type name
// must match before the cast.
template <class Handle>
Handle* driverHandle(const QSqlDatabase& db, const char* typeName) {
  const QVariant h = db.driver() ? db.driver()->handle() : QVariant();
  if (!h.isValid() || !h.constData() || qstrcmp(h.typeName(), typeName) != 0) return nullptr;
  return *static_cast<Handle* const*>(h.constData());
}
}  // namespace

sqlite3* sqliteHandle(const QSqlDatabase& db) { return driverHandle<sqlite3>(db, "sqlite3*"); }
PGconn* postgresHandle(const QSqlDatabase& db) { return driverHandle<PGconn>(db, "pg_conn*"); }

sqlite3* sqliteHandle(Database& db) {
  sqlite3* handle = db.dialect().isPostgres() ? nullptr : sqliteHandle(db.connection());
  if (!handle) throw DbError(QStringLiteral("Conexão SQLite sem handle nativo."));
  return handle;
}

PGconn* postgresHandle(Database& db) {
  PGconn* conn = db.dialect().isPostgres() ? postgresHandle(db.connection()) : nullptr;
  if (!conn)
    throw DbError(QStringLiteral("Conexão PostgreSQL sem handle nativo (%1).")
                      .arg(QLatin1String(db.connection().driver()->handle().typeName())));
  // The driver reads a statement's outcome only when it needs to: a finished statement's
  // status may still wait on the connection, and is of no use to anyone now.
  if (PQtransactionStatus(conn) == PQTRANS_ACTIVE)
    while (PGresult* r = PQgetResult(conn)) PQclear(r);
  if (PQtransactionStatus(conn) == PQTRANS_ACTIVE)
    throw DbError(QStringLiteral("Conexão ocupada: outro comando ainda está em andamento."));
  return conn;
}

// rc may be an extended code, whose low byte is the primary one: 2067 (unique constraint) is
// reported as 19.
DbError sqliteError(sqlite3* handle, int rc) {
  return DbError::fromEngine(QString::fromUtf8(sqlite3_errmsg(handle)), QString::number(rc & 0xff));
}

}  // namespace pi
