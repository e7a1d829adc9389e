#include "cli/queryrows.h"

#include "platform/dataset/database.h"
#include "platform/dataset/dataset.h"
#include "platform/dataset/format.h"
#include "platform/dataset/nativerows.h"
#include "platform/dataset/query.h"
#include "platform/dataset/transaction.h"
#include "base/apperror.h"

namespace pi::cli {

namespace {

// Rows read from the database at a time (PostgreSQL fetches them from a cursor).
constexpr int kPart = 2000;

bool isDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "2024-03-01" at the start of a text, as both databases give a date.
bool isIsoDate(std::string_view s) {
  return s.size() >= 10 && s[4] == '-' && s[7] == '-' && isDigits(s.substr(0, 4)) && isDigits(s.substr(5, 2)) &&
         isDigits(s.substr(8, 2));
}

}  // namespace

QueryRows::QueryRows(Database& db, const QString& sql, const std::vector<std::int64_t>& params, const DataSet& types,
                     const QList<std::pair<QString, QString>>& fieldsAndCaptions) {
  QVariantList values;
  for (const std::int64_t p : params) values << QVariant::fromValue<qlonglong>(p);
  start(db, sql, values, types, fieldsAndCaptions);
}

QueryRows::QueryRows(const Query& query, const QList<std::pair<QString, QString>>& fieldsAndCaptions) {
  QVariantList values;
  const QString sql = query.nativeSql(values);
  start(query.database(), sql, values, query, fieldsAndCaptions);
}

void QueryRows::start(Database& db, const QString& sql, const QVariantList& params, const DataSet& types,
                      const QList<std::pair<QString, QString>>& fieldsAndCaptions) {
  // A PostgreSQL cursor lives in a transaction; this one reads only and ends with the rows.
  if (db.dialect().isPostgres()) transaction_ = std::make_unique<Transaction>(db);
  rows_ = std::make_unique<NativeRows>(db, sql, params, kPart);
  for (const auto& [name, caption] : fieldsAndCaptions) {
    const Field& f = types.field(name);
    fields_ << &f;
    names_ << name;
    const bool asNumber = !f.isNumeric() && isNumberKey(name.toLower());
    asNumber_ << asNumber;
    columns_ << Column{name.toLower(), caption, f.isNumeric() || asNumber};
  }
}

QueryRows::~QueryRows() = default;

bool QueryRows::next() {
  if (!started_) {
    started_ = true;
    if (!rows_->nextPart()) return false;
    // The columns are known once the first part is read.
    for (const QString& name : names_) {
      const int position = rows_->column(name);
      if (position < 0) throw AppError(QStringLiteral("Coluna %1 ausente da consulta.").arg(name));
      positions_ << position;
    }
  }
  while (!rows_->next())
    if (!rows_->nextPart()) return false;
  return true;
}

QVariant QueryRows::fieldValue(int column) const {
  const int at = positions_.at(column);
  if (rows_->isNull(at)) return {};
  const FieldType type = fields_.at(column)->dataType();
  if (type == FieldType::Decimal || type == FieldType::Integer) {
    bool ok = false;
    const std::optional<Decimal3> n = rows_->number(at, &ok);
    if (ok && n) return convertToFieldType(QVariant::fromValue(*n), type);
  }
  return convertToFieldType(rows_->value(at), type);
}

QVariant QueryRows::value(int column) const {
  if (asNumber_.at(column)) return numberValue(fieldValue(column));
  return fieldValue(column);
}

bool QueryRows::plainStamp(int column, std::string_view& stamp) const {
  // "yyyy-MM-dd" or "yyyy-MM-dd HH:mm:ss" ('T' or a blank between) with a four-digit year,
  // read without the zone database.
  if (!fields_.at(column)->displayFormat().isEmpty()) return false;
  const std::string_view t = rows_->text(positions_.at(column));
  if ((t.size() != 10 && t.size() != 19) || !isIsoDate(t) || t.front() == '0') return false;
  const auto two = [&t](size_t i) { return (t[i] - '0') * 10 + (t[i + 1] - '0'); };
  const QDate date((t[0] - '0') * 1000 + (t[1] - '0') * 100 + two(2), two(5), two(8));
  if (!date.isValid()) return false;
  if (t.size() == 19 && ((t[10] != ' ' && t[10] != 'T') || t[13] != ':' || t[16] != ':' || !isDigits(t.substr(11, 2)) ||
                         !isDigits(t.substr(14, 2)) || !isDigits(t.substr(17, 2)) ||
                         !QTime::isValid(two(11), two(14), two(17))))
    return false;
  // A day on which the local zone changes its offset (or skips midnight) may move a wall-clock
  // time: those go through the type. Asked once per day.
  const qint64 day = date.toJulianDay();
  auto known = steadyDays_.constFind(day);
  if (known == steadyDays_.constEnd()) {
    const QDateTime first(date, QTime(0, 0));
    const QDateTime last(date, QTime(23, 59, 59, 999));
    known = steadyDays_.insert(day, first.time() == QTime(0, 0) && first.offsetFromUtc() == last.offsetFromUtc());
  }
  if (!known.value()) return false;
  stamp = t;
  return true;
}

QString QueryRows::display(int column) const {
  // What the field would show, made from the database's text where that is plain: a text as
  // it is, a whole number's digits, an ISO date turned round, a number through its display
  // format; anything else goes through the field's type.
  const int at = positions_.at(column);
  if (rows_->isNull(at)) return {};
  const Field& field = *fields_.at(column);
  const std::string_view text = rows_->text(at);
  switch (field.dataType()) {
    case FieldType::String:
    case FieldType::Clob:
      if (asNumber_.at(column)) break;
      return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    case FieldType::Integer: {
      const std::string_view digits = !text.empty() && text.front() == '-' ? text.substr(1) : text;
      // Only the digits QString::number would write: no leading zero, no "-0".
      if (!field.displayFormat().isEmpty() || !isDigits(digits) || digits.size() > 18 ||
          (digits.front() == '0' && (digits.size() > 1 || digits.size() != text.size())))
        break;
      return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
    }
    case FieldType::Decimal: {
      if (field.displayFormat().isEmpty()) break;
      bool ok = false;
      const std::optional<Decimal3> n = rows_->number(at, &ok);
      if (!ok || !n) break;
      return formatNumber(field.displayFormat(), *n);
    }
    case FieldType::Date: {
      // dd/MM/yyyy, the default display, for a year of four digits.
      if (!field.displayFormat().isEmpty() || !isIsoDate(text) || text.front() == '0') break;
      const char d[10] = {text[8], text[9], '/', text[5], text[6], '/', text[0], text[1], text[2], text[3]};
      return QString::fromLatin1(d, 10);
    }
    case FieldType::DateTime: {
      // dd/MM/yyyy HH:mm:ss, the time left out at midnight.
      std::string_view t;
      if (!plainStamp(column, t)) break;
      const bool midnight = t.size() == 10 || t.substr(11) == "00:00:00";
      char d[19] = {t[8], t[9], '/', t[5], t[6], '/', t[0], t[1], t[2], t[3]};
      if (!midnight) {
        d[10] = ' ';
        std::copy(t.begin() + 11, t.end(), d + 11);
      }
      return QString::fromLatin1(d, midnight ? 10 : 19);
    }
    default:
      break;
  }
  return field.displayTextOf(fieldValue(column));
}

bool QueryRows::appendPlain(int column, QByteArray& out, bool json) const {
  const int at = positions_.at(column);
  if (rows_->isNull(at)) {
    if (json) out += "null";
    return true;
  }
  const std::string_view text = rows_->text(at);
  switch (fields_.at(column)->dataType()) {
    case FieldType::String:
    case FieldType::Clob:
      if (asNumber_.at(column)) return false;
      if (json)
        appendJsonString(out, text);
      else
        appendCsvField(out, text);
      return true;
    case FieldType::Integer:
      if (!isDigits(!text.empty() && text.front() == '-' ? text.substr(1) : text)) return false;
      out.append(text.data(), static_cast<qsizetype>(text.size()));
      return true;
    case FieldType::Decimal: {
      bool ok = false;
      const std::optional<Decimal3> n = rows_->number(at, &ok);
      if (!ok || !n) return false;
      appendDecimal(out, n->milli());
      return true;
    }
    case FieldType::Date:
      if (!isIsoDate(text)) return false;
      if (json) out += '"';
      out.append(text.data(), 10);
      if (json) out += '"';
      return true;
    case FieldType::DateTime: {
      std::string_view t;
      if (!plainStamp(column, t)) return false;
      if (json) out += '"';
      out.append(t.data(), 10);
      out += 'T';
      if (t.size() == 10)
        out += "00:00:00";
      else
        out.append(t.data() + 11, 8);
      if (json) out += '"';
      return true;
    }
    default:
      return false;
  }
}

void QueryRows::appendCsv(int column, QByteArray& out) const {
  if (!appendPlain(column, out, false)) RowSource::appendCsv(column, out);
}

void QueryRows::appendJson(int column, QByteArray& out) const {
  if (!appendPlain(column, out, true)) RowSource::appendJson(column, out);
}

}  // namespace pi::cli
