#pragma once

// What a database engine's failure means to the operator: one sentence in Portuguese for the
// failures an operator meets (the connection lost, a database that may only be read, a full
// disk, a lock held past the wait, a right the user lacks), whatever the engine or the
// language of its own text. Widget-free: the error dialog and prodimport both use it, and
// keep the engine's text as the technical information.

#include <QSqlError>
#include <QString>

namespace pi {

enum class EngineFailure { Other, ConnectionLost, ReadOnly, DiskFull, Busy, PermissionDenied };

inline const QString kConexaoPerdida = QStringLiteral(
    "A conexão com o servidor de banco de dados foi perdida. O que não foi concluído foi desfeito pelo servidor; "
    "verifique a rede e o servidor e tente novamente.");
inline const QString kSomenteLeitura = QStringLiteral(
    "O banco de dados está disponível somente para leitura: nada foi alterado. Verifique as permissões do banco de "
    "dados com o administrador.");
inline const QString kDiscoCheio = QStringLiteral(
    "Não há espaço livre no disco do banco de dados: nada foi alterado. Libere espaço e tente novamente.");
inline const QString kSemPermissao = QStringLiteral(
    "O usuário do banco de dados não tem permissão para esta operação: nada foi alterado. Peça ao administrador as "
    "permissões necessárias.");

// The kind of failure from the engine's code (SQLite's number, PostgreSQL's SQLSTATE) and its
// text.
EngineFailure engineFailure(const QSqlError& error);
EngineFailure engineFailure(const QString& nativeCode, const QString& text);

// The operator's sentence for a failure; empty for Other.
QString engineFailureMessage(EngineFailure failure);

// The engine's own text, on one line: its tabs and line breaks as blanks, for the technical
// information and for a terminal.
QString engineText(const QSqlError& error);

// The engine's text of the last failure of each kind that was put in the operator's words in
// this process: a front end that prints the sentence (prodimport) puts the technical text
// after it, wherever the sentence travelled (a box of an operation, an escaped exception).
void noteEngineFailure(EngineFailure failure, const QString& technical);
QString lastEngineText(EngineFailure failure);

}  // namespace pi
