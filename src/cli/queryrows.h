#pragma once

// The rows of one statement read as they are printed, typed and displayed as a data set
// declares its fields: what a window lists, without holding the rows. The values are read
// on the connection's own handle (NativeRows) and written as the database's text where that
// is already the output's (integers, ISO dates), so a million rows cost little more than the
// database's own client takes to print them.

#include <QList>
#include <memory>
#include <vector>

#include "cli/output.h"
#include "platform/dataset/field.h"

namespace pi {
class DataSet;
class Database;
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

  std::unique_ptr<Transaction> transaction_;
  std::unique_ptr<NativeRows> rows_;
  QList<Column> columns_;
  QList<const Field*> fields_;
  QStringList names_;
  QList<int> positions_;
  bool started_ = false;
};

}  // namespace pi::cli
