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
// or locked; PostgreSQL lock timeout or deadlock). Each such error is also counted.
bool isBusyError(const QSqlError& error);
// How many busy errors this process met: a command that then fails failed because the
// database was busy, and prodimport says so with its own exit code.
int busyErrorsSeen();
// Whether it failed because the table, sequence or schema it names does not exist.
bool isMissingObjectError(const QSqlError& error);

// Whether a backslash in a quoted literal is an ordinary character on this connection (always
// on SQLite; PostgreSQL's standard_conforming_strings). Every statement is written for that,
// and the Qt driver escapes bound text by what it found when the connection opened: a
// session that differs is opened anew with the setting (ours) or refused (a host's), never
// switched half-way.
bool usesStandardStrings(const QSqlDatabase& db);
inline const QString kSemStringsPadrao = QStringLiteral(
    "A conexão com o servidor PostgreSQL não usa standard_conforming_strings = on, e o servidor não aceitou ativá-lo: "
    "sem esta configuração o sistema não pode garantir que os textos informados cheguem ao banco como foram digitados. "
    "Peça ao administrador do banco de dados que a permita.");

}  // namespace pi
