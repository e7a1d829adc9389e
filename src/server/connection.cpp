#include "server/connection.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>
#include <algorithm>

#include "server/schema.h"
#include "server/sqlite_functions.h"

namespace pi::server {

bool isServerLocation(const QString& location) {
  return location.startsWith(QLatin1String("postgresql://")) || location.startsWith(QLatin1String("postgres://"));
}

QString locationWithoutPassword(const QString& location) {
  if (!isServerLocation(location)) return location;
  QUrl url(location);
  if (!url.isValid()) {
    // Not a URL Qt can take apart: drop whatever stands between the user's ":" and "@".
    static const QRegularExpression userInfo(QStringLiteral("^([a-z]+://[^:/@?#]*):[^@]*@"));
    return QString(location).replace(userInfo, QStringLiteral("\\1@"));
  }
  QUrlQuery query(url);
  if (query.hasQueryItem(QStringLiteral("password"))) {
    query.removeAllQueryItems(QStringLiteral("password"));
    url.setQuery(query);
  }
  return url.toString(QUrl::RemovePassword);
}

namespace {

QString connectionNameOr(const ConnectionOptions& o) {
  return o.connectionName.isEmpty() ? QStringLiteral("erp-") + QUuid::createUuid().toString(QUuid::WithoutBraces)
                                    : o.connectionName;
}

// The cause behind an embedded database's error code (a server's codes are not these).
ConnectionCause causeOf(const QSqlDatabase& db, const QSqlError& e) {
  if (db.driverName() != QLatin1String("QSQLITE")) return ConnectionCause::Other;
  switch (e.nativeErrorCode().toInt() & 0xFF) {
    case 5:   // SQLITE_BUSY
    case 6:   // SQLITE_LOCKED
      return ConnectionCause::Locked;
    case 8:   // SQLITE_READONLY
      return ConnectionCause::ReadOnly;
    case 11:  // SQLITE_CORRUPT
    case 26:  // SQLITE_NOTADB
      return ConnectionCause::NotADatabase;
    default: return ConnectionCause::Other;
  }
}

// Lets go of a connection that failed to open or to prepare, then throws `message`.
[[noreturn]] void discard(QSqlDatabase& db, const QString& name, const QString& message,
                          ConnectionCause cause = ConnectionCause::Other) {
  db.close();
  db = QSqlDatabase();
  QSqlDatabase::removeDatabase(name);
  throw ConnectionError(message, cause);
}

// Runs `prepare` on a freshly opened connection; any failure discards the connection.
template <class F>
void prepareOrDiscard(QSqlDatabase& db, const QString& name, F&& prepare) {
  try {
    prepare();
  } catch (const ConnectionError& e) {
    discard(db, name, e.message(), e.cause());
  }
}

void execOrThrow(QSqlDatabase& db, const QString& sql, const QString& what) {
  QSqlQuery q(db);
  if (q.exec(sql)) return;
  if (isBusyError(q.lastError())) throw ConnectionError(kBancoOcupado, ConnectionCause::Locked);
  throw ConnectionError(what + QStringLiteral(": ") + q.lastError().text(), causeOf(db, q.lastError()));
}

// Changed pages a writer keeps in memory per schema file before it spills them: 32 MiB of
// 4 KiB pages.
constexpr int kDirtyPagesKept = 8192;

QSqlDatabase openSqlite(const ConnectionOptions& o) {
  const QDir dir(o.location);
  const QString mainFile = dir.filePath(QStringLiteral("main.db"));
  if (!o.create) {
    if (!dir.exists())
      throw ConnectionError(QStringLiteral("Banco de dados não encontrado: a pasta \"%1\" não existe.").arg(o.location),
                            ConnectionCause::Missing);
    if (!QFileInfo::exists(mainFile))
      throw ConnectionError(QStringLiteral("Banco de dados não encontrado: \"%1\" não existe.").arg(mainFile),
                            ConnectionCause::Missing);
    for (const char* schema : kSchemas) {
      const QString f = dir.filePath(QLatin1String(schema) + QStringLiteral(".db"));
      if (!QFileInfo::exists(f))
        throw ConnectionError(QStringLiteral("Banco de dados incompleto: \"%1\" não existe.").arg(f),
                              ConnectionCause::Missing);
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
    discard(db, name, QStringLiteral("Não foi possível abrir o banco de dados \"%1\": %2").arg(mainFile, db.lastError().text()),
            causeOf(db, db.lastError()));
  prepareOrDiscard(db, name, [&] {
    // A transaction that spans schema files commits atomically only with a rollback journal.
    execOrThrow(db, QStringLiteral("PRAGMA journal_mode = DELETE"), QStringLiteral("journal"));
    execOrThrow(db, QStringLiteral("PRAGMA case_sensitive_like = ON"), QStringLiteral("like"));
    // A writer keeps its changed pages in memory until it commits instead of spilling them
    // into the files mid-transaction, which would take the exclusive lock for the rest of
    // it: readers then read on while a long file is stored, and wait only for the commit.
    // Up to a bound per file: past it (a file of several hundred thousand lines) the pages
    // go to the file, so memory stays bounded, and readers wait for that commit.
    const auto keepPages = [&](const QString& schema) {
      execOrThrow(db, QStringLiteral("PRAGMA %1.cache_spill = %2").arg(schema).arg(kDirtyPagesKept), QStringLiteral("cache"));
    };
    keepPages(QStringLiteral("main"));
    // SQLite locks a statement's files in the order they were attached, and a writer's
    // commit takes them in that order too. The server functions read `velta` from inside a
    // statement, after its other files are locked: attached last, it is also locked last,
    // so a reader and a committing writer never each hold what the other waits for.
    QList<const char*> order(std::begin(kSchemas), std::end(kSchemas));
    std::stable_partition(order.begin(), order.end(), [](const char* s) { return qstrcmp(s, "velta") != 0; });
    for (const char* schema : order) {
      QSqlQuery q(db);
      q.prepare(QStringLiteral("ATTACH DATABASE :file AS %1").arg(QLatin1String(schema)));
      q.bindValue(QStringLiteral(":file"), dir.filePath(QLatin1String(schema) + QStringLiteral(".db")));
      if (!q.exec())
        throw ConnectionError(QStringLiteral("Não foi possível anexar o esquema %1: %2")
                                  .arg(QLatin1String(schema), q.lastError().text()),
                              causeOf(db, q.lastError()));
      execOrThrow(db, QStringLiteral("PRAGMA %1.journal_mode = DELETE").arg(QLatin1String(schema)),
                  QStringLiteral("journal"));
      keepPages(QLatin1String(schema));
    }
    // A number sets the bound of one schema but reads as a switch, cleared for any multiple of
    // 256: spilling is switched on apart.
    execOrThrow(db, QStringLiteral("PRAGMA cache_spill = ON"), QStringLiteral("cache"));
    // Opening writes nothing when `dual` is in place: a read-only database still opens, and
    // an opening never waits behind another workstation's writer.
    bool dualReady = false;
    bool busy = false;
    {
      QSqlQuery dual(db);
      dualReady = dual.exec(QStringLiteral("SELECT COUNT(*) FROM main.dual")) && dual.next() && dual.value(0).toInt() > 0;
      if (!dualReady) busy = isBusyError(dual.lastError());
    }  // no statement may stay open while the functions are registered
    if (busy) throw ConnectionError(kBancoOcupado, ConnectionCause::Locked);
    if (!dualReady) {
      execOrThrow(db, QStringLiteral("CREATE TABLE IF NOT EXISTS main.dual (dummy TEXT)"), QStringLiteral("dual"));
      execOrThrow(db, QStringLiteral("INSERT INTO main.dual (dummy) SELECT 'X' WHERE NOT EXISTS (SELECT 1 FROM main.dual)"),
                  QStringLiteral("dual"));
    }
    registerSqliteServerFunctions(db, o.user.isEmpty() ? QStringLiteral("VELTA") : o.user);
    if (!o.create) upgradeSchema(db);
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
    // The server's notices ("already exists, skipping") would reach stderr through the client
    // library; errors come back with the statement anyway.
    execOrThrow(db, QStringLiteral("SET client_min_messages TO error"), QStringLiteral("client_min_messages"));
    // Compiling a plan pays off only for long analytical queries; the list's walk over the
    // boxes' index is estimated far above its real cost and would spend most of its time
    // compiling.
    execOrThrow(db, QStringLiteral("SET jit TO off"), QStringLiteral("jit"));
    if (!o.create) upgradeSchema(db);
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
