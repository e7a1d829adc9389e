#pragma once

#include <QObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <functional>
#include <vector>

#include "base/backend.h"

namespace pi {


// What cannot be written once for both backends. Nothing else belongs here.
class Dialect {
 public:
  explicit Dialect(Backend backend = Backend::SQLite) : backend_(backend) {}
  Backend backend() const { return backend_; }
  bool isSqlite() const { return backend_ == Backend::SQLite; }
  bool isPostgres() const { return backend_ == Backend::PostgreSQL; }

  // One statement whose single row holds the sequence's next value as SEQUENCIAL.
  // `sequence` must already be checked as a schema-qualified identifier.
  QString nextValueSql(const QString& sequence) const;
  // What ends a SELECT that locks the rows it reads for the open transaction: " FOR UPDATE"
  // on PostgreSQL; nothing on SQLite, whose write transactions hold the database's write
  // lock from their start.
  QString forUpdate() const;
  // A value as it is bound on this backend (dates as local ISO text, Decimal3 as text).
  QVariant bindValue(const QVariant& value) const;
  // The condition that `column` is one of the values `subquery` gives, in the form that lets
  // an index leading with the column give its rows in the index's order: " = ANY (ARRAY(...))"
  // on PostgreSQL, where IN becomes a join whose rows would be sorted; IN on SQLite.
  QString oneOf(const QString& column, const QString& subquery) const;

 private:
  Backend backend_;
};

// The database component every query names ("Data_Base"). It either adopts the host's
// open connection (sharing it, never closing it) or connects by itself through an
// opener that the session layer installs.
class Database : public QObject {
  Q_OBJECT
 public:
  explicit Database(const QString& databaseName = QStringLiteral("Data_Base"), QObject* parent = nullptr);
  ~Database() override;

  QString databaseName() const { return name_; }
  // Registry of live databases; names compare without regard to case.
  static Database* find(const QString& databaseName);

  // Adopting shares the host's connection and counts as connected; after-connect does not run.
  void adopt(const QSqlDatabase& handle);
  // Lets go of an adopted connection without closing it.
  void detach();
  // Closes every dataset on this database, then detaches an adopted connection or closes
  // an own one.
  void close();
  bool connected() const;
  bool adopted() const { return adopted_; }

  using Opener = std::function<QSqlDatabase(Database&)>;
  using AfterConnect = std::function<void(Database&)>;
  void setOpener(Opener opener) { opener_ = std::move(opener); }
  void setAfterConnect(AfterConnect handler) { afterConnect_ = std::move(handler); }

  // The live connection; connects by itself (opener, then after-connect) when needed.
  QSqlDatabase connection();
  const Dialect& dialect();

  // Parameter list, one "NAME=VALUE" a line; a lookup finds the first line of a name.
  QStringList params() const { return params_; }
  void setParams(const QStringList& params) { params_ = params; }
  QString param(const QString& name, const QString& fallback = QString()) const;
  bool hasParam(const QString& name) const;

  bool inTransaction() const { return inTransaction_; }
  // Callers hold a Transaction (platform/dataset/transaction.h) rather than calling these.
  // A transaction writes: on SQLite it starts IMMEDIATE, taking the write lock at once, so a
  // second writer waits for it (busy timeout) instead of failing when it would upgrade a read.
  void startTransaction();
  void commit();
  // Never throws.
  void rollback() noexcept;
  // Counts the transactions started, so a holder knows whether the open one is still its own.
  quint64 transactionSerial() const { return transactionSerial_; }
  // Keeps a finished statement until the open transaction ends: on PostgreSQL a statement
  // cannot be freed inside a transaction that a failure aborted.
  void retire(QSqlQuery&& statement);

 signals:
  // Datasets on this database close themselves when it closes.
  void closing();

 private:
  QString name_;
  QSqlDatabase db_;
  bool adopted_ = false;
  bool own_ = false;
  bool inTransaction_ = false;
  quint64 transactionSerial_ = 0;
  QStringList params_;
  Opener opener_;
  AfterConnect afterConnect_;
  Dialect dialect_;
  std::vector<QSqlQuery> retired_;
};

}  // namespace pi
