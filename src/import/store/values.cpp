/*
 * Turns dates, numbers and identifiers into bound parameters, and turns what SQLite or PostgreSQL
 * returns back into program values. Dates go out as text and come back either as Qt date types or
 * as ISO text, so the reading functions first look at the variant's type and parse text only when
 * it is not one they know. Both dateTimeText overloads give the same text form, and the
 * string_view one falls back on the other for what it cannot read directly. Null, empty and
 * malformed are kept apart on reading: an identifier's null gives nullopt, while a malformed one
 * throws.
 */
#include "import/store/values.h"

#include <algorithm>

#include "base/apperror.h"

namespace pi::import::values {

QVariant dateTimeParam(const QDateTime& value) {
  // An invalid date binds as a null that still has the string type, matching the text a valid one
  // binds as.
  if (!value.isValid()) return QVariant(QMetaType::fromType<QString>());
  return value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QVariant dateParam(const QDate& value) {
  if (!value.isValid()) return QVariant(QMetaType::fromType<QString>());
  return value.toString(Qt::ISODate);
}

QVariant param(const QVariant& value) {
  switch (value.typeId()) {
    case QMetaType::QDateTime: return value.isNull() ? QVariant(QMetaType::fromType<QString>()) : dateTimeParam(value.toDateTime());
    case QMetaType::QDate: return value.isNull() ? QVariant(QMetaType::fromType<QString>()) : dateParam(value.toDate());
    default: return value;
  }
}

QDateTime readDateTime(const QVariant& value) {
  if (!value.isValid() || value.isNull()) return {};
  switch (value.typeId()) {
    case QMetaType::QDateTime: return value.toDateTime();
    // startOfDay is the first moment of the day in local time, which is later than 00:00 where the
    // clocks skip midnight.
    case QMetaType::QDate: return value.toDate().startOfDay();
    default: break;
  }
  // SQLite keeps dates as ISO text: "yyyy-MM-dd" or "yyyy-MM-dd HH:mm:ss[.zzz]".
  const QString text = value.toString().trimmed();
  if (text.size() == 10) return QDate::fromString(text, Qt::ISODate).startOfDay();
  if (text.size() < 19) return {};
  // The first 19 characters end with the seconds, so "2024-03-05 07:08:09.250" loses its fraction.
  // The separator at index 10 then becomes the "T" of the ISO form.
  QString normal = text.left(19);
  normal[10] = QLatin1Char('T');
  return QDateTime::fromString(normal, Qt::ISODate);
}

QString dateTimeText(const QVariant& value) {
  if (!value.isValid() || value.isNull()) return QString();
  // QStringLiteral("") is empty but not null, which lets callers tell an unreadable date from the
  // null QString returned above.
  const auto text = [](const QDate& d, const QTime& t) {
    if (!d.isValid() || !t.isValid()) return QStringLiteral("");
    return d.toString(Qt::ISODate) + QLatin1Char(' ') + t.toString(QStringLiteral("HH:mm:ss"));
  };
  switch (value.typeId()) {
    case QMetaType::QDate: return text(value.toDate(), QTime(0, 0));
    case QMetaType::QDateTime: {
      const QDateTime dt = value.toDateTime();
      return text(dt.date(), dt.time());
    }
    default: break;
  }
  // SQLite keeps dates as ISO text: "yyyy-MM-dd" or "yyyy-MM-dd HH:mm:ss[.zzz]".
  const QString t = value.toString().trimmed();
  const QDate date = QDate::fromString(t.left(10), Qt::ISODate);
  if (t.size() == 10) return text(date, QTime(0, 0));
  // The length is tested first, so index 10 is read only when it exists.
  if (t.size() < 19 || (t[10] != QLatin1Char(' ') && t[10] != QLatin1Char('T'))) return QStringLiteral("");
  return text(date, QTime::fromString(t.mid(11, 8), QStringLiteral("HH:mm:ss")));
}

namespace {
// Two or four ASCII digits at `p`; -1 when any is not a digit.
int digitsAt(const char* p, int n) {
  // The caller must have made sure that n characters can be read at p. For "07" v goes 0, then 0 *
  // 10 + 7 = 7.
  int v = 0;
  for (int i = 0; i < n; ++i) {
    if (p[i] < '0' || p[i] > '9') return -1;
    v = v * 10 + (p[i] - '0');
  }
  return v;
}
}  // namespace

QString dateTimeText(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  const char* p = text.data();
  // The forms the databases write, read without building dates; anything else as before.
  if ((text.size() == 10 || (text.size() >= 19 && (p[10] == ' ' || p[10] == 'T'))) && p[4] == '-' && p[7] == '-') {
    // The length test above has run first, so positions 0 to 9 exist here. QDate::isValid then
    // turns down days such as 2024-02-30.
    const int y = digitsAt(p, 4), mo = digitsAt(p + 5, 2), d = digitsAt(p + 8, 2);
    if (y >= 0 && mo >= 0 && d >= 0 && QDate::isValid(y, mo, d)) {
      if (text.size() == 10) return QString::fromLatin1(p, 10) + QLatin1String(" 00:00:00");
      // Ten-character text has already returned, so there are at least 19 characters and offsets
      // 11 to 18 can be read.
      const int h = digitsAt(p + 11, 2), mi = digitsAt(p + 14, 2), s = digitsAt(p + 17, 2);
      if (p[13] == ':' && p[16] == ':' && h >= 0 && mi >= 0 && s >= 0 && QTime::isValid(h, mi, s)) {
        QString out = QString::fromLatin1(p, 19);
        out[10] = QLatin1Char(' ');
        return out;
      }
    }
  }
  return dateTimeText(QVariant(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))));
}

QVariant numberParam(const std::optional<Decimal3>& value) {
  if (!value) return QVariant(QMetaType::fromType<double>());
  // Thousandths decide the type: 12000 leaves no remainder and binds as the integer 12, while
  // 12500 stays the decimal 12.5.
  if (value->milli() % 1000 == 0) return QVariant(static_cast<qint64>(value->milli() / 1000));
  return QVariant::fromValue(*value);
}

std::optional<QString> readIdentifier(const QVariant& value) {
  if (!value.isValid() || value.isNull()) return std::nullopt;
  switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong: return value.toString();
    default: break;
  }
  // Text on SQLite, exact numeric text on PostgreSQL; a scale of zeros may follow.
  QString t = value.toString().trimmed();
  const bool negative = t.startsWith(QLatin1Char('-'));
  if (negative || t.startsWith(QLatin1Char('+'))) t.remove(0, 1);
  // Only zeros may follow the point: "120.000" becomes "120", and "120.5" throws with the value as
  // it was read.
  if (const qsizetype dot = t.indexOf(QLatin1Char('.')); dot >= 0) {
    for (qsizetype i = dot + 1; i < t.size(); ++i)
      if (t[i] != QLatin1Char('0')) throw AppError(QStringLiteral("Identificador inválido na caixa: \"%1\".").arg(value.toString()));
    t.truncate(dot);
  }
  // The last character is never counted, so "0012" becomes "12" and "000" becomes "0", not an
  // empty text.
  qsizetype zeros = 0;
  while (zeros + 1 < t.size() && t[zeros] == QLatin1Char('0')) ++zeros;
  t.remove(0, zeros);
  // all_of is true for an empty range, hence the separate isEmpty test. isDigit also accepts
  // digits of other scripts, hence the limit to ASCII.
  const bool digits = !t.isEmpty() && std::all_of(t.cbegin(), t.cend(), [](QChar c) { return c.isDigit() && c.unicode() < 128; });
  if (!digits) throw AppError(QStringLiteral("Identificador inválido na caixa: \"%1\".").arg(value.toString()));
  // Minus zero loses its sign, so zero has a single form for identifierPositive to compare with.
  return negative && t != QLatin1String("0") ? QLatin1Char('-') + t : t;
}

// Looks at the text alone and so relies on the form readIdentifier gives: no leading zeros, and
// "-" only on a negative number.
bool identifierPositive(const QString& digits) {
  return !digits.startsWith(QLatin1Char('-')) && digits != QLatin1String("0") && !digits.isEmpty();
}

Decimal3 parseUserNumber(const QString& text, const QLocale& locale) {
  // Only the first character of the locale's decimal separator is used.
  const std::optional<Decimal3> n = Decimal3::parse(text, locale.decimalPoint().at(0));
  if (!n) throw AppError(msg::kNumeroInvalido.arg(text));
  return *n;
}

}  // namespace pi::import::values
