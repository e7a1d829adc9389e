#pragma once

// The database session of one prodimport run: where the database is, who connects, which
// company is current; the connection is adopted by the module's "Data_Base" database, as
// the host's connection is.

#include <QSqlDatabase>
#include <QString>
#include <memory>

#include "platform/dataset/database.h"
#include "server/connection.h"
#include "server/debuglog.h"
#include "session/settings.h"

namespace pi::cli {

struct Invocation;

struct SessionOptions {
  QString location;  // folder of the embedded database or postgresql:// URL
  QString user;
  QString password;
  int company = 1;
  int busyTimeoutSeconds = 30;
  int lockTimeoutSeconds = 10;
};

// --db, else the settings' server alias (PRODIMPORT_DB first), else ./prodimport-data;
// --user, else the settings' user, else DEMO (the user the demo database grants);
// --company, else the settings' DEFAULT COMPANY. Throws UsageError for a bad --company.
SessionOptions sessionOptions(const Invocation& invocation, const ModuleSettings& settings);

// The location as it may be printed: a URL without its password.
QString printableLocation(const QString& location);

// What to do about a database that did not open, for what kept it from opening; `init` is
// suggested only where there is nothing to open yet.
QString connectionHint(const SessionOptions& options, server::ConnectionCause cause);
// The same for a server that answers but lacks the ERP schema's functions.
QString schemaHint(const SessionOptions& options);

class Session {
 public:
  // Opens the database (creating the embedded folder when `create`), adopts it into the
  // "Data_Base" database and, unless `create`, makes `company` the session's current
  // company. Throws server::ConnectionError or DbError.
  Session(const SessionOptions& options, bool create = false);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  Database& db() { return *database_; }
  QSqlDatabase& connection() { return connection_; }

 private:
  void close();

  QString connectionName_;
  QSqlDatabase connection_;
  std::unique_ptr<Database> database_;
  // PRODIMPORT_TRACE_SQL: the command's statements, logged when the session closes.
  std::unique_ptr<server::StatementTrace> trace_;
};

}  // namespace pi::cli
