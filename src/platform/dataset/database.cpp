#include "platform/dataset/database.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QSqlError>

#include "base/engineerror.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/decimal.h"

namespace pi {

QString Dialect::nextValueSql(const QString& sequence) const {
  if (isPostgres()) return QStringLiteral("SELECT nextval('%1') AS SEQUENCIAL").arg(sequence);
  // On SQLite a sequence is a one-row table; RETURNING gives the new value in one step.
  return QStringLiteral("UPDATE %1 SET last_value = last_value + 1 RETURNING last_value AS SEQUENCIAL").arg(sequence);
}

QString Dialect::forUpdate() const { return isPostgres() ? QStringLiteral(" FOR UPDATE") : QString(); }

QString Dialect::oneOf(const QString& column, const QString& subquery) const {
  if (isPostgres()) return QStringLiteral("%1 = ANY (ARRAY(%2))").arg(column, subquery);
  return QStringLiteral("%1 IN (%2)").arg(column, subquery);
}

QVariant Dialect::bindValue(const QVariant& value) const {
  if (!value.isValid()) return value;
  if (value.userType() == qMetaTypeId<Decimal3>()) {
    if (value.isNull()) return QVariant(QMetaType::fromType<QString>());
    return value.value<Decimal3>().toString();
  }
  if (!value.isNull()) {
    // Dates go as local ISO text on both backends: the same form the server clock writes on
    // SQLite, and on PostgreSQL no shift to UTC by the driver.
    if (value.typeId() == QMetaType::QDateTime)
      return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (value.typeId() == QMetaType::QDate) return value.toDate().toString(Qt::ISODate);
  }
  return value;
}

namespace {
QHash<QString, Database*>& registry() {
  static QHash<QString, Database*> r;
  return r;
}
}  // namespace

Database::Database(const QString& databaseName, QObject* parent) : QObject(parent), name_(databaseName) {
  registry().insert(name_.toLower(), this);
}

Database::~Database() {
  close();
  auto& r = registry();
  if (r.value(name_.toLower()) == this) r.remove(name_.toLower());
}

Database* Database::find(const QString& databaseName) { return registry().value(databaseName.toLower()); }

void Database::adopt(const QSqlDatabase& handle) {
  if (!handle.isValid() || !handle.isOpen()) throw DbError(QStringLiteral("Conexão com o banco de dados inválida ou fechada."));
  // A host's connection with backslash escapes in literals: its session is the host's to
  // set, and every statement here is written for standard strings.
  if (!usesStandardStrings(handle)) throw DbError(kSemStringsPadrao);
  db_ = handle;
  adopted_ = true;
  own_ = false;
  dialect_ = Dialect(backendOf(db_));
}

void Database::detach() {
  if (adopted_) {
    db_ = QSqlDatabase();
    adopted_ = false;
  }
}

void Database::close() {
  emit closing();
  retired_.clear();
  if (adopted_) {
    detach();
  } else if (own_) {
    const QString connectionName = db_.connectionName();
    db_.close();
    db_ = QSqlDatabase();
    own_ = false;
    if (!connectionName.isEmpty()) QSqlDatabase::removeDatabase(connectionName);
  }
  inTransaction_ = false;
  retired_.clear();
}

bool Database::connected() const { return (adopted_ || own_) && db_.isValid() && db_.isOpen(); }

QSqlDatabase Database::connection() {
  if (connected()) return db_;
  const QString notConnected = QStringLiteral("Banco de dados \"%1\" não conectado.").arg(name_);
  // The host's connection was open and is no more: the server went away.
  if (adopted_ && db_.isValid()) throw DbError(kConexaoPerdida, DbError::Kind::ConnectionLost, notConnected);
  if (!opener_) throw DbError(notConnected);
  db_ = opener_(*this);
  own_ = true;
  adopted_ = false;
  dialect_ = Dialect(backendOf(db_));
  if (afterConnect_) afterConnect_(*this);
  return db_;
}

const Dialect& Database::dialect() {
  if (!connected()) connection();
  return dialect_;
}

QString Database::param(const QString& name, const QString& fallback) const {
  const QString prefix = name + QLatin1Char('=');
  for (const QString& line : params_)
    if (line.startsWith(prefix, Qt::CaseInsensitive)) return line.mid(prefix.size());
  return fallback;
}

bool Database::hasParam(const QString& name) const {
  const QString prefix = name + QLatin1Char('=');
  for (const QString& line : params_)
    if (line.startsWith(prefix, Qt::CaseInsensitive)) return true;
  return false;
}

void Database::startTransaction() {
  QSqlDatabase c = connection();
  if (inTransaction_) throw DbError(QStringLiteral("Já existe uma transação aberta."));
  if (dialect().isSqlite()) {
    // A deferred transaction would take the write lock only at its first write, and SQLite
    // refuses at once, without the busy wait, a reader that would upgrade while another
    // connection writes.
    QSqlQuery begin(c);
    if (!begin.exec(QStringLiteral("BEGIN IMMEDIATE"))) throw DbError::from(begin.lastError());
  } else if (!c.transaction()) {
    throw DbError::from(c.lastError());
  }
  inTransaction_ = true;
  ++transactionSerial_;
}

void Database::commit() {
  QSqlDatabase c = connection();
  if (!c.commit()) {
    const DbError error = DbError::from(c.lastError());
    c.rollback();
    inTransaction_ = false;
    retired_.clear();
    throw error;
  }
  inTransaction_ = false;
  retired_.clear();
}

void Database::rollback() noexcept {
  if (!inTransaction_) return;
  inTransaction_ = false;
  try {
    if (connected()) db_.rollback();
  } catch (...) {
    // Nothing to do: the server ends the transaction with the connection.
  }
  retired_.clear();
}

void Database::retire(QSqlQuery&& statement) {
  if (!inTransaction_) return;
  // Reset, not freed: SQLite commits only without statements in progress.
  statement.finish();
  // A long transaction of short-lived statements keeps only the latest ones.
  if (retired_.size() >= 64) retired_.erase(retired_.begin());
  retired_.push_back(std::move(statement));
}

}  // namespace pi
