#include "server/connection.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>
#include <algorithm>

#include "server/sqlite_functions.h"

namespace pi::server {

bool isBusyError(const QSqlError& error) {
  const QString code = error.nativeErrorCode();
  // SQLITE_BUSY, SQLITE_LOCKED; lock_not_available, deadlock_detected.
  if (code == QLatin1String("5") || code == QLatin1String("6") || code == QLatin1String("55P03") ||
      code == QLatin1String("40P01"))
    return true;
  const QString text = error.databaseText();
  return text.contains(QLatin1String("database is locked")) || text.contains(QLatin1String("database table is locked"));
}

bool isMissingObjectError(const QSqlError& error) {
  const QString code = error.nativeErrorCode();
  // undefined_table, invalid_schema_name; SQLite names what it did not find.
  if (code == QLatin1String("42P01") || code == QLatin1String("3F000")) return true;
  const QString text = error.databaseText();
  return text.contains(QLatin1String("no such table")) || text.contains(QLatin1String("unknown database"));
}

bool isServerLocation(const QString& location) {
  return location.startsWith(QLatin1String("postgresql://")) || location.startsWith(QLatin1String("postgres://"));
}

namespace {

QString connectionNameOr(const ConnectionOptions& o) {
  return o.connectionName.isEmpty() ? QStringLiteral("erp-") + QUuid::createUuid().toString(QUuid::WithoutBraces)
                                    : o.connectionName;
}

// Lets go of a connection that failed to open or to prepare, then throws `message`.
[[noreturn]] void discard(QSqlDatabase& db, const QString& name, const QString& message) {
  db.close();
  db = QSqlDatabase();
  QSqlDatabase::removeDatabase(name);
  throw ConnectionError(message);
}

// Runs `prepare` on a freshly opened connection; any failure discards the connection.
template <class F>
void prepareOrDiscard(QSqlDatabase& db, const QString& name, F&& prepare) {
  try {
    prepare();
  } catch (const ConnectionError& e) {
    discard(db, name, e.message());
  }
}

void execOrThrow(QSqlDatabase& db, const QString& sql, const QString& what) {
  QSqlQuery q(db);
  if (q.exec(sql)) return;
  if (isBusyError(q.lastError())) throw ConnectionError(kBancoOcupado, true);
  throw ConnectionError(what + QStringLiteral(": ") + q.lastError().text());
}

// The first column of a one-row read made while preparing a connection.
QVariant readOrThrow(QSqlDatabase& db, const QString& sql, const QString& what) {
  QSqlQuery q(db);
  if (!q.exec(sql)) {
    if (isBusyError(q.lastError())) throw ConnectionError(kBancoOcupado, true);
    throw ConnectionError(what + QStringLiteral(": ") + q.lastError().text());
  }
  return q.next() ? q.value(0) : QVariant();
}

QSqlDatabase openSqlite(const ConnectionOptions& o) {
  const QDir dir(o.location);
  const QString mainFile = dir.filePath(QStringLiteral("main.db"));
  if (!o.create) {
    if (!dir.exists())
      throw ConnectionError(QStringLiteral("Banco de dados não encontrado: a pasta \"%1\" não existe.").arg(o.location));
    if (!QFileInfo::exists(mainFile))
      throw ConnectionError(QStringLiteral("Banco de dados não encontrado: \"%1\" não existe.").arg(mainFile));
    for (const char* schema : kSchemas) {
      const QString f = dir.filePath(QLatin1String(schema) + QStringLiteral(".db"));
      if (!QFileInfo::exists(f))
        throw ConnectionError(QStringLiteral("Banco de dados incompleto: \"%1\" não existe.").arg(f));
    }
  } else if (!QDir().mkpath(o.location)) {
    throw ConnectionError(QStringLiteral("Não foi possível criar a pasta do banco de dados \"%1\".").arg(o.location));
  }
  const QString name = connectionNameOr(o);
  QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
  db.setDatabaseName(mainFile);
  // Another workstation may hold a write lock for a while; wait for it instead of failing.
  db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(std::max(0, o.busyTimeoutSeconds) * 1000));
  if (!db.open())
    discard(db, name, QStringLiteral("Não foi possível abrir o banco de dados \"%1\": %2").arg(mainFile, db.lastError().text()));
  prepareOrDiscard(db, name, [&] {
    // A transaction that spans schema files commits atomically only with a rollback journal.
    execOrThrow(db, QStringLiteral("PRAGMA journal_mode = DELETE"), QStringLiteral("journal"));
    execOrThrow(db, QStringLiteral("PRAGMA case_sensitive_like = ON"), QStringLiteral("like"));
    // A writer keeps its changed pages in memory until it commits instead of spilling them
    // into the files mid-transaction, which would take the exclusive lock for the rest of
    // it: readers then read on while a long file is stored, and wait only for the commit.
    execOrThrow(db, QStringLiteral("PRAGMA cache_spill = OFF"), QStringLiteral("cache"));
    for (const char* schema : kSchemas) {
      QSqlQuery q(db);
      q.prepare(QStringLiteral("ATTACH DATABASE :file AS %1").arg(QLatin1String(schema)));
      q.bindValue(QStringLiteral(":file"), dir.filePath(QLatin1String(schema) + QStringLiteral(".db")));
      if (!q.exec())
        throw ConnectionError(QStringLiteral("Não foi possível anexar o esquema %1: %2")
                                  .arg(QLatin1String(schema), q.lastError().text()));
      execOrThrow(db, QStringLiteral("PRAGMA %1.journal_mode = DELETE").arg(QLatin1String(schema)),
                  QStringLiteral("journal"));
    }
    // Written only when missing: an opening that writes would wait behind every writer.
    const bool hasDual =
        readOrThrow(db, QStringLiteral("SELECT COUNT(*) FROM main.sqlite_master WHERE type = 'table' AND name = 'dual'"),
                    QStringLiteral("dual"))
            .toInt() > 0;
    if (!hasDual || readOrThrow(db, QStringLiteral("SELECT COUNT(*) FROM main.dual"), QStringLiteral("dual")).toInt() == 0) {
      execOrThrow(db, QStringLiteral("CREATE TABLE IF NOT EXISTS main.dual (dummy TEXT)"), QStringLiteral("dual"));
      execOrThrow(db, QStringLiteral("INSERT INTO main.dual (dummy) SELECT 'X' WHERE NOT EXISTS (SELECT 1 FROM main.dual)"),
                  QStringLiteral("dual"));
    }
    registerSqliteServerFunctions(db, o.user.isEmpty() ? QStringLiteral("VELTA") : o.user);
  });
  return db;
}

QSqlDatabase openPostgres(const ConnectionOptions& o) {
  const QUrl url(o.location);
  if (!url.isValid() || url.path().size() <= 1)
    throw ConnectionError(QStringLiteral("Endereço PostgreSQL inválido: informe postgresql://usuario@servidor:porta/banco."));
  const QUrlQuery query(url);
  QString host = url.host();
  if (query.hasQueryItem(QStringLiteral("host"))) host = query.queryItemValue(QStringLiteral("host"), QUrl::FullyDecoded);
  QString user = url.userName(QUrl::FullyDecoded);
  if (user.isEmpty()) user = o.user;
  QString password = o.password;
  if (password.isEmpty()) password = url.password(QUrl::FullyDecoded);
  if (password.isEmpty()) password = qEnvironmentVariable("PGPASSWORD");

  const QString name = connectionNameOr(o);
  QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
  if (!db.isValid()) {
    QSqlDatabase::removeDatabase(name);
    throw ConnectionError(QStringLiteral("O driver PostgreSQL (QPSQL) não está instalado."));
  }
  db.setHostName(host);
  int port = url.port();
  if (query.hasQueryItem(QStringLiteral("port"))) port = query.queryItemValue(QStringLiteral("port")).toInt();
  if (port > 0) db.setPort(port);
  db.setDatabaseName(url.path().mid(1));
  db.setUserName(user);
  db.setPassword(password);
  db.setConnectOptions(QStringLiteral("connect_timeout=10;application_name=prodimport"));
  // The password never goes into the message.
  if (!db.open())
    discard(db, name,
            QStringLiteral("Não foi possível conectar ao servidor PostgreSQL %1/%2 como \"%3\": %4")
                .arg(host.isEmpty() ? QStringLiteral("localhost") : host, url.path().mid(1), user, db.lastError().text()));
  // Numbers come back as exact text; the dataset converts them.
  db.setNumericalPrecisionPolicy(QSql::HighPrecision);
  prepareOrDiscard(db, name, [&] {
    execOrThrow(db, QStringLiteral("SET search_path TO public"), QStringLiteral("search_path"));
    execOrThrow(db, QStringLiteral("SET DateStyle TO 'ISO, DMY'"), QStringLiteral("DateStyle"));
    // A command behind another session's row lock ends with a message instead of waiting
    // for good.
    execOrThrow(db, QStringLiteral("SET lock_timeout TO %1").arg(std::max(0, o.lockTimeoutSeconds) * 1000),
                QStringLiteral("lock_timeout"));
  });
  return db;
}

}  // namespace

QSqlDatabase openErpDatabase(const ConnectionOptions& options) {
  if (options.location.trimmed().isEmpty()) throw ConnectionError(QStringLiteral("Banco de dados não informado."));
  return isServerLocation(options.location) ? openPostgres(options) : openSqlite(options);
}

void closeErpDatabase(const QString& connectionName) {
  {
    QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    if (db.isValid()) db.close();
  }
  QSqlDatabase::removeDatabase(connectionName);
}

}  // namespace pi::server
