#pragma once

#include <QSqlDatabase>
#include <QStringList>
#include <cstdio>
#include <memory>

struct sqlite3;
struct pg_conn;

namespace pi::server {

// Qt's own diagnostics (a driver's "Unable to free statement", a plugin's warning) are no
// message for the operator: from here on they go to the file PRODIMPORT_DEBUG_LOG names,
// appended with a time stamp, or nowhere. Fatal ones still reach stderr.
void routeQtDiagnostics();

// Every statement one connection runs, as the database receives it, from construction until
// destruction: SQLite's own trace of each execution, PostgreSQL's protocol trace of each
// query and each execution of a prepared statement. What a server function runs inside
// itself is left out on both (on PostgreSQL the server runs it unseen), and so are the
// statements a trigger runs. A statement prepared once and run for many rows (a bulk
// insert) counts once per row on SQLite, once on PostgreSQL's copy: bulk() tells them.
class StatementTrace {
 public:
  explicit StatementTrace(const QSqlDatabase& connection);
  ~StatementTrace();
  StatementTrace(const StatementTrace&) = delete;
  StatementTrace& operator=(const StatementTrace&) = delete;

  // The texts in order (on PostgreSQL a prepared statement's execution shows its text).
  QStringList statements();
  // The statements, the rows of one bulk path after the first left out.
  QStringList withoutBulkRows();
  // How many of them begin a transaction.
  static qsizetype transactions(const QStringList& statements);

  struct SqliteState;

 private:
  void readPostgres();
  sqlite3* sqlite_ = nullptr;
  pg_conn* pg_ = nullptr;
  std::FILE* pgFile_ = nullptr;
  std::unique_ptr<SqliteState> state_;
  QStringList pgStatements_;
};

// With PRODIMPORT_TRACE_SQL set, a trace of the connection; nothing otherwise.
std::unique_ptr<StatementTrace> statementTraceWhenAsked(const QSqlDatabase& connection);
// The traced statements, one a line, then their count, appended to PRODIMPORT_DEBUG_LOG (to
// stderr without one).
void logStatements(StatementTrace& trace);

}  // namespace pi::server
