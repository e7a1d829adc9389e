/*
 * Turns driver errors into DbError and wraps one prepared statement. DbError::from() tries the
 * causes in order: a busy database, then the engine failures with a message of their own, then the
 * database's text. Sql prepares in its constructor, so a faulty statement may throw there, and
 * bind(), exec() and next() then work on that same statement.
 */
#include "platform/dataset/sql.h"

#include <QSqlError>

#include "base/backend.h"
#include "base/engineerror.h"

namespace pi {

DbError DbError::from(const QSqlError& error) {
  if (isBusyError(error)) return DbError(kBancoOcupado, Kind::Busy, engineText(error));
  switch (const EngineFailure failure = engineFailure(error)) {
    case EngineFailure::Other:
    // These leave the switch and get the database's own message below; the other failures are also
    // noted.
    case EngineFailure::Busy: break;
    default:
      noteEngineFailure(failure, engineText(error));
      return DbError(engineFailureMessage(failure),
                     failure == EngineFailure::ConnectionLost ? Kind::ConnectionLost : Kind::Other, engineText(error));
  }
  return DbError(databaseMessage(error), isMissingObjectError(error) ? Kind::MissingObject : Kind::Other);
}

DbError DbError::fromEngine(const QString& text, const QString& code) {
  return from(QSqlError(QString(), text, QSqlError::StatementError, code));
}

QString databaseMessage(const QSqlError& error) {
  QString text = error.databaseText().trimmed();
  if (text.isEmpty()) text = error.text().trimmed();
  return text;
}

Sql::Sql(Database& db, const QString& text) : db_(db), q_(db.connection()), text_(text) {
  q_.setForwardOnly(true);
  if (!q_.prepare(text)) throw DbError::from(q_.lastError());
}

Sql::~Sql() {
  // Inside a transaction the statement is handed over to the Database instead of being freed here.
  if (db_.inTransaction()) db_.retire(std::move(q_));
}

Sql& Sql::bind(const QString& name, const QVariant& value) {
  const QString placeholder = name.startsWith(QLatin1Char(':')) ? name : QLatin1Char(':') + name;
  q_.bindValue(placeholder, db_.dialect().bindValue(value));
  return *this;
}

Sql& Sql::exec() {
  if (!q_.exec()) throw DbError::from(q_.lastError());
  return *this;
}

bool Sql::next() { return q_.next(); }

bool Sql::first() {
  // Executes by itself, so calling exec() before it would run the statement twice.
  exec();
  return q_.next();
}

QVariant Sql::value(int column) const { return q_.value(column); }
QVariant Sql::value(const QString& column) const { return q_.value(column); }
int Sql::numRowsAffected() const { return q_.numRowsAffected(); }

void Sql::run(Database& db, const QString& text) {
  QSqlQuery q(db.connection());
  if (!q.exec(text)) throw DbError::from(q.lastError());
}

}  // namespace pi
