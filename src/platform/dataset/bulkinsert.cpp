#include "platform/dataset/bulkinsert.h"

#include <libpq-fe.h>
#include <malloc.h>
#include <sqlite3.h>

#include <QDate>
#include <QDateTime>
#include <QSqlQuery>
#include <algorithm>
#include <vector>

#include "platform/dataset/database.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/field.h"
#include "platform/dataset/decimal.h"
#include "platform/dataset/nativehandle.h"

namespace pi {

namespace {

// The digits of `v` at `buf` (room for 20); returns how many.
int unsignedText(unsigned long long v, char* buf) {
  char tmp[20];
  int n = 0;
  do {
    tmp[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v);
  for (int i = 0; i < n; ++i) buf[i] = tmp[n - 1 - i];
  return n;
}

int integerText(long long v, char* buf) {
  if (v >= 0) return unsignedText(static_cast<unsigned long long>(v), buf);
  buf[0] = '-';
  return 1 + unsignedText(0ULL - static_cast<unsigned long long>(v), buf + 1);
}

// "53.5", "-0.642", "22": the form Decimal3::toString gives, without a QString.
int decimalText(Decimal3 d, char* buf) {
  const qint64 m = d.milli();
  const unsigned long long a = m < 0 ? 0ULL - static_cast<unsigned long long>(m) : static_cast<unsigned long long>(m);
  int n = 0;
  if (m < 0) buf[n++] = '-';
  n += unsignedText(a / 1000, buf + n);
  unsigned frac = static_cast<unsigned>(a % 1000);
  if (frac) {
    buf[n++] = '.';
    const char digits[3] = {char('0' + frac / 100), char('0' + frac / 10 % 10), char('0' + frac % 10)};
    int last = 2;
    while (digits[last] == '0') --last;
    for (int i = 0; i <= last; ++i) buf[n++] = digits[i];
  }
  return n;
}

// A date as the dialect binds it ("yyyy-MM-dd"); 0 when it has no four-digit year. Written
// digit by digit: a file's boxes bind a few dates each.
int dateText(const QDate& d, char* buf) {
  if (!d.isValid()) return 0;
  int year = 0, month = 0, day = 0;
  d.getDate(&year, &month, &day);
  if (year < 0 || year > 9999) return 0;
  const auto two = [](char* o, int v) {
    o[0] = static_cast<char>('0' + v / 10);
    o[1] = static_cast<char>('0' + v % 10);
  };
  two(buf, year / 100);
  two(buf + 2, year % 100);
  buf[4] = '-';
  two(buf + 5, month);
  buf[7] = '-';
  two(buf + 8, day);
  return 10;
}

// Null as the drivers bind it: a null text or date is a NULL too.
bool isNullValue(const QVariant& v) {
  if (v.isNull()) return true;
  switch (v.userType()) {
    case QMetaType::QString: return static_cast<const QString*>(v.constData())->isNull();
    case QMetaType::QDate: return static_cast<const QDate*>(v.constData())->isNull();
    case QMetaType::QDateTime: return static_cast<const QDateTime*>(v.constData())->isNull();
    default: return false;
  }
}

bool isInteger(int type) {
  return isWholeNumberType(type) || type == QMetaType::Bool;
}

}  // namespace

struct BulkInsert::Backend {
  virtual ~Backend() = default;
  virtual void add(const QVariant* const* values) = 0;
  virtual void finish() = 0;
};

// ---- SQLite: one prepared statement on the connection's own handle --------------------------

struct BulkInsert::SqliteBackend final : BulkInsert::Backend {
  static constexpr qsizetype kAsciiText = 256;

  SqliteBackend(Database& db, sqlite3* handle, const QString& sql, qsizetype columns)
      : db_(db), handle_(handle), columns_(static_cast<int>(columns)), ascii_(static_cast<size_t>(columns)) {
    const QByteArray text = sql.toUtf8();
    if (const int rc = sqlite3_prepare_v2(handle_, text.constData(), static_cast<int>(text.size()), &stmt_, nullptr);
        rc != SQLITE_OK)
      throw error(rc);
  }
  ~SqliteBackend() override { sqlite3_finalize(stmt_); }

  DbError error(int rc) const { return sqliteError(handle_, rc); }

  void bind(int i, const QVariant& v) {
    if (isNullValue(v)) {
      sqlite3_bind_null(stmt_, i);
      return;
    }
    const int type = v.userType();
    char buf[32];
    if (type == qMetaTypeId<Decimal3>()) {
      // Bound as a number: a NUMERIC column stores it as the text form would be stored.
      const qint64 m = v.value<Decimal3>().milli();
      if (m % 1000 == 0)
        sqlite3_bind_int64(stmt_, i, m / 1000);
      else
        sqlite3_bind_double(stmt_, i, static_cast<double>(m) / 1000.0);
    } else if (type == QMetaType::QString) {
      const QString* s = static_cast<const QString*>(v.constData());
      // The row is stepped before add() returns, so the text may be used in place. A short
      // plain ASCII text (codes, box numbers) goes as the UTF-8 the file stores, with no
      // conversion by SQLite.
      if (s->size() <= kAsciiText &&
          std::all_of(s->cbegin(), s->cend(), [](QChar c) { return c.unicode() < 0x80; })) {
        QByteArray& ascii = ascii_[static_cast<size_t>(i - 1)];
        ascii.resize(s->size());
        char* o = ascii.data();
        for (const QChar c : *s) *o++ = static_cast<char>(c.unicode());
        sqlite3_bind_text(stmt_, i, ascii.constData(), static_cast<int>(ascii.size()), SQLITE_STATIC);
      } else {
        sqlite3_bind_text16(stmt_, i, s->utf16(), static_cast<int>(s->size() * 2), SQLITE_STATIC);
      }
    } else if (type == QMetaType::QByteArray) {
      const QByteArray* utf8 = static_cast<const QByteArray*>(v.constData());
      sqlite3_bind_text(stmt_, i, utf8->constData(), static_cast<int>(utf8->size()), SQLITE_STATIC);
    } else if (isInteger(type)) {
      sqlite3_bind_int64(stmt_, i, v.toLongLong());
    } else if (type == QMetaType::Double || type == QMetaType::Float) {
      sqlite3_bind_double(stmt_, i, v.toDouble());
    } else if (const int n = type == QMetaType::QDate ? dateText(v.toDate(), buf) : 0; n > 0) {
      sqlite3_bind_text(stmt_, i, buf, n, SQLITE_TRANSIENT);
    } else {
      const QVariant bound = db_.dialect().bindValue(v);
      if (bound.userType() == QMetaType::QString || isNullValue(bound)) {
        bind(i, isNullValue(bound) ? QVariant() : bound);
      } else {
        const QByteArray text = bound.toString().toUtf8();
        sqlite3_bind_text(stmt_, i, text.constData(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
      }
    }
  }

  void add(const QVariant* const* values) override {
    for (int i = 0; i < columns_; ++i) bind(i + 1, *values[i]);
    const int rc = sqlite3_step(stmt_);
    sqlite3_reset(stmt_);
    if (rc != SQLITE_DONE) throw error(rc);
  }

  void finish() override { sqlite3_clear_bindings(stmt_); }

  Database& db_;
  sqlite3* handle_;
  sqlite3_stmt* stmt_ = nullptr;
  int columns_;
  // Each column's ASCII text of the row being bound.
  std::vector<QByteArray> ascii_;
};

// ---- PostgreSQL: COPY on the driver's connection ------------------------------------------

namespace {
// UTF-8 text in COPY's text format.
void appendCopyText(QByteArray& out, const QByteArray& utf8) {
  // Most texts need no escape: copied whole.
  const auto special = [](char c) { return c == '\\' || c == '\t' || c == '\n' || c == '\r'; };
  if (std::none_of(utf8.cbegin(), utf8.cend(), special)) {
    out += utf8;
    return;
  }
  out.reserve(out.size() + utf8.size() * 2);
  for (const char c : utf8) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
}
}  // namespace

void appendCopyValue(QByteArray& out, const QVariant& v) {
  if (isNullValue(v)) {
    out += "\\N";
    return;
  }
  const int type = v.userType();
  char buf[32];
  if (type == qMetaTypeId<Decimal3>()) {
    out.append(buf, decimalText(v.value<Decimal3>(), buf));
  } else if (isInteger(type) && type != QMetaType::Bool) {
    out.append(buf, integerText(v.toLongLong(), buf));
  } else if (const int n = type == QMetaType::QDate ? dateText(v.toDate(), buf) : 0; n > 0) {
    out.append(buf, n);
  } else {
    QString text;
    if (type == QMetaType::QByteArray) {
      appendCopyText(out, *static_cast<const QByteArray*>(v.constData()));
      return;
    }
    if (type == QMetaType::QString) {
      const QString& s = *static_cast<const QString*>(v.constData());
      // Plain ASCII without a character to escape (nearly every text): written byte by byte.
      const auto plain = [](QChar c) { return c.unicode() < 0x80 && c != u'\\' && c != u'\t' && c != u'\n' && c != u'\r'; };
      if (std::all_of(s.cbegin(), s.cend(), plain)) {
        const qsizetype at = out.size();
        out.resize(at + s.size());
        char* o = out.data() + at;
        for (const QChar c : s) *o++ = static_cast<char>(c.unicode());
        return;
      }
      text = s;
    } else if (type == QMetaType::Double || type == QMetaType::Float) {
      text = QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    } else if (type == QMetaType::Bool) {
      text = v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    } else {
      text = Dialect(Backend::PostgreSQL).bindValue(v).toString();
    }
    appendCopyText(out, text.toUtf8());
  }
}

struct BulkInsert::CopyBackend final : BulkInsert::Backend {
  static constexpr qsizetype kFlush = 1 << 20;

  CopyBackend(PGconn* conn, const QString& table, const QStringList& columns)
      : conn_(conn), columns_(columns.size()) {
    const QByteArray sql =
        QStringLiteral("COPY %1 (%2) FROM STDIN").arg(table, columns.join(QStringLiteral(", "))).toUtf8();
    PGresult* r = PQexec(conn_, sql.constData());
    const bool ok = PQresultStatus(r) == PGRES_COPY_IN;
    const QString code = ok ? QString() : QString::fromLatin1(PQresultErrorField(r, PG_DIAG_SQLSTATE));
    PQclear(r);
    // Classified as the driver's errors are: a read-only or lost server says so.
    if (!ok) throw DbError::fromEngine(lastError(), code);
    copying_ = true;
    buffer_.reserve(kFlush + 4096);
  }

  ~CopyBackend() override {
    // A copy left unfinished (a failure of the caller) is abandoned; the caller rolls back.
    if (copying_) {
      PQputCopyEnd(conn_, "abandonada");
      drain();
    }
  }

  QString lastError() const { return QString::fromUtf8(PQerrorMessage(conn_)).trimmed(); }

  // Reads the results of the copy; the message of a failure (and its SQLSTATE in `code`),
  // empty when it went through.
  QString drain(QString* code = nullptr) {
    QString error;
    while (PGresult* r = PQgetResult(conn_)) {
      if (PQresultStatus(r) != PGRES_COMMAND_OK && error.isEmpty()) {
        error = QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
        if (error.isEmpty()) error = lastError();
        if (code) *code = QString::fromLatin1(PQresultErrorField(r, PG_DIAG_SQLSTATE));
      }
      PQclear(r);
    }
    copying_ = false;
    return error;
  }

  void fail() {
    // The server refused something already sent: end the copy to learn why.
    PQputCopyEnd(conn_, nullptr);
    QString code;
    const QString error = drain(&code);
    throw DbError::fromEngine(error.isEmpty() ? lastError() : error, code);
  }

  void flush() {
    if (buffer_.isEmpty()) return;
    if (PQputCopyData(conn_, buffer_.constData(), static_cast<int>(buffer_.size())) != 1) fail();
    buffer_.clear();
  }

  // A long text (a whole file's) goes out a piece at a time: never a second whole copy of it,
  // in UTF-8 and escaped, beside the caller's.
  static constexpr qsizetype kPiece = 256 * 1024;

  void appendLongText(const QByteArray& utf8) {
    for (qsizetype from = 0; from < utf8.size(); from += kPiece) {
      appendCopyText(buffer_, QByteArray::fromRawData(utf8.constData() + from, std::min(kPiece, utf8.size() - from)));
      if (buffer_.size() >= kFlush) flush();
    }
  }

  void appendLongText(const QString& text) {
    for (qsizetype from = 0; from < text.size();) {
      qsizetype end = std::min(text.size(), from + kPiece);
      if (end < text.size() && text.at(end - 1).isHighSurrogate()) --end;
      appendCopyText(buffer_, QStringView(text).sliced(from, end - from).toUtf8());
      if (buffer_.size() >= kFlush) flush();
      from = end;
    }
  }

  void add(const QVariant* const* values) override {
    for (qsizetype i = 0; i < columns_; ++i) {
      if (i) buffer_ += '\t';
      const QVariant& v = *values[i];
      if (v.userType() == QMetaType::QString && static_cast<const QString*>(v.constData())->size() > kPiece)
        appendLongText(*static_cast<const QString*>(v.constData()));
      else if (v.userType() == QMetaType::QByteArray && static_cast<const QByteArray*>(v.constData())->size() > kPiece)
        appendLongText(*static_cast<const QByteArray*>(v.constData()));
      else
        appendCopyValue(buffer_, v);
    }
    buffer_ += '\n';
    if (buffer_.size() >= kFlush) flush();
  }

  void finish() override {
    flush();
    if (PQputCopyEnd(conn_, nullptr) != 1) fail();
    QString code;
    const QString error = drain(&code);
    if (!error.isEmpty()) throw DbError::fromEngine(error, code);
  }

  PGconn* conn_;
  qsizetype columns_;
  QByteArray buffer_;
  bool copying_ = false;
};

// ---- BulkInsert ---------------------------------------------------------------------------

void keepHeapForBulkWork() {
  static const bool done = [] {
    // Blocks of 32 MiB and more (a whole file's text) still go straight back when freed.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    return true;
  }();
  (void)done;
}

BulkInsert::BulkInsert(Database& db, const QString& table, const QStringList& columns) : columns_(columns.size()) {
  keepHeapForBulkWork();
  if (db.dialect().isPostgres()) {
    backend_ = std::make_unique<CopyBackend>(postgresHandle(db), table, columns);
    return;
  }
  sqlite3* handle = sqliteHandle(db);
  QStringList params;
  for (qsizetype i = 0; i < columns.size(); ++i) params << QStringLiteral("?");
  backend_ = std::make_unique<SqliteBackend>(
      db, handle,
      QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
          .arg(table, columns.join(QStringLiteral(", ")), params.join(QStringLiteral(", "))),
      columns.size());
}

BulkInsert::BulkInsert(std::unique_ptr<Backend> backend, qsizetype columns)
    : columns_(columns), backend_(std::move(backend)) {}

std::unique_ptr<BulkInsert> BulkInsert::sqliteStatement(Database& db, const QString& sql, qsizetype parameters) {
  keepHeapForBulkWork();
  return std::unique_ptr<BulkInsert>(
      new BulkInsert(std::make_unique<SqliteBackend>(db, sqliteHandle(db), sql, parameters), parameters));
}

BulkInsert::~BulkInsert() = default;

void BulkInsert::add(const QVariant* values) {
  addresses_.resize(static_cast<size_t>(columns_));
  for (qsizetype i = 0; i < columns_; ++i) addresses_[static_cast<size_t>(i)] = values + i;
  backend_->add(addresses_.data());
}

void BulkInsert::add(const QVariant* const* values) { backend_->add(values); }

void BulkInsert::finish() { backend_->finish(); }

}  // namespace pi
