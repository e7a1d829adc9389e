#pragma once

// The two database engines the code speaks to, and what their errors mean: below both the
// platform's data layer and the ERP server side.

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

namespace pi {

enum class Backend { SQLite, PostgreSQL };

Backend backendOf(const QSqlDatabase& db);

// What a writer or a command reads when another workstation keeps the data it needs longer
// than the configured wait (SQLite's busy timeout, PostgreSQL's lock timeout).
inline const QString kBancoOcupado = QStringLiteral(
    "O banco de dados está ocupado: outra estação de trabalho está gravando estes dados e não terminou a tempo. "
    "Tente novamente em instantes.");

// Whether a failed statement only waited too long for another session's lock (SQLite busy
// or locked; PostgreSQL lock timeout or deadlock).
bool isBusyError(const QSqlError& error);
// Whether it failed because the table, sequence or schema it names does not exist.
bool isMissingObjectError(const QSqlError& error);

}  // namespace pi
