#pragma once

#include <QString>

namespace pi {

// The workstation's settings: a QSettings INI file (PRODIMPORT_SETTINGS, else the user's
// config folder), created owner-readable only, with environment overrides. Secrets live
// here or in the environment, never in the code, a log, an error text or a screen.
struct ModuleSettings {
  QString serverAlias;           // folder of the embedded database or postgresql:// URL
  QString user;                  // database user
  QString password;              // that user's password (or PGPASSWORD)
  QString rolePassword;          // password of the module's role VELTA_USER
  QString codePage = QStringLiteral("Windows-1252");
  QString locale = QStringLiteral("pt_BR");
  int defaultCompany = 1;
  // How long a write waits for another workstation's write on SQLite before it fails with
  // the database-busy message.
  int busyTimeoutSeconds = 30;
  // How long a command waits for a row another session holds locked on PostgreSQL.
  int lockTimeoutSeconds = 10;

  static QString filePath();
  // Reads the file (creating it, empty of secrets, when missing) and applies the
  // environment: PRODIMPORT_DB, PRODIMPORT_USER, PGPASSWORD, PRODIMPORT_ROLE_PASSWORD,
  // PRODIMPORT_CODEPAGE, PRODIMPORT_LOCALE, PRODIMPORT_COMPANY, PRODIMPORT_BUSY_TIMEOUT,
  // PRODIMPORT_LOCK_TIMEOUT.
  static ModuleSettings load();
  // Reads one key of the file (empty when absent), e.g. "workstation/lastFolder".
  static QString value(const QString& key);
  // Writes one key (e.g. "database/rolePassword"), keeping the file owner-readable only.
  static void store(const QString& key, const QString& value);
};

}  // namespace pi
