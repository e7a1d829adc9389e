#pragma once

#include <QMap>
#include <QSqlQuery>
#include <QVariantMap>
#include <QStringList>

#include "platform/dataset/dataset.h"

namespace pi {

class Database;

// A named parameter of a query, typed by the way it is set.
class Param {
 public:
  Param() = default;
  explicit Param(const QString& name) : name_(name) {}
  QString name() const { return name_; }
  FieldType dataType() const { return type_; }
  bool isNull() const { return !value_.isValid() || value_.isNull(); }
  QVariant value() const { return value_; }
  void setValue(const QVariant& v) { value_ = v; }
  void clear() { value_ = QVariant(); }
  void setAsFloat(double v) { type_ = FieldType::Float; value_ = v; }
  void setAsInteger(qint64 v) { type_ = FieldType::Integer; value_ = QVariant::fromValue<qlonglong>(v); }
  void setAsDecimal(Decimal3 v) { type_ = FieldType::Decimal; value_ = QVariant::fromValue(v); }
  void setAsString(const QString& v) { type_ = FieldType::String; value_ = v; }
  void setAsDate(const QDate& v) { type_ = FieldType::Date; value_ = v; }
  void setAsDateTime(const QDateTime& v) { type_ = FieldType::DateTime; value_ = v; }
  // A typed null.
  void setNull(FieldType type) { type_ = type; value_ = QVariant(); }

 private:
  QString name_;
  FieldType type_ = FieldType::String;
  QVariant value_;
};

// Insert, modify and delete statements of a data set with cached updates. In each,
// :NAME takes the record's new value of field NAME and :OLD_NAME its old value.
// An empty (or comment-only) statement is not sent: that kind of change stays in memory.
class UpdateSql : public QObject {
  Q_OBJECT
 public:
  explicit UpdateSql(QObject* parent = nullptr) : QObject(parent) {}
  QStringList insertSql;
  QStringList modifySql;
  QStringList deleteSql;
  // Optional: the record's row as stored now, found by :OLD_ key parameters. Before a modify
  // or a delete is sent it is read with the row locked for the transaction, and each column
  // it returns must still hold the old value of the field of that name: a row another
  // workstation changed or deleted is refused with `changedMessage` (a DbError of kind
  // RecordChanged), nothing overwritten. Query::refreshRecord() reads the record anew by it.
  QStringList fetchRowSql;
  QString changedMessage;
};

// A query on a Database found by name ("Data_Base", compared without regard to case).
// The statement is a list of lines so marker lines can be edited one by one; any change
// of the statement closes the query. Parameters keep their values across statement
// changes as long as the new statement still names them.
class Query : public DataSet {
  Q_OBJECT
 public:
  explicit Query(QObject* parent = nullptr, const QString& databaseName = QStringLiteral("Data_Base"));

  QString databaseName() const { return databaseName_; }
  void setDatabaseName(const QString& name);
  // The Database of that name; throws DbError when none is registered.
  Database& database() const;

  // --- statement lines
  const QStringList& sql() const { return sql_; }
  QString sqlText() const { return sql_.join(QLatin1Char('\n')); }
  void setSql(const QStringList& lines);
  void setSql(const QString& text);  // split at line breaks
  void addSql(const QString& line);
  void insertSqlLine(int index, const QString& line);
  void setSqlLine(int index, const QString& line);
  void removeSqlLine(int index);
  void clearSql();
  int sqlLineCount() const { return static_cast<int>(sql_.size()); }

  // --- parameters
  // ParamByName: throws DbError when the statement has no such parameter.
  Param& param(const QString& name);
  bool hasParam(const QString& name) const;
  // Names in the statement, in order of first appearance, without the colon.
  QStringList paramNames() const;
  // The statement with each :NAME written ?N (N its place in paramNames(), from 1), and in
  // `values` the values bound to them as open() binds them: for reading its rows on the
  // connection's own handle (NativeRows).
  QString nativeSql(QVariantList& values) const;

  // Windowed reading (0 rows: every row at open). `countSql` counts the rows the statement
  // gives (with the same parameters); the statement is ordered by the unique integer key
  // `keyField` and gives at most :PAGE_ROWS rows: those after the key :PAGE_AFTER, or when it
  // is null from the row :PAGE_SKIP rows from the first (:PAGE_FROM_END, when the statement
  // names it, is the number of rows after that one, to find it from the end). Opening counts
  // the rows and reads the first page; the others are read as they are looked at
  // (DataSet::isWindowed).
  void setWindow(int pageRows, const QString& keyField, const QString& countSql);

  // Runs a statement that returns no rows; the query stays closed. Returns rows affected.
  int execSQL();

  // Reads the current record anew through the update object's fetchRowSql: its stored
  // values become the record's (an edit in progress is dropped); a row no longer stored
  // leaves the data set. Does nothing without a fetch statement or a current record.
  void refreshRecord();

 protected:
  void doOpen() override;
  QList<QVector<QVariant>> readWindow(int first, int count, const QVector<QVariant>* previous) override;
  void applyRow(UpdateStatus kind, const Row& row) override;

 private:
  void statementChanged();
  // The fetch statement with the row's old key values bound; `lock` adds the backend's
  // row lock. False when the row is no longer stored.
  bool fetchRow(const Row& row, bool lock, QVariantMap& stored);
  // Binds :NAME (new value) and :OLD_NAME (old value) of `text` from the row.
  void bindRow(QSqlQuery& q, const QString& text, const Row& row);
  // Prepares `text`, binds the row's values and executes it; throws DbError on failure.
  QSqlQuery execRow(const QString& text, const Row& row);
  QString databaseName_;
  QStringList sql_;
  QStringList paramOrder_;
  QMap<QString, Param> params_;  // by upper-case name
  int pageRows_ = 0;
  QString pageKey_;
  QString countSql_;
};

// Parameter names of a statement (`:NAME`), outside quotes and comments, in order of
// first appearance, without duplicates.
QStringList sqlParamNames(const QString& text);

}  // namespace pi
