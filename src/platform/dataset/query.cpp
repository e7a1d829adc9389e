/*
 * Runs a statement with named parameters on a Database found by name and hands its rows to the
 * DataSet base, all at once or a page at a time. Every edit of the statement goes through
 * statementChanged(), which closes the query and scans the :NAMEs anew, so paramOrder_ always fits
 * the text being bound. Values are kept apart in params_, by upper-case name, and outlast such
 * edits. Changed rows take another path: applyRow() picks a statement of the update object, may
 * first check the stored row through fetchRow(), and sends it by execRow(), which binds from the
 * row and not from params_.
 */
#include "platform/dataset/query.h"

#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#include "platform/dataset/database.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/sql.h"

namespace pi {

namespace {

bool identStart(QChar c) { return c.isLetter() || c == QLatin1Char('_'); }
bool identChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

// Text with comments removed and nothing else, to tell a comment-only statement.
bool onlyComments(const QStringList& lines) {
  const QString text = lines.join(QLatin1Char('\n'));
  // Quotes need no care here: the quote that opens a literal is itself kept in `rest`, so a
  // comment sign inside a literal can't change the answer. A comment that is never closed swallows
  // the rest of the text.
  QString rest;
  for (int i = 0; i < text.size(); ++i) {
    if (text.mid(i, 2) == QLatin1String("/*")) {
      const int end = text.indexOf(QLatin1String("*/"), i + 2);
      if (end < 0) break;
      i = end + 1;
    } else if (text.mid(i, 2) == QLatin1String("--")) {
      const int end = text.indexOf(QLatin1Char('\n'), i);
      if (end < 0) break;
      i = end;
    } else {
      rest += text[i];
    }
  }
  return rest.trimmed().isEmpty();
}

QMetaType metaTypeOf(FieldType type) {
  switch (type) {
    case FieldType::Integer:
      return QMetaType::fromType<qlonglong>();
    case FieldType::Float:
      return QMetaType::fromType<double>();
    case FieldType::Date:
      return QMetaType::fromType<QDate>();
    case FieldType::DateTime:
      return QMetaType::fromType<QDateTime>();
    case FieldType::Boolean:
      return QMetaType::fromType<bool>();
    case FieldType::Blob:
      return QMetaType::fromType<QByteArray>();
    // Exact decimals land here with strings, so their null is a text null, matching the text they
    // are bound as.
    default:
      return QMetaType::fromType<QString>();
  }
}

// A value as it is bound: typed nulls, exact decimals as text, dates per backend.
QVariant bindable(Database& db, const QVariant& value, FieldType type) {
  // A null still carries the type of its parameter or field. A parameter that was never set has
  // type String and so binds as a null text.
  if (!value.isValid() || value.isNull()) return QVariant(metaTypeOf(type));
  return db.dialect().bindValue(value);
}

FieldType typeOfColumn(const QSqlField& f) {
  switch (f.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
      return FieldType::Integer;
    case QMetaType::Double:
    case QMetaType::Float:
      return FieldType::Float;
    case QMetaType::QDate:
      return FieldType::Date;
    case QMetaType::QDateTime:
      return FieldType::DateTime;
    case QMetaType::Bool:
      return FieldType::Boolean;
    case QMetaType::QByteArray:
      return FieldType::Blob;
    default:
      return FieldType::String;
  }
}

}  // namespace

namespace {
// Calls `at(start, end)` for each :NAME of `text` outside quotes and comments (start at the
// colon, end after the name).
template <typename F>
void forEachParam(const QString& text, F&& at) {
  const int n = static_cast<int>(text.size());
  for (int i = 0; i < n; ++i) {
    const QChar c = text[i];
    if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
      int j = i + 1;
      while (j < n) {
        if (text[j] == c) {
          // A doubled quote is part of the literal, so both are skipped: in 'it''s :X' the literal
          // runs to the last quote and :X is no parameter.
          if (j + 1 < n && text[j + 1] == c) {
            j += 2;
            continue;
          }
          break;
        }
        ++j;
      }
      // Stands on the closing quote, or at `n` when the literal is never closed, which ends the
      // scan.
      i = j;
    } else if (c == QLatin1Char('/') && i + 1 < n && text[i + 1] == QLatin1Char('*')) {
      const int end = text.indexOf(QLatin1String("*/"), i + 2);
      i = end < 0 ? n : end + 1;
    } else if (c == QLatin1Char('-') && i + 1 < n && text[i + 1] == QLatin1Char('-')) {
      const int end = text.indexOf(QLatin1Char('\n'), i);
      i = end < 0 ? n : end;
    } else if (c == QLatin1Char(':') && i + 1 < n && identStart(text[i + 1]) && (i == 0 || text[i - 1] != QLatin1Char(':'))) {
      int j = i + 1;
      while (j < n && identChar(text[j])) ++j;
      at(i, j);
      // Steps back one so that the loop's increment looks at the character right after the name,
      // which may itself open a quote, a comment or another parameter.
      i = j - 1;
    }
  }
}
}  // namespace

QStringList sqlParamNames(const QString& text) {
  QStringList out;
  forEachParam(text, [&](int start, int end) {
    const QString name = text.mid(start + 1, end - start - 1);
    // The first spelling wins: a text with :Id and later :ID gives the single name "Id".
    if (!out.contains(name, Qt::CaseInsensitive)) out << name;
  });
  return out;
}

Query::Query(QObject* parent, const QString& databaseName) : DataSet(parent), databaseName_(databaseName) {}

void Query::setDatabaseName(const QString& name) {
  close();
  databaseName_ = name;
}

// Looked up at each call and not kept, so the Database only has to be registered by the time the
// query needs it.
Database& Query::database() const {
  Database* db = Database::find(databaseName_);
  if (!db) throw DbError(QStringLiteral("Banco de dados \"%1\" não encontrado.").arg(databaseName_));
  return *db;
}

void Query::statementChanged() {
  close();
  paramOrder_ = sqlParamNames(sqlText());
}

void Query::setSql(const QStringList& lines) {
  sql_ = lines;
  statementChanged();
}

void Query::setSql(const QString& text) {
  QString t = text;
  // The pair goes first: replacing a lone \r before it would turn one Windows line break into two
  // and add an empty line after each line.
  t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  // Splitting an empty text would give one empty line, so it is turned into an empty list here.
  setSql(t.isEmpty() ? QStringList() : t.split(QLatin1Char('\n')));
}

void Query::addSql(const QString& line) {
  sql_ << line;
  statementChanged();
}

void Query::insertSqlLine(int index, const QString& line) {
  // An index out of range is moved to the nearest end, unlike in setSqlLine() and removeSqlLine(),
  // which throw: with 4 lines, -3 inserts at the top and 99 appends.
  sql_.insert(std::clamp(index, 0, static_cast<int>(sql_.size())), line);
  statementChanged();
}

void Query::setSqlLine(int index, const QString& line) {
  if (index < 0 || index >= sql_.size()) throw AppError(QStringLiteral("Linha %1 fora dos limites.").arg(index));
  sql_[index] = line;
  statementChanged();
}

void Query::removeSqlLine(int index) {
  if (index < 0 || index >= sql_.size()) throw AppError(QStringLiteral("Linha %1 fora dos limites.").arg(index));
  sql_.removeAt(index);
  statementChanged();
}

void Query::clearSql() {
  sql_.clear();
  statementChanged();
}

bool Query::hasParam(const QString& name) const { return paramOrder_.contains(name, Qt::CaseInsensitive); }

Param& Query::param(const QString& name) {
  // Checked before the map is touched, so a misspelt name throws and leaves no entry behind. The
  // entry itself is made on first use.
  if (!hasParam(name)) throw DbError(QStringLiteral("%1: Parâmetro '%2' não encontrado.").arg(objectName(), name));
  const QString key = name.toUpper();
  auto it = params_.find(key);
  if (it == params_.end()) it = params_.insert(key, Param(name));
  return it.value();
}

QStringList Query::paramNames() const { return paramOrder_; }

// Copies the text between parameters unchanged and writes each name as its place in paramOrder_:
// "A = :X OR B = :Y OR C = :x" becomes "A = ?1 OR B = ?2 OR C = ?1" with two values. A repeated
// name thus shares one value.
QString Query::nativeSql(QVariantList& values) const {
  const QString text = sqlText();
  QString out;
  int from = 0;
  forEachParam(text, [&](int start, int end) {
    const QString name = text.mid(start + 1, end - start - 1);
    out += QStringView(text).mid(from, start - from);
    qsizetype place = 0;
    while (place < paramOrder_.size() && paramOrder_.at(place).compare(name, Qt::CaseInsensitive) != 0) ++place;
    out += QLatin1Char('?') + QString::number(place + 1);
    from = end;
  });
  out += QStringView(text).mid(from);
  Database& db = database();
  values.clear();
  for (const QString& name : paramOrder_) {
    // The fallback stands for a parameter nobody has set, which binds as null.
    const Param p = params_.value(name.toUpper(), Param(name));
    values << bindable(db, p.value(), p.dataType());
  }
  return out;
}

namespace {
void prepareAndBind(QSqlQuery& q, Database& db, const QString& text, const QStringList& names,
                    const QMap<QString, Param>& params) {
  if (!q.prepare(text)) throw DbError::from(q.lastError());
  for (const QString& name : names) {
    const Param p = params.value(name.toUpper(), Param(name));
    q.bindValue(QLatin1Char(':') + name, bindable(db, p.value(), p.dataType()));
  }
}
}  // namespace

namespace {
// Hands each row of an executed statement to `take`; returns how many there were.
template <typename F>
int readRows(QSqlQuery& q, F&& take) {
  const int n = q.record().count();
  int read = 0;
  while (q.next()) {
    QVector<QVariant> values(n);
    for (int i = 0; i < n; ++i) values[i] = q.value(i);
    take(std::move(values));
    ++read;
  }
  // next() returns false both at the end and on a failure halfway; only the error tells them
  // apart, and without this test a cut-off result would pass as complete.
  if (q.lastError().isValid()) throw DbError::from(q.lastError());
  return read;
}
}  // namespace

void Query::setWindow(int pageRows, const QString& keyField, const QString& countSql) {
  close();
  // Zero, or a negative number raised to zero, turns windowed reading off.
  pageRows_ = std::max(0, pageRows);
  pageKey_ = keyField;
  countSql_ = countSql;
}

namespace {
// Runs `text` with the query's parameters and hands the executed statement to `take`.
template <typename F>
void runWith(Database& db, const QString& text, const QStringList& names, const QMap<QString, Param>& params, F&& take) {
  QSqlQuery q(db.connection());
  // Has to be set before the statement is prepared and executed. The statement lives only for this
  // call, so `take` must read all it needs before it returns.
  q.setForwardOnly(true);
  // Numerics come as text instead of passing through a double, which would round long decimals.
  q.setNumericalPrecisionPolicy(QSql::HighPrecision);
  prepareAndBind(q, db, text, names, params);
  if (!q.exec()) throw DbError::from(q.lastError());
  take(q);
}
}  // namespace

// With a window, the count runs first and binds the names found in its own text, as paramOrder_
// describes only the main statement. That statement must name PAGE_AFTER, PAGE_SKIP and PAGE_ROWS,
// or param() throws; PAGE_FROM_END is optional.
void Query::doOpen() {
  if (sqlText().trimmed().isEmpty()) throw DbError(QStringLiteral("%1: Nenhum comando SQL.").arg(objectName()));
  Database& db = database();
  const bool windowed = pageRows_ > 0;
  int stored = 0;
  if (windowed) {
    // Counted first, so a view knows every row from the start.
    runWith(db, countSql_, sqlParamNames(countSql_), params_, [&](QSqlQuery& q) {
      if (!q.next()) throw DbError::from(q.lastError());
      stored = q.value(0).toInt();
    });
    param(QStringLiteral("PAGE_AFTER")).setNull(FieldType::Integer);
    param(QStringLiteral("PAGE_SKIP")).setAsInteger(0);
    // Rows after the first one: 249 when 250 are stored, and 0, not -1, when there are none.
    if (hasParam(QStringLiteral("PAGE_FROM_END"))) param(QStringLiteral("PAGE_FROM_END")).setAsInteger(std::max(0, stored - 1));
    param(QStringLiteral("PAGE_ROWS")).setAsInteger(pageRows_);
  }
  QList<QVector<QVariant>> firstPage;
  runWith(db, sqlText(), paramOrder_, params_, [&](QSqlQuery& q) {
    const QSqlRecord rec = q.record();
    QStringList names;
    QList<FieldType> types;
    for (int i = 0; i < rec.count(); ++i) {
      names << rec.fieldName(i);
      types << typeOfColumn(rec.field(i));
    }
    // The columns are set before any row is added, and also when the statement gives no rows.
    setColumns(names, types);
    if (windowed)
      readRows(q, [&firstPage](QVector<QVariant> values) { firstPage << std::move(values); });
    else
      readRows(q, [this](QVector<QVariant> values) { addRow(std::move(values)); });
  });
  if (windowed) openWindow(stored, pageRows_, std::move(firstPage));
}

QList<QVector<QVariant>> Query::readWindow(int first, int count, const QVector<QVariant>* previous) {
  // No cursor stays open between pages, so no lock is held while the rows are looked at. A
  // page after a held one is read on from its last key; any other skips to it.
  const int key = previous ? field(pageKey_).index() : -1;
  // With a previous row whose key is 120, the page starts at the first key above 120 and skips
  // nothing. Without one, `first` = 500 gives a null PAGE_AFTER and skips 500 rows.
  if (key >= 0 && key < previous->size()) {
    param(QStringLiteral("PAGE_AFTER")).setAsInteger(previous->at(key).toLongLong());
    param(QStringLiteral("PAGE_SKIP")).setAsInteger(0);
  } else {
    param(QStringLiteral("PAGE_AFTER")).setNull(FieldType::Integer);
    param(QStringLiteral("PAGE_SKIP")).setAsInteger(first);
  }
  // Rows after the page's first one: a statement may look for a row near the end from there.
  if (hasParam(QStringLiteral("PAGE_FROM_END")))
    param(QStringLiteral("PAGE_FROM_END")).setAsInteger(std::max(0, recordCount() - first - 1));
  param(QStringLiteral("PAGE_ROWS")).setAsInteger(count);
  QList<QVector<QVariant>> rows;
  runWith(database(), sqlText(), paramOrder_, params_,
          [&rows](QSqlQuery& q) { readRows(q, [&rows](QVector<QVariant> values) { rows << std::move(values); }); });
  return rows;
}

int Query::execSQL() {
  if (sqlText().trimmed().isEmpty()) throw DbError(QStringLiteral("%1: Nenhum comando SQL.").arg(objectName()));
  Database& db = database();
  QSqlQuery q(db.connection());
  q.setForwardOnly(true);
  prepareAndBind(q, db, sqlText(), paramOrder_, params_);
  if (!q.exec()) throw DbError::from(q.lastError());
  // Qt gives -1 when the number can't be determined.
  return q.numRowsAffected();
}

void Query::bindRow(QSqlQuery& q, const QString& text, const Row& row) {
  Database& db = database();
  for (const QString& name : sqlParamNames(text)) {
    const bool old = name.startsWith(QLatin1String("OLD_"), Qt::CaseInsensitive);
    // OLD_ID takes the old value of field ID. When there is no field ID, the whole name is tried
    // as a field, so one really called OLD_ID gives its new value. If a key was read as 7 and
    // edited to 8, :OLD_ID binds 7 and :ID binds 8.
    const Field* f = old ? findField(name.mid(4)) : nullptr;
    const bool useOld = f != nullptr;
    if (!f) f = findField(name);
    if (!f) throw DbError(QStringLiteral("%1: Parâmetro '%2' sem campo correspondente.").arg(objectName(), name));
    const QVariant& v = useOld ? row.old.value(f->index()) : row.values.value(f->index());
    q.bindValue(QLatin1Char(':') + name, bindable(db, v, f->dataType()));
  }
}

QSqlQuery Query::execRow(const QString& text, const Row& row) {
  Database& db = database();
  QSqlQuery q(db.connection());
  q.setForwardOnly(true);
  q.setNumericalPrecisionPolicy(QSql::HighPrecision);
  if (!q.prepare(text)) throw DbError::from(q.lastError());
  bindRow(q, text, row);
  if (!q.exec()) {
    // Built before the statement is moved away, since the message comes from it.
    const DbError error = DbError::from(q.lastError());
    // Freed when the caller's transaction ends, not inside it (see Database::retire).
    db.retire(std::move(q));
    throw error;
  }
  return q;
}

bool Query::fetchRow(const Row& row, bool lock, QVariantMap& stored) {
  Database& db = database();
  QString text = updateObject()->fetchRowSql.join(QLatin1Char('\n'));
  if (lock) text += db.dialect().forUpdate();
  QSqlQuery q = execRow(text, row);
  // Only the first row counts; `stored` is left untouched when there is none.
  if (!q.next()) return false;
  const QSqlRecord rec = q.record();
  for (int i = 0; i < rec.count(); ++i) stored.insert(rec.fieldName(i), q.value(i));
  return true;
}

void Query::applyRow(UpdateStatus kind, const Row& row) {
  UpdateSql* upd = updateObject();
  if (!upd) return;
  // Any kind other than Inserted and Modified uses the delete statement.
  const QStringList& lines = kind == UpdateStatus::Inserted   ? upd->insertSql
                             : kind == UpdateStatus::Modified ? upd->modifySql
                                                              : upd->deleteSql;
  if (onlyComments(lines)) return;
  if (kind != UpdateStatus::Inserted && !onlyComments(upd->fetchRowSql)) {
    // Nothing is overwritten that another workstation changed since the record was read.
    QVariantMap stored;
    // False when the row is gone, so a deleted row and a changed one end in the same RecordChanged
    // error.
    bool same = fetchRow(row, /*lock=*/true, stored);
    for (auto it = stored.cbegin(); same && it != stored.cend(); ++it) {
      const Field* f = findField(it.key());
      // Columns without a matching field are not compared. If a price was read as 10 and is now
      // stored as 12, `same` turns false, the loop stops and nothing is sent.
      if (f && f->index() >= 0) same = storedEquals(*f, it.value(), row.old.value(f->index()));
    }
    if (!same) throw DbError(upd->changedMessage, DbError::Kind::RecordChanged);
  }
  execRow(lines.join(QLatin1Char('\n')), row);
}

void Query::refreshRecord() {
  UpdateSql* upd = updateObject();
  const Row* row = currentRow();
  // An inserted record is left as it is, having no stored row to be read from yet.
  if (!upd || !row || onlyComments(upd->fetchRowSql) || row->status == UpdateStatus::Inserted) return;
  QVariantMap stored;
  if (fetchRow(*row, /*lock=*/false, stored))
    refreshCurrent(stored);
  else
    dropCurrent();
}

}  // namespace pi
