/*
 * Reads a query's rows straight from sqlite3 or libpq, without QtSql, in parts of at most partRows
 * rows. The constructor picks a backend by dialect: a SQLite statement stepped row by row, or a
 * PostgreSQL cursor fetched one part at a time. Callers loop on nextPart(), then on next() within
 * the part, and read columns only while next() has returned true. The PostgreSQL side needs an
 * open transaction for as long as the rows are read, because its cursor lives only inside one.
 */
#include "platform/dataset/nativerows.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <atomic>
#include <cmath>

#include "platform/dataset/database.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/field.h"
#include "platform/dataset/nativehandle.h"

namespace pi {

// What both backends supply. The default value() and number() are built on isNull() and text(),
// which is all the PostgreSQL side uses; SQLite overrides them to use its native column types.
struct NativeRows::Backend {
  virtual ~Backend() = default;
  virtual bool nextPart() = 0;
  virtual bool next() = 0;
  virtual bool isNull(int column) const = 0;
  virtual std::string_view text(int column) const = 0;
  virtual int columnCount() const = 0;
  virtual QString columnName(int column) const = 0;
  virtual QVariant value(int column) const {
    if (isNull(column)) return {};
    const std::string_view t = text(column);
    return QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()));
  }
  // Null gives no number with ok true; text that does not parse gives no number with ok false, so
  // callers must look at ok to tell them apart.
  virtual std::optional<Decimal3> number(int column, bool* ok) const {
    *ok = true;
    if (isNull(column)) return std::nullopt;
    const std::optional<Decimal3> n = Decimal3::parseAscii(text(column));
    *ok = n.has_value();
    return n;
  }
};

namespace {
// isWholeNumberType leaves bool out; here it counts, so that true and false are bound as 1 and 0.
bool isWholeNumber(const QVariant& v) {
  return isWholeNumberType(v.typeId()) || v.typeId() == QMetaType::Bool;
}
}  // namespace

// ---- SQLite: one statement stepped as the rows are taken ------------------------------------

struct NativeRows::SqliteBackend final : NativeRows::Backend {
  SqliteBackend(sqlite3* handle, const QString& sql, const std::vector<std::int64_t>& params, int partRows)
      : handle_(handle), partRows_(partRows) {
    prepare(sql);
    // SQLite numbers parameters from 1, so params[0] fills ?1.
    for (size_t i = 0; i < params.size(); ++i) sqlite3_bind_int64(stmt_, static_cast<int>(i + 1), params[i]);
  }

  SqliteBackend(sqlite3* handle, const QString& sql, const QVariantList& params, int partRows)
      : handle_(handle), partRows_(partRows) {
    prepare(sql);
    for (qsizetype i = 0; i < params.size(); ++i) {
      const QVariant& v = params.at(i);
      const int at = static_cast<int>(i + 1);
      int rc = SQLITE_OK;
      if (!v.isValid() || v.isNull()) {
        rc = sqlite3_bind_null(stmt_, at);
      } else if (isWholeNumber(v)) {
        rc = sqlite3_bind_int64(stmt_, at, v.toLongLong());
      } else if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) {
        rc = sqlite3_bind_double(stmt_, at, v.toDouble());
      } else {
        const QByteArray t = v.toString().toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because t is destroyed at
        // the end of this block, before the first step.
        rc = sqlite3_bind_text(stmt_, at, t.constData(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
      }
      if (rc != SQLITE_OK) throw error(rc);
    }
  }

  void prepare(const QString& sql) {
    const QByteArray text = sql.toUtf8();
    const int rc = sqlite3_prepare_v2(handle_, text.constData(), static_cast<int>(text.size()), &stmt_, nullptr);
    if (rc != SQLITE_OK) throw error(rc);
  }
  ~SqliteBackend() override { sqlite3_finalize(stmt_); }

  DbError error(int rc) const { return sqliteError(handle_, rc); }

  // Only starts a new count; the rows are read by next(). A part can therefore turn out empty:
  // with partRows_ 100 and exactly 100 rows, the second call returns true and the next() after it
  // finds the end.
  bool nextPart() override {
    if (done_) return false;
    taken_ = 0;
    return true;
  }

  bool next() override {
    // A full part stops here without stepping, so the following row is kept for the next part.
    // Once done_ is set no step may follow, since stepping the reset statement would run the query
    // again.
    if (done_ || taken_ == partRows_) return false;
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) {
      ++taken_;
      return true;
    }
    done_ = true;
    // Finished: nothing of this statement holds the files any more.
    sqlite3_reset(stmt_);
    if (rc != SQLITE_DONE) throw error(rc);
    return false;
  }

  // SQLite leaves the column type undefined after a value has been converted, so on each row ask
  // this before text().
  bool isNull(int column) const override { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
  int columnCount() const override { return sqlite3_column_count(stmt_); }
  QString columnName(int column) const override { return QString::fromUtf8(sqlite3_column_name(stmt_, column)); }

  // The view points into SQLite's own memory and ends with the next step. The text is fetched
  // before its length because that call may convert the value, and the length must be that of the
  // converted text.
  std::string_view text(int column) const override {
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return t ? std::string_view(t, size_t(sqlite3_column_bytes(stmt_, column))) : std::string_view();
  }

  // Integers and doubles keep their type; text and blobs both come back as a QString through the
  // base version.
  QVariant value(int column) const override {
    switch (sqlite3_column_type(stmt_, column)) {
      case SQLITE_NULL: return {};
      case SQLITE_INTEGER: return QVariant::fromValue<qlonglong>(sqlite3_column_int64(stmt_, column));
      case SQLITE_FLOAT: return sqlite3_column_double(stmt_, column);
      default: return Backend::value(column);
    }
  }

  std::optional<Decimal3> number(int column, bool* ok) const override {
    const int type = sqlite3_column_type(stmt_, column);
    if (type == SQLITE_INTEGER) {
      *ok = true;
      return Decimal3::fromUnits(sqlite3_column_int64(stmt_, column));
    }
    if (type == SQLITE_FLOAT) {
      // A number stored in thousandths comes back as the double nearest to it; anything
      // else is read from its shortest text, as the driver gives it.
      const double thousandths = sqlite3_column_double(stmt_, column) * 1000.0;
      const double whole = std::nearbyint(thousandths);
      // 12.345 gives about 12345 and is taken as that many thousandths. 0.1234 gives about 123.4,
      // too far from a whole number, and goes on to the text path.
      if (std::fabs(thousandths) < 1e12 && std::fabs(thousandths - whole) < 1e-6) {
        *ok = true;
        return Decimal3::fromMilli(static_cast<std::int64_t>(whole));
      }
    }
    return Backend::number(column, ok);
  }

  sqlite3* handle_;
  sqlite3_stmt* stmt_ = nullptr;
  int partRows_;
  int taken_ = 0;
  bool done_ = false;
};

// ---- PostgreSQL: a cursor fetched a part at a time -----------------------------------------

struct NativeRows::CursorBackend final : NativeRows::Backend {
  // Declares the cursor without fetching any row; the first nextPart() does that.
  CursorBackend(PGconn* conn, const QString& sql, const std::vector<std::int64_t>& params, int partRows)
      : conn_(conn), partRows_(partRows) {
    name_ = nextName();
    // The values are integers: written into the text as numbers.
    QString text = sql;
    for (size_t i = params.size(); i > 0; --i)
      text.replace(QStringLiteral("?%1").arg(i), QString::number(params[i - 1]));
    PQclear(run("DECLARE " + name_ + " NO SCROLL CURSOR FOR " + text.toUtf8(), PGRES_COMMAND_OK));
    open_ = true;
  }

  CursorBackend(PGconn* conn, const QString& sql, const QVariantList& params, int partRows)
      : conn_(conn), partRows_(partRows) {
    name_ = nextName();
    // ?N as $N, the highest first so ?1 does not take the start of ?12; the values go as text
    // for the server to type, as the driver's own binding leaves them.
    QString text = sql;
    for (qsizetype i = params.size(); i > 0; --i)
      text.replace(QStringLiteral("?%1").arg(i), QStringLiteral("$%1").arg(i));
    std::vector<QByteArray> values;
    std::vector<const char*> pointers;
    // pointers refers to bytes owned by values, so values must stay alive and unchanged until
    // PQexecParams returns.
    values.reserve(size_t(params.size()));
    for (const QVariant& v : params) {
      const bool null = !v.isValid() || v.isNull();
      // A null pointer is sent as SQL NULL, while an empty string still has a non-null pointer and
      // stays an empty string. Seventeen significant digits let a double survive the trip through
      // text exactly.
      values.push_back(null ? QByteArray()
                            : (v.typeId() == QMetaType::Double ? QByteArray::number(v.toDouble(), 'g', 17)
                                                               : v.toString().toUtf8()));
      pointers.push_back(null ? nullptr : values.back().constData());
    }
    const QByteArray declare = "DECLARE " + name_ + " NO SCROLL CURSOR FOR " + text.toUtf8();
    PQclear(check(PQexecParams(conn_, declare.constData(), static_cast<int>(pointers.size()), nullptr, pointers.data(),
                               nullptr, nullptr, 0),
                  PGRES_COMMAND_OK));
    open_ = true;
  }

  // The counter is shared by the whole process and atomic, so several readers can have cursors
  // open on one connection without a name clash.
  static QByteArray nextName() {
    static std::atomic<int> serial{0};
    return QByteArray("pi_rows_") + QByteArray::number(++serial);
  }

  ~CursorBackend() override {
    PQclear(result_);
    // A failed transaction has closed it already; the caller rolls back.
    if (open_ && PQtransactionStatus(conn_) == PQTRANS_INTRANS) PQclear(PQexec(conn_, ("CLOSE " + name_).constData()));
  }

  PGresult* run(const QByteArray& sql, ExecStatusType expected) { return check(PQexec(conn_, sql.constData()), expected); }

  // Takes over r: an unexpected status frees it and throws, otherwise it goes back to the caller,
  // who must clear it. Message and SQLSTATE are copied before PQclear because they point into the
  // result. A null r counts as a failure too, and its message then comes from the connection.
  PGresult* check(PGresult* r, ExecStatusType expected) {
    if (PQresultStatus(r) != expected) {
      const QString message = QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
      const QString code = QString::fromUtf8(PQresultErrorField(r, PG_DIAG_SQLSTATE));
      PQclear(r);
      throw DbError::fromEngine(message.isEmpty() ? QString::fromUtf8(PQerrorMessage(conn_)).trimmed() : message, code);
    }
    return r;
  }

  bool nextPart() override {
    PQclear(result_);
    // Reset before the fetch: if run() throws, the destructor must not clear the old result a
    // second time.
    result_ = nullptr;
    if (done_) return false;
    result_ = run("FETCH FORWARD " + QByteArray::number(partRows_) + " FROM " + name_, PGRES_TUPLES_OK);
    rows_ = PQntuples(result_);
    row_ = -1;
    // A short part means the cursor is exhausted and saves a last fetch. With partRows_ 500, 1200
    // rows come as 500, 500 and 200; 1000 rows need a third, empty fetch, which returns false.
    done_ = rows_ < partRows_;
    return rows_ > 0;
  }

  // row_ starts at -1, so the first call moves to row 0.
  bool next() override { return result_ && ++row_ < rows_; }

  bool isNull(int column) const override { return PQgetisnull(result_, row_, column) != 0; }
  int columnCount() const override { return result_ ? PQnfields(result_) : 0; }
  QString columnName(int column) const override { return QString::fromUtf8(PQfname(result_, column)); }

  // The view points into result_ and ends with the next nextPart(). Null reads as empty text, so
  // use isNull() to tell the two apart.
  std::string_view text(int column) const override {
    return std::string_view(PQgetvalue(result_, row_, column), size_t(PQgetlength(result_, row_, column)));
  }

  PGconn* conn_;
  int partRows_;
  QByteArray name_;
  PGresult* result_ = nullptr;
  int rows_ = 0;
  int row_ = -1;
  bool done_ = false;
  bool open_ = false;
};

// ---- NativeRows ---------------------------------------------------------------------------

NativeRows::NativeRows(Database& db, const QString& sql, const std::vector<std::int64_t>& params, int partRows) {
  // At least 1: with 0 the SQLite next() would stop before its first step, done_ would never be
  // set, and a loop on nextPart() would not end.
  partRows = std::max(1, partRows);
  if (db.dialect().isPostgres())
    backend_ = std::make_unique<CursorBackend>(postgresHandle(db), sql, params, partRows);
  else
    backend_ = std::make_unique<SqliteBackend>(sqliteHandle(db), sql, params, partRows);
}

NativeRows::NativeRows(Database& db, const QString& sql, const QVariantList& params, int partRows) {
  partRows = std::max(1, partRows);
  if (db.dialect().isPostgres())
    backend_ = std::make_unique<CursorBackend>(postgresHandle(db), sql, params, partRows);
  else
    backend_ = std::make_unique<SqliteBackend>(sqliteHandle(db), sql, params, partRows);
}

// Defined after Backend is complete, as deleting backend_ requires.
NativeRows::~NativeRows() = default;

bool NativeRows::nextPart() { return backend_->nextPart(); }
bool NativeRows::next() { return backend_->next(); }
bool NativeRows::isNull(int column) const { return backend_->isNull(column); }

// Ignores case and returns the first match, or -1. On PostgreSQL the names come with a fetched
// part, so before the first nextPart() every name gives -1.
int NativeRows::column(const QString& name) const {
  for (int c = 0; c < backend_->columnCount(); ++c)
    if (backend_->columnName(c).compare(name, Qt::CaseInsensitive) == 0) return c;
  return -1;
}
std::string_view NativeRows::text(int column) const { return backend_->text(column); }

// Copies the text, so unlike the view from text() the result outlives the row.
QString NativeRows::string(int column) const {
  const std::string_view t = backend_->text(column);
  return QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()));
}

// The type depends on the backend: PostgreSQL gives a QString for anything not null, SQLite also
// qlonglong and double.
QVariant NativeRows::value(int column) const { return backend_->value(column); }

std::optional<Decimal3> NativeRows::number(int column, bool* ok) const { return backend_->number(column, ok); }

}  // namespace pi
