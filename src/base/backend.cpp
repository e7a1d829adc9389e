/*
 * Tells the two engines apart by driver name and sorts their errors by native code first, then by
 * the engine's English text. Recognising a busy error also records it, in a process-wide counter
 * and in the noted engine texts, so asking twice about one error counts it twice.
 */
#include "base/backend.h"

#include "base/engineerror.h"

#include <QSqlQuery>
#include <atomic>

namespace pi {

Backend backendOf(const QSqlDatabase& db) {
  return db.driverName().startsWith(QLatin1String("QPSQL")) ? Backend::PostgreSQL : Backend::SQLite;
}

namespace {
std::atomic<int> busySeen{0};

bool busy(const QSqlError& error) {
  // Codes are compared whole, so an extended SQLite code such as 517 does not match "5" and is
  // recognised by its text below.
  const QString code = error.nativeErrorCode();
  // SQLITE_BUSY, SQLITE_LOCKED; lock_not_available, deadlock_detected.
  if (code == QLatin1String("5") || code == QLatin1String("6") || code == QLatin1String("55P03") ||
      code == QLatin1String("40P01"))
    return true;
  const QString text = error.databaseText();
  return text.contains(QLatin1String("database is locked")) || text.contains(QLatin1String("database table is locked"));
}
}  // namespace

bool isBusyError(const QSqlError& error) {
  if (!busy(error)) return false;
  ++busySeen;
  noteEngineFailure(EngineFailure::Busy, engineText(error));
  return true;
}

int busyErrorsSeen() { return busySeen.load(); }

bool isMissingObjectError(const QSqlError& error) {
  const QString code = error.nativeErrorCode();
  // undefined_table, invalid_schema_name; SQLite names what it did not find.
  if (code == QLatin1String("42P01") || code == QLatin1String("3F000")) return true;
  const QString text = error.databaseText();
  return text.contains(QLatin1String("no such table")) || text.contains(QLatin1String("unknown database"));
}

bool usesStandardStrings(const QSqlDatabase& db) {
  if (backendOf(db) != Backend::PostgreSQL) return true;
  QSqlQuery q(db);
  // A query that fails or returns no row counts as not having the setting.
  return q.exec(QStringLiteral("SHOW standard_conforming_strings")) && q.next() &&
         q.value(0).toString() == QLatin1String("on");
}

}  // namespace pi
