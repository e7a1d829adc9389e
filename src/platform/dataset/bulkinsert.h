#pragma once

#include <QByteArray>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <vector>

namespace pi {

class Database;

// Many rows into one table inside the caller's transaction, through each backend's own bulk
// path: on SQLite one statement prepared on the connection's handle with values bound
// natively; on PostgreSQL a COPY on the connection the driver holds. Values are given as the
// application holds them (integers, Decimal3, dates, texts, nulls) and are stored as a bound
// INSERT of the same values would store them. Failures throw DbError with the database's
// own message; on PostgreSQL a row the server refuses may only be known at finish(). A
// QByteArray is a UTF-8 text, bound as it is (a whole file's text is not converted again).
class BulkInsert {
 public:
  BulkInsert(Database& db, const QString& table, const QStringList& columns);
  // SQLite only: `sql`, with `parameters` placeholders, run once per add() in place of the
  // insert.
  static std::unique_ptr<BulkInsert> sqliteStatement(Database& db, const QString& sql, qsizetype parameters);
  ~BulkInsert();
  BulkInsert(const BulkInsert&) = delete;
  BulkInsert& operator=(const BulkInsert&) = delete;

  qsizetype columnCount() const { return columns_; }
  // One row: `values` holds columnCount() values in column order.
  void add(const QVariant* values);
  // The same with each value given by its address: a row held elsewhere is not copied.
  void add(const QVariant* const* values);
  // Sends what is still buffered and ends the bulk path; the rows are then in the table.
  void finish();

 private:
  struct Backend;
  struct SqliteBackend;
  struct CopyBackend;
  BulkInsert(std::unique_ptr<Backend> backend, qsizetype columns);
  qsizetype columns_;
  std::unique_ptr<Backend> backend_;
  std::vector<const QVariant*> addresses_;
};

// Keeps freed memory in the process while bulk work runs. With glibc's adaptive thresholds a
// file above 32 MiB left them at their defaults, and every row then gave the top of the heap
// back to the system and took it again. Called by BulkInsert; once per process.
void keepHeapForBulkWork();

// The text form of a value in PostgreSQL's COPY text format (nulls as \N), appended to `out`.
void appendCopyValue(QByteArray& out, const QVariant& value);

}  // namespace pi
