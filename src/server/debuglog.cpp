/*
 * Collects what the program and its database connections report and writes it where a developer
 * can read it. Qt's messages pass through one installed handler to a log file. SQL statements
 * arrive in two ways: SQLite calls back for each execution and the texts gather in memory, while
 * libpq writes its protocol to a temporary file that is parsed when the statements are asked for.
 * The connection must stay open for as long as its trace lives, since the trace's destructor still
 * calls into it.
 */
#include "server/debuglog.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <QSqlDriver>

#include "server/sqlite_functions.h"

#include <QDateTime>
#include <QFile>
#include <QString>
#include <QtGlobal>
#include <cstdio>

namespace pi::server {

namespace {

void toDebugLog(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtFatalMsg) {
    std::fprintf(stderr, "%s\n", qPrintable(text));
    return;
  }
  // Read once, at the first message that isn't fatal: changing the variable later has no effect
  // here, though logStatements reads it afresh on each call.
  static const QString path = qEnvironmentVariable("PRODIMPORT_DEBUG_LOG");
  if (path.isEmpty()) return;
  QFile log(path);
  if (!log.open(QIODevice::Append | QIODevice::Text)) return;
  const QString category = context.category ? QString::fromLatin1(context.category) : QString();
  log.write((QDateTime::currentDateTime().toString(Qt::ISODateWithMs) + QLatin1Char(' ') + category +
             QStringLiteral(": ") + text + QLatin1Char('\n'))
                .toUtf8());
}

}  // namespace

void routeQtDiagnostics() { qInstallMessageHandler(toDebugLog); }

// ---- Statement trace -------------------------------------------------------------------------

struct StatementTrace::SqliteState {
  QStringList statements;
};

namespace {

int onSqliteStatement(unsigned type, void* context, void* statement, void* text) {
  // Statements a server function runs on this same connection would otherwise be listed between
  // the caller's own.
  if (type != SQLITE_TRACE_STMT || insideServerFunction()) return 0;
  const char* sql = static_cast<const char*>(text);
  // A trigger's statements come as comments naming it.
  if (!sql || (sql[0] == '-' && sql[1] == '-')) return 0;
  (void)statement;
  // SQLite passes the text with its placeholders unexpanded, so the rows of one prepared insert
  // give equal texts; withoutBulkRows relies on that.
  static_cast<StatementTrace::SqliteState*>(context)->statements << QString::fromUtf8(sql).trimmed();
  return 0;
}

// The quoted text of a protocol trace line, its escapes as libpq writes them.
QString quoted(const QByteArray& line) {
  // Takes everything from the first quote to the last, so quotes inside the SQL survive. Fewer
  // than two quotes give an empty text.
  const qsizetype from = line.indexOf('"');
  const qsizetype to = line.lastIndexOf('"');
  if (from < 0 || to <= from) return QString();
  return QString::fromUtf8(line.mid(from + 1, to - from - 1));
}

}  // namespace

StatementTrace::StatementTrace(const QSqlDatabase& connection) {
  const QVariant handle = connection.driver() ? connection.driver()->handle() : QVariant();
  if (qstrcmp(handle.typeName(), "sqlite3*") == 0) {
    sqlite_ = *static_cast<sqlite3* const*>(handle.data());
    state_ = std::make_unique<SqliteState>();
    // SQLite keeps the raw state pointer, so the state lives on the heap until the destructor has
    // removed the callback. A connection has one trace callback: this replaces an earlier one.
    sqlite3_trace_v2(sqlite_, SQLITE_TRACE_STMT, onSqliteStatement, state_.get());
  } else if (qstrcmp(handle.typeName(), "pg_conn*") == 0) {
    pg_ = *static_cast<pg_conn* const*>(handle.data());
    pgFile_ = std::tmpfile();
    if (pgFile_) {
      PQtrace(pg_, pgFile_);
      // Must follow PQtrace. Without timestamps each message starts with F or B, which
      // readPostgres needs to find its records.
      PQsetTraceFlags(pg_, PQTRACE_SUPPRESS_TIMESTAMPS);
    }
  }
}

StatementTrace::~StatementTrace() {
  if (sqlite_) sqlite3_trace_v2(sqlite_, 0, nullptr, nullptr);
  // libpq must let go of the file before it is closed, or its next message would write to a closed
  // stream.
  if (pg_ && pgFile_) PQuntrace(pg_);
  if (pgFile_) std::fclose(pgFile_);
}

void StatementTrace::readPostgres() {
  if (!pgFile_) return;
  std::fflush(pgFile_);
  std::rewind(pgFile_);
  QByteArray all;
  char buffer[65536];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pgFile_)) > 0;) all.append(buffer, static_cast<qsizetype>(n));
  // Back to the end, so that libpq's next messages are appended after what was just read. The list
  // is rebuilt from the whole file on each call, hence the clear.
  std::fseek(pgFile_, 0, SEEK_END);
  pgStatements_.clear();
  QString parsed;
  // One message a record: a line "F|B <length> <message> <fields>", the text of a statement
  // running on over the lines that follow it.
  QList<QByteArray> records;
  for (const QByteArray& line : all.split('\n')) {
    if (line.startsWith("F\t") || line.startsWith("B\t") || records.isEmpty())
      records << line;
    else
      records.last() += '\n' + line;
  }
  for (const QByteArray& record : records) {
    // What this end sent.
    const QList<QByteArray> parts = record.split('\t');
    if (parts.size() < 3 || parts[0] != "F") continue;
    const QByteArray& message = parts[2];
    if (message == "Query") {
      const QString sql = quoted(record).trimmed();
      // Qt prepares and frees its statements by name: no statement runs then.
      if (sql.startsWith(QLatin1String("PREPARE "), Qt::CaseInsensitive) ||
          sql.startsWith(QLatin1String("DEALLOCATE "), Qt::CaseInsensitive))
        continue;
      pgStatements_ << sql;
    } else if (message == "Parse") {
      // Parse "<name>" "<text>" ...: the text is the second quoted field.
      const qsizetype first = record.indexOf("\" \"");
      // In "s1" "SELECT 1" the match starts at the quote closing s1; two characters on is the
      // quote opening SELECT 1.
      parsed = first >= 0 ? quoted(record.mid(first + 2)).trimmed() : QString();
    } else if (message == "Execute") {
      pgStatements_ << parsed;
    }
  }
}

QStringList StatementTrace::statements() {
  if (state_) return state_->statements;
  readPostgres();
  return pgStatements_;
}

QStringList StatementTrace::withoutBulkRows() {
  // BEGIN, three equal INSERTs and COMMIT come out as three texts. Equal statements other than
  // inserts are kept, even in a row.
  QStringList all = statements();
  QStringList out;
  for (const QString& s : all)
    // A bulk path's rows run its one prepared insert again and again, one after the other.
    if (out.isEmpty() || s != out.last() || !s.startsWith(QLatin1String("INSERT"), Qt::CaseInsensitive)) out << s;
  return out;
}

qsizetype StatementTrace::transactions(const QStringList& statements) {
  qsizetype n = 0;
  for (const QString& s : statements)
    if (s.startsWith(QLatin1String("BEGIN"), Qt::CaseInsensitive) ||
        s.startsWith(QLatin1String("START TRANSACTION"), Qt::CaseInsensitive))
      ++n;
  return n;
}

std::unique_ptr<StatementTrace> statementTraceWhenAsked(const QSqlDatabase& connection) {
  if (qEnvironmentVariableIsEmpty("PRODIMPORT_TRACE_SQL")) return nullptr;
  return std::make_unique<StatementTrace>(connection);
}

void logStatements(StatementTrace& trace) {
  const QStringList statements = trace.statements();
  const QStringList counted = trace.withoutBulkRows();
  QByteArray text;
  // Line breaks within a statement become blanks, so each one stays on a single line of the log.
  for (const QString& s : statements) text += "sql: " + QString(s).replace(QLatin1Char('\n'), QLatin1Char(' ')).toUtf8() + '\n';
  text += "sql: " + QByteArray::number(counted.size()) + " statements, " +
          QByteArray::number(statements.size() - counted.size()) + " more rows of bulk paths, " +
          QByteArray::number(StatementTrace::transactions(statements)) + " transactions\n";
  const QString path = qEnvironmentVariable("PRODIMPORT_DEBUG_LOG");
  QFile log(path);
  if (!path.isEmpty() && log.open(QIODevice::Append | QIODevice::Text))
    log.write(text);
  else
    std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stderr);
}

}  // namespace pi::server
