#pragma once

// The rows of one statement read as they are printed, typed and displayed as a data set
// declares its fields: what a window lists, without holding the rows. The values are read
// on the connection's own handle (NativeRows) and written as the database's text where that
// is already the output's (integers, ISO dates), so a million rows cost little more than the
// database's own client takes to print them.

#include <QHash>
#include <QList>
#include <QVariant>
#include <memory>
#include <string_view>
#include <vector>

#include "cli/output.h"
#include "platform/dataset/field.h"

namespace pi {
class DataSet;
class Database;
class Query;
class NativeRows;
class Transaction;
}  // namespace pi

namespace pi::cli {

class QueryRows : public RowSource {
 public:
  // Runs `sql`, whose values are ?1, ?2... (whole numbers). Each printed field is typed as
  // `types` declares it and shown with its display format.
  QueryRows(Database& db, const QString& sql, const std::vector<std::int64_t>& params, const DataSet& types,
            const QList<std::pair<QString, QString>>& fieldsAndCaptions);
  // Runs the query's statement with its parameters as opening it would, its rows printed as
  // a DataSetRows over the opened query prints them.
  QueryRows(const Query& query, const QList<std::pair<QString, QString>>& fieldsAndCaptions);
  ~QueryRows() override;

  const QList<Column>& columns() const override { return columns_; }
  bool next() override;
  QVariant value(int column) const override;
  QString display(int column) const override;
  void appendCsv(int column, QByteArray& out) const override;
  void appendJson(int column, QByteArray& out) const override;

 private:
  // The value's text when it is already the output's (quoted for JSON as `quote` says);
  // false when the value must go through its type.
  bool appendPlain(int column, QByteArray& out, bool json) const;

  // The value as the data set holds it, made from the driver's value through the field's type.
  QVariant fieldValue(int column) const;
  // A date-time the database gives as ISO text of a day on which the local zone keeps one
  // offset: "yyyy-MM-dd" or "yyyy-MM-dd HH:mm:ss", checked; false when it must go through its
  // type.
  bool plainStamp(int column, std::string_view& stamp) const;
  void start(Database& db, const QString& sql, const QVariantList& params, const DataSet& types,
             const QList<std::pair<QString, QString>>& fieldsAndCaptions);

  std::unique_ptr<Transaction> transaction_;
  std::unique_ptr<NativeRows> rows_;
  QList<Column> columns_;
  QList<const Field*> fields_;
  QStringList names_;
  QList<int> positions_;
  // Text fields that hold numbers (document and series), written as numbers.
  QList<bool> asNumber_;
  // Days (Julian) on which the local zone keeps one offset from midnight on.
  mutable QHash<qint64, bool> steadyDays_;
  bool started_ = false;
};

}  // namespace pi::cli
