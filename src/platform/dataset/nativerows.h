#pragma once

#include <QString>
#include <QVariant>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/dataset/decimal.h"

namespace pi {

class Database;

// The rows of one SELECT read straight from the connection's own handle, for bulk reads
// inside the caller's transaction: values come as the database's text or numbers, with no
// QVariant per value. On SQLite one statement steps as the rows are taken; on PostgreSQL a
// cursor is fetched `partRows` rows at a time, so a million rows never sit in memory at once.
// Between parts (after next() returned false and before nextPart()) the connection is free
// for other statements, a COPY included. `sql` takes its values as ?1, ?2... (64-bit
// integers). Failures throw DbError with the database's own message.
class NativeRows {
 public:
  NativeRows(Database& db, const QString& sql, const std::vector<std::int64_t>& params, int partRows);
  // The same with values of any kind bound to ?1, ?2...: null, whole numbers, doubles and
  // text (anything else as its text), as Query::nativeSql() gives them.
  NativeRows(Database& db, const QString& sql, const QVariantList& params, int partRows);
  ~NativeRows();
  NativeRows(const NativeRows&) = delete;
  NativeRows& operator=(const NativeRows&) = delete;

  // Starts the next part; false when every row has been read.
  bool nextPart();
  // The next row of the current part; false at the end of the part.
  bool next();

  // Position of a column by name (any case), -1 when the statement has none; known once a
  // part has started.
  int column(const QString& name) const;
  bool isNull(int column) const;
  // UTF-8 text of the value; valid until next().
  std::string_view text(int column) const;
  QString string(int column) const;
  // The value as the Qt driver gives it: on SQLite by its storage class (a whole number, a
  // double or text), on PostgreSQL its text; invalid for null.
  QVariant value(int column) const;
  // A number as the database holds it (integer, double or exact numeric text); nullopt for
  // null; throws nothing, `ok` false when the value is not a number.
  std::optional<Decimal3> number(int column, bool* ok) const;

 private:
  struct Backend;
  struct SqliteBackend;
  struct CursorBackend;
  std::unique_ptr<Backend> backend_;
};

}  // namespace pi
