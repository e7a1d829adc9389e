#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <stdexcept>

#include "base/backend.h"
#include "server/backend.h"

namespace pi::server {

// What kept a database from opening, as far as the engine tells.
// SchemaOutdated: an older schema this user or connection may not upgrade; SchemaNewer: a
// schema newer than this program's.
enum class ConnectionCause { Other, Missing, Locked, NotADatabase, ReadOnly, SchemaOutdated, SchemaNewer };

// A failure to reach or prepare the ERP database; the message names what is wrong, in the
// message language, and the engine's own text, when there is one, is kept apart as the
// technical information.
class ConnectionError : public std::runtime_error {
 public:
  explicit ConnectionError(const QString& message, ConnectionCause cause = ConnectionCause::Other,
                           const QString& technical = {})
      : std::runtime_error(joined(message, technical).toStdString()),
        message_(message),
        technical_(technical),
        cause_(cause) {}
  QString message() const { return message_; }
  QString technical() const { return technical_; }
  // Both, for a front end that has one text to show.
  QString fullText() const { return joined(message_, technical_); }
  ConnectionCause cause() const { return cause_; }
  // Another workstation held the database longer than the wait allows: the database is
  // there and sound, nothing is to be installed.
  bool busy() const { return cause_ == ConnectionCause::Locked; }

 private:
  static QString joined(const QString& message, const QString& technical) {
    return technical.isEmpty() ? message : message + QLatin1Char('\n') + technical;
  }
  QString message_;
  QString technical_;
  ConnectionCause cause_;
};

// Default waits for another session's lock.
inline constexpr int kDefaultBusyTimeoutSeconds = 30;
inline constexpr int kDefaultLockTimeoutSeconds = 10;

struct ConnectionOptions {
  // Folder of the embedded database, or a postgresql:// URL.
  QString location;
  // Database user. On SQLite it is the connection's USER NAME; on PostgreSQL the login
  // (the URL's user wins when it names one).
  QString user;
  // PostgreSQL password; empty means the URL's, else PGPASSWORD.
  QString password;
  // Qt connection name; must be unique in the process.
  QString connectionName;
  // Create the embedded folder and its files when missing (installing a new database).
  bool create = false;
  // SQLite: how long a writer waits for another workstation's write to end.
  int busyTimeoutSeconds = kDefaultBusyTimeoutSeconds;
  // PostgreSQL: how long a command waits for a row or table lock another session holds.
  int lockTimeoutSeconds = kDefaultLockTimeoutSeconds;
};

bool isServerLocation(const QString& location);
// The location as it may be shown or stored: a server URL without its password (user info
// or `password` query item); a folder as it is.
QString locationWithoutPassword(const QString& location);

// Opens the ERP database: on SQLite attaches every schema file, turns on the rollback
// journal, keeps a writer's pages in memory until its commit (so readers are not shut out
// while it stores) and registers the server functions for this connection; on PostgreSQL
// sets the lock timeout. Throws ConnectionError.
QSqlDatabase openErpDatabase(const ConnectionOptions& options);

// Closes and removes a connection opened by openErpDatabase.
void closeErpDatabase(const QString& connectionName);

}  // namespace pi::server
