#include "server/connection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>
#include <algorithm>

#include "base/engineerror.h"
#include "base/messagelanguage.h"
#include "server/schema.h"
#include "server/sqlite_functions.h"

namespace pi::server {

namespace {
// "postgresql:" or "postgres:" in any case, however many slashes follow: a mistyped URL is
// still a URL, never a folder of that name.
const QRegularExpression& serverScheme() {
  static const QRegularExpression re(QStringLiteral("^\\s*postgres(ql)?:"), QRegularExpression::CaseInsensitiveOption);
  return re;
}
// The scheme and user of a URL-like text, the password between ":" and "@" dropped.
const QRegularExpression& userInfoPassword() {
  static const QRegularExpression re(QStringLiteral("^(\\s*[A-Za-z][A-Za-z0-9+.-]*:/*[^:/@?#]*):[^/?#]*@"));
  return re;
}
}  // namespace

bool isServerLocation(const QString& location) { return serverScheme().match(location).hasMatch(); }

QString locationWithoutPassword(const QString& location) {
  QString shown = location;
  shown.replace(userInfoPassword(), QStringLiteral("\\1@"));
  // A password query item, wherever the URL is malformed.
  static const QRegularExpression passwordItem(QStringLiteral("([?&]password=)[^&#]*"),
                                               QRegularExpression::CaseInsensitiveOption);
  if (shown.contains(QLatin1String("://")) || isServerLocation(shown)) {
    shown.replace(passwordItem, QString());
    static const QRegularExpression strayAmp(QStringLiteral("\\?&"));
    shown.replace(strayAmp, QStringLiteral("?"));
    if (shown.endsWith(QLatin1Char('?'))) shown.chop(1);
  }
  return shown;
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
                          ConnectionCause cause = ConnectionCause::Other, const QString& technical = {}) {
  db.close();
  db = QSqlDatabase();
  QSqlDatabase::removeDatabase(name);
  throw ConnectionError(message, cause, technical);
}

// Runs `prepare` on a freshly opened connection; any failure discards the connection.
template <class F>
void prepareOrDiscard(QSqlDatabase& db, const QString& name, F&& prepare) {
  try {
    prepare();
  } catch (const ConnectionError& e) {
    discard(db, name, e.message(), e.cause(), e.technical());
  }
}

void execOrThrow(QSqlDatabase& db, const QString& sql, const QString& what) {
  QSqlQuery q(db);
  if (q.exec(sql)) return;
  if (isBusyError(q.lastError())) throw ConnectionError(kBancoOcupado, ConnectionCause::Locked);
  throw ConnectionError(said("Não foi possível preparar o banco de dados (%1).", "No se pudo preparar la base de datos (%1).",
                             "Could not prepare the database (%1).")
                            .arg(what),
                        causeOf(db, q.lastError()), engineText(q.lastError()));
}

// A transaction over several schema files leaves a super-journal (main.db-mj…) named in each
// file's journal until it commits; a process killed at the wrong moment leaves it behind for
// good. One that no journal names is removed, while this connection holds every file's write
// lock (so no other writer is between creating one and naming it) and without waiting for it:
// a database another workstation is writing is cleaned at a later opening.
void removeStaleSuperJournals(QSqlDatabase& db, const QDir& dir) {
  const QStringList supers = dir.entryList({QStringLiteral("main.db-mj*")}, QDir::Files | QDir::Hidden);
  if (supers.isEmpty()) return;
  QSqlQuery q(db);
  if (!q.exec(QStringLiteral("PRAGMA busy_timeout")) || !q.next()) return;
  const int wait = q.value(0).toInt();
  q.exec(QStringLiteral("PRAGMA busy_timeout = 0"));
  if (q.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
    // The name sits at the end of a journal, after its pages.
    QList<QByteArray> tails;
    for (const QString& journal : dir.entryList({QStringLiteral("*-journal")}, QDir::Files | QDir::Hidden)) {
      QFile f(dir.filePath(journal));
      if (!f.open(QIODevice::ReadOnly)) continue;
      constexpr qint64 kTail = 64 * 1024;
      if (f.size() > kTail) f.seek(f.size() - kTail);
      tails << f.readAll();
    }
    for (const QString& name : supers) {
      const QByteArray bytes = QFile::encodeName(name);
      if (std::none_of(tails.begin(), tails.end(), [&](const QByteArray& t) { return t.contains(bytes); }))
        QFile::remove(dir.filePath(name));
    }
    q.exec(QStringLiteral("ROLLBACK"));
  }
  q.exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(wait));
}

// Changed pages a writer keeps in memory per schema file before it spills them: 32 MiB of
// 4 KiB pages.
constexpr int kDirtyPagesKept = 8192;

QSqlDatabase openSqlite(const ConnectionOptions& o) {
  const QDir dir(o.location);
  const QString mainFile = dir.filePath(QStringLiteral("main.db"));
  if (!o.create) {
    if (!dir.exists())
      throw ConnectionError(said("Banco de dados não encontrado: a pasta \"%1\" não existe.",
                                 "Base de datos no encontrada: la carpeta \"%1\" no existe.",
                                 "Database not found: the folder \"%1\" does not exist.").arg(locationWithoutPassword(o.location)),
                            ConnectionCause::Missing);
    if (!QFileInfo::exists(mainFile))
      throw ConnectionError(said("Banco de dados não encontrado: \"%1\" não existe.", "Base de datos no encontrada: \"%1\" no existe.",
                                 "Database not found: \"%1\" does not exist.").arg(mainFile),
                            ConnectionCause::Missing);
    for (const char* schema : kSchemas) {
      const QString f = dir.filePath(QLatin1String(schema) + QStringLiteral(".db"));
      if (!QFileInfo::exists(f))
        throw ConnectionError(said("Banco de dados incompleto: \"%1\" não existe.", "Base de datos incompleta: \"%1\" no existe.",
                                   "Incomplete database: \"%1\" does not exist.").arg(f),
                              ConnectionCause::Missing);
    }
  } else if (!QDir().mkpath(o.location)) {
    throw ConnectionError(said("Não foi possível criar a pasta do banco de dados \"%1\".",
                               "No se pudo crear la carpeta de la base de datos \"%1\".",
                               "Could not create the database folder \"%1\".").arg(locationWithoutPassword(o.location)));
  }
  const QString name = connectionNameOr(o);
  QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
  db.setDatabaseName(mainFile);
  // Another workstation may hold a write lock for a while; wait for it instead of failing.
  db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(std::max(0, o.busyTimeoutSeconds) * 1000));
  if (!db.open())
    discard(db, name,
            isBusyError(db.lastError())
                ? kBancoOcupado
                : said("Não foi possível abrir o banco de dados \"%1\".", "No se pudo abrir la base de datos \"%1\".",
                       "Could not open the database \"%1\".")
                      .arg(mainFile),
            causeOf(db, db.lastError()), engineText(db.lastError()));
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
      if (!q.exec()) {
        if (isBusyError(q.lastError())) throw ConnectionError(kBancoOcupado, ConnectionCause::Locked);
        throw ConnectionError(said("Não foi possível anexar o esquema %1.", "No se pudo adjuntar el esquema %1.",
                                   "Could not attach the schema %1.")
                                  .arg(QLatin1String(schema)),
                              causeOf(db, q.lastError()), engineText(q.lastError()));
      }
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
    removeStaleSuperJournals(db, dir);
  });
  return db;
}

// A value as libpq's connection string takes it: quoted, its backslashes and quotes escaped.
QString conninfoValue(const QString& value) {
  QString v = value;
  v.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
  v.replace(QLatin1Char('\''), QStringLiteral("\\'"));
  return QLatin1Char('\'') + v + QLatin1Char('\'');
}

QSqlDatabase openPostgres(const ConnectionOptions& o) {
  static const QRegularExpression scheme(QStringLiteral("^\\s*(postgres(ql)?)://"), QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch schemeMatch = scheme.match(o.location);
  const QString invalid =
      said("Endereço PostgreSQL inválido: \"%1\". Informe postgresql://usuario@servidor:porta/banco.",
           "Dirección PostgreSQL inválida: \"%1\". Indique postgresql://usuario@servidor:puerto/base.",
           "Invalid PostgreSQL address: \"%1\". Give postgresql://user@server:port/database.")
          .arg(locationWithoutPassword(o.location).trimmed());
  if (!schemeMatch.hasMatch()) throw ConnectionError(invalid);
  const QUrl url(schemeMatch.captured(1).toLower() + QStringLiteral("://") + o.location.mid(schemeMatch.capturedEnd()).trimmed());
  if (!url.isValid() || url.path().size() <= 1) throw ConnectionError(invalid);
  const QUrlQuery query(url);
  QString host = url.host();
  if (query.hasQueryItem(QStringLiteral("host"))) host = query.queryItemValue(QStringLiteral("host"), QUrl::FullyDecoded);
  QString user = url.userName(QUrl::FullyDecoded);
  if (query.hasQueryItem(QStringLiteral("user"))) user = query.queryItemValue(QStringLiteral("user"), QUrl::FullyDecoded);
  if (user.isEmpty()) user = o.user;
  QString password = o.password;
  if (password.isEmpty()) password = url.password(QUrl::FullyDecoded);
  if (password.isEmpty()) password = query.queryItemValue(QStringLiteral("password"), QUrl::FullyDecoded);
  if (password.isEmpty()) password = qEnvironmentVariable("PGPASSWORD");
  QString database = url.path().mid(1);
  if (query.hasQueryItem(QStringLiteral("dbname")))
    database = query.queryItemValue(QStringLiteral("dbname"), QUrl::FullyDecoded);

  // Every other option of the URL goes to libpq as it is (sslmode, sslrootcert,
  // connect_timeout, application_name, options, ...): libpq judges it, and refuses one it
  // does not know with its own message. Ours come first, so the URL's win.
  QStringList options = {QStringLiteral("connect_timeout=10"), QStringLiteral("application_name=prodimport")};
  QString serverOptions;  // libpq's "options": command-line options for the server
  static const QRegularExpression keyword(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
  for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded)) {
    if (key.isEmpty() || key == QLatin1String("host") || key == QLatin1String("port") || key == QLatin1String("user") ||
        key == QLatin1String("password") || key == QLatin1String("dbname"))
      continue;
    // The driver turns every ";" into a blank: a value holding one cannot reach libpq whole.
    if (!keyword.match(key).hasMatch() || value.contains(QLatin1Char(';')))
      throw ConnectionError(said("Opção inválida no endereço PostgreSQL: \"%1\".", "Opción inválida en la dirección PostgreSQL: \"%1\".",
                                 "Invalid option in the PostgreSQL address: \"%1\".").arg(key));
    if (key == QLatin1String("options"))
      serverOptions = value;
    else
      options << key + QLatin1Char('=') + conninfoValue(value);
  }
  const auto connectOptions = [&](bool standardStrings) {
    QString server = serverOptions;
    if (standardStrings) server += QStringLiteral(" -c standard_conforming_strings=on");
    server = server.trimmed();
    return (options + (server.isEmpty() ? QStringList() : QStringList{QStringLiteral("options=") + conninfoValue(server)}))
        .join(QLatin1Char(';'));
  };

  const QString name = connectionNameOr(o);
  QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
  if (!db.isValid()) {
    QSqlDatabase::removeDatabase(name);
    throw ConnectionError(said("O driver PostgreSQL (QPSQL) não está instalado.", "El driver PostgreSQL (QPSQL) no está instalado.",
                               "The PostgreSQL driver (QPSQL) is not installed."));
  }
  db.setHostName(host);
  int port = url.port();
  if (query.hasQueryItem(QStringLiteral("port"))) port = query.queryItemValue(QStringLiteral("port")).toInt();
  if (port > 0) db.setPort(port);
  db.setDatabaseName(database);
  db.setUserName(user);
  db.setPassword(password);
  db.setConnectOptions(connectOptions(false));
  // The password never goes into the message.
  const auto cannotConnect = [&] {
    return said("Não foi possível conectar ao servidor PostgreSQL %1/%2 como \"%3\".",
                "No se pudo conectar al servidor PostgreSQL %1/%2 como \"%3\".",
                "Could not connect to the PostgreSQL server %1/%2 as \"%3\".")
        .arg(host.isEmpty() ? QStringLiteral("localhost") : host, database, user);
  };
  if (!db.open()) discard(db, name, cannotConnect(), ConnectionCause::Other, engineText(db.lastError()));
  // A database or role set to backslash escapes: opened anew with standard strings from the
  // start, so that the driver escapes bound text for them too.
  if (!usesStandardStrings(db)) {
    db.close();
    db.setConnectOptions(connectOptions(true));
    if (!db.open())
      discard(db, name, kSemStringsPadrao + QLatin1Char(' ') + cannotConnect(), ConnectionCause::Other,
              engineText(db.lastError()));
    if (!usesStandardStrings(db)) discard(db, name, kSemStringsPadrao);
  }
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
  if (options.location.trimmed().isEmpty()) throw ConnectionError(said("Banco de dados não informado.", "Base de datos no indicada.", "No database given."));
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
