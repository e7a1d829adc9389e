/*
 * Turns values from database drivers and typed text into the type of a field, and turns field
 * values back into text. convertToFieldType takes values of many types and reads numbers with a
 * point, while parseText reads what a user types in the display locale; both throw AppError on
 * text they cannot read. A Field holds no value itself: it reads the data set's current values at
 * its index and writes through the data set's assign. The typed getters read value() and convert
 * the result.
 */
#include "platform/dataset/field.h"

#include <QRegularExpression>
#include <cmath>

#include "platform/dataset/dataset.h"
#include "platform/dataset/format.h"
#include "base/apperror.h"

namespace pi {

namespace {

const QStringList kDateForms = {QStringLiteral("dd/MM/yyyy"), QStringLiteral("d/M/yyyy"), QStringLiteral("dd/MM/yy"),
                                QStringLiteral("yyyy-MM-dd")};
const QStringList kDateTimeForms = {QStringLiteral("dd/MM/yyyy HH:mm:ss"), QStringLiteral("dd/MM/yyyy HH:mm"),
                                    QStringLiteral("d/M/yyyy H:mm:ss"),    QStringLiteral("d/M/yyyy H:mm"),
                                    QStringLiteral("yyyy-MM-dd HH:mm:ss"), QStringLiteral("yyyy-MM-ddTHH:mm:ss"),
                                    QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"), QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"),
                                    QStringLiteral("yyyy-MM-dd HH:mm")};

// The value of `n` digits at `at`, or -1 when one of them is not a digit.
int digitsAt(QStringView t, qsizetype at, int n) {
  // The caller must make sure that at + n lies within the text; there is no length check here.
  int v = 0;
  for (qsizetype i = at; i < at + n; ++i) {
    const char16_t c = t[i].unicode();
    if (c < u'0' || c > u'9') return -1;
    v = v * 10 + (c - u'0');
  }
  return v;
}

// "yyyy-MM-dd" at the start of `t`, as both databases give a date; invalid otherwise.
QDate isoDatePrefix(QStringView t) {
  if (t.size() < 10 || t[4] != u'-' || t[7] != u'-') return {};
  const int y = digitsAt(t, 0, 4), m = digitsAt(t, 5, 2), d = digitsAt(t, 8, 2);
  if (y < 0 || m < 0 || d < 0) return {};
  // QDate checks the calendar, so "2024-02-30" passes the digit tests and still comes back
  // invalid.
  return QDate(y, m, d);
}

// The forms SQLite stores, read directly: "yyyy-MM-dd HH:mm", "yyyy-MM-dd HH:mm:ss" and
// "yyyy-MM-dd HH:mm:ss.zzz", T or space between. Every other text takes the format trials.
QDateTime isoDateTime(QStringView t) {
  const qsizetype n = t.size();
  // The lengths stand for minutes (16), seconds (19) and milliseconds (23), and they make the
  // fixed positions read below valid.
  if (n != 16 && n != 19 && n != 23) return {};
  const QDate date = isoDatePrefix(t);
  if (!date.isValid() || t[13] != u':' || (t[10] != u' ' && (t[10] != u'T' || n == 16))) return {};
  const int h = digitsAt(t, 11, 2), mi = digitsAt(t, 14, 2);
  int s = 0, ms = 0;
  if (n >= 19) {
    if (t[16] != u':') return {};
    s = digitsAt(t, 17, 2);
  }
  if (n == 23) {
    if (t[19] != u'.') return {};
    ms = digitsAt(t, 20, 3);
  }
  if (h < 0 || mi < 0 || s < 0 || ms < 0) return {};
  const QTime time(h, mi, s, ms);
  if (!time.isValid()) return {};
  // Built in local time, where a clock change can skip an hour; a time in that gap does not come
  // back unchanged, which the comparison below detects.
  const QDateTime d(date, time);
  // A wall-clock time the local zone skips is left to the format trials.
  return d.time() == time ? d : QDateTime();
}

QDate parseDate(const QString& text) {
  const QString t = text.trimmed();
  // A stored ISO date, or a date-time that keeps its date part.
  if (const QDate d = isoDatePrefix(t); d.isValid()) return d;
  for (const QString& f : kDateForms) {
    QDate d = QDate::fromString(t, f);
    if (d.isValid()) {
      // Qt reads a two-digit year as 19xx, so "05/03/24" is first 1924 and becomes 2024, while
      // "05/03/75" stays 1975.
      if (f == QLatin1String("dd/MM/yy") && d.year() < 1950) d = d.addYears(100);
      return d;
    }
  }
  // A date-time text (ISO from SQLite) keeps its date part.
  if (t.size() > 10) {
    const QDate d = QDate::fromString(t.left(10), QStringLiteral("yyyy-MM-dd"));
    if (d.isValid()) return d;
  }
  return {};
}

QDateTime parseDateTime(const QString& text) {
  const QString t = text.trimmed();
  // The direct reader comes first because trying each format in turn is far slower; the order from
  // here on runs from exact forms to looser ones.
  if (const QDateTime d = isoDateTime(t); d.isValid()) return d;
  if (t.size() == 10) {
    if (const QDate d = isoDatePrefix(t); d.isValid()) return d.startOfDay();
  }
  for (const QString& f : kDateTimeForms) {
    const QDateTime d = QDateTime::fromString(t, f);
    if (d.isValid()) return d;
  }
  // Fractions of any length or a time zone suffix from a server text form.
  static const QRegularExpression iso(QStringLiteral("^(\\d{4}-\\d{2}-\\d{2})[ T](\\d{2}:\\d{2}:\\d{2})"));
  // The pattern is anchored only at the start, so whatever follows the seconds is dropped:
  // "2024-05-01 10:20:30.123456+00" gives 10:20:30 on that day, with no shift for the zone.
  const auto m = iso.match(t);
  if (m.hasMatch()) {
    const QDateTime d = QDateTime::fromString(m.captured(1) + QLatin1Char(' ') + m.captured(2), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (d.isValid()) return d;
  }
  // Last resort: a text with a readable date but no readable time becomes the start of that day.
  const QDate d = parseDate(t);
  if (d.isValid()) return d.startOfDay();
  return {};
}

// Being noreturn, it lets callers use the converted value right after their check without another
// return.
[[noreturn]] void badValue(const QVariant& value, FieldType type) {
  Q_UNUSED(type);
  throw AppError(QStringLiteral("'%1' não é um valor válido.").arg(value.toString()));
}

bool isNullValue(const QVariant& v) { return !v.isValid() || v.isNull(); }

}  // namespace

QVariant convertToFieldType(const QVariant& value, FieldType type) {
  // Null in any type becomes an invalid variant, so the cases below deal only with real values.
  if (isNullValue(value)) return {};
  const int id = value.userType();
  const bool isText = id == QMetaType::QString || id == QMetaType::QByteArray;
  switch (type) {
    case FieldType::String:
    case FieldType::Clob:
      if (id == QMetaType::QString) return value;
      if (id == QMetaType::QByteArray) return QString::fromUtf8(value.toByteArray());
      if (id == qMetaTypeId<Decimal3>()) return value.value<Decimal3>().toString();
      // Fifteen significant digits keep binary noise out of the text: 0.1 + 0.2 gives "0.3".
      if (id == QMetaType::Double) return QString::number(value.toDouble(), 'g', 15);
      return value.toString();
    case FieldType::Integer: {
      if (id == QMetaType::LongLong) return value;
      // A decimal is cut toward zero, so 2.700 gives 2, while the double 2.7 in the next line is
      // rounded to 3.
      if (id == qMetaTypeId<Decimal3>()) return QVariant::fromValue<qlonglong>(value.value<Decimal3>().milli() / 1000);
      if (id == QMetaType::Double || id == QMetaType::Float) return QVariant::fromValue<qlonglong>(std::llround(value.toDouble()));
      if (isText) {
        const QString t = value.toString().trimmed();
        bool ok = false;
        const qlonglong n = t.toLongLong(&ok);
        if (ok) return QVariant::fromValue(n);
        // Text that is no plain integer gets a second try as a double: "2.7" fails toLongLong and
        // then rounds to 3.
        const double d = t.toDouble(&ok);
        if (ok) return QVariant::fromValue<qlonglong>(std::llround(d));
        badValue(value, type);
      }
      bool ok = false;
      const qlonglong n = value.toLongLong(&ok);
      if (!ok) badValue(value, type);
      return QVariant::fromValue(n);
    }
    case FieldType::Float: {
      if (id == qMetaTypeId<Decimal3>()) return value.value<Decimal3>().toDouble();
      bool ok = false;
      // Text is read with a point as separator, whatever the display locale; text typed by a user
      // belongs in parseText.
      const double d = isText ? value.toString().trimmed().toDouble(&ok) : value.toDouble(&ok);
      if (!ok) badValue(value, type);
      return d;
    }
    case FieldType::Decimal: {
      const auto d = Decimal3::fromVariant(value);
      if (!d) badValue(value, type);
      return QVariant::fromValue(*d);
    }
    case FieldType::Date: {
      // An invalid date counts as null here and does not throw, unlike a text that cannot be read.
      if (id == QMetaType::QDate) return value.toDate().isValid() ? value : QVariant();
      if (id == QMetaType::QDateTime) return value.toDateTime().date();
      const QDate d = parseDate(value.toString());
      if (!d.isValid()) badValue(value, type);
      return d;
    }
    case FieldType::DateTime: {
      if (id == QMetaType::QDateTime) {
        QDateTime d = value.toDateTime();
        if (!d.isValid()) return {};
        // Server times are wall-clock times: drop any zone the driver attached.
        return QDateTime(d.date(), d.time());
      }
      if (id == QMetaType::QDate) return value.toDate().startOfDay();
      const QDateTime d = parseDateTime(value.toString());
      if (!d.isValid()) badValue(value, type);
      return d;
    }
    case FieldType::Boolean: {
      if (id == QMetaType::Bool) return value;
      if (isText) {
        // Lower case lets "S", "Sim" and "TRUE" match; text outside the two lists throws, and a
        // plain "2" is such a text although the number 2 counts as true below.
        const QString t = value.toString().trimmed().toLower();
        if (t == QLatin1String("1") || t == QLatin1String("t") || t == QLatin1String("true") || t == QLatin1String("s") ||
            t == QLatin1String("sim"))
          return true;
        if (t == QLatin1String("0") || t == QLatin1String("f") || t == QLatin1String("false") || t == QLatin1String("n") ||
            t == QLatin1String("não") || t == QLatin1String("nao"))
          return false;
        badValue(value, type);
      }
      return value.toDouble() != 0.0;
    }
    case FieldType::Blob:
      if (id == QMetaType::QByteArray) return value;
      return value.toString().toUtf8();
  }
  return value;
}

Field::Field(DataSet* dataSet, const QString& name, FieldType type, int size)
    : dataSet_(dataSet), name_(name), type_(type), size_(size) {}

void Field::setDisplayFormat(const QString& format) {
  displayFormat_ = format;
  // The stored values stay as they are, but views must ask for their texts again, and a reset
  // makes them do so. A closed data set shows no rows to refresh.
  if (dataSet_ && dataSet_->isActive()) emit dataSet_->rowsReset();
}

bool Field::isNull() const { return isNullValue(value()); }

QVariant Field::value() const {
  // No current values, or an index outside them, reads as null, so a getter needs no check of its
  // own for an open data set or a current row.
  const QVector<QVariant>* values = dataSet_ ? dataSet_->currentValues() : nullptr;
  if (!values || index_ < 0 || index_ >= values->size()) return {};
  return values->at(index_);
}

void Field::setValue(const QVariant& v) {
  if (!dataSet_) return;
  dataSet_->assign(*this, v);
}

QVariant Field::oldValue() const {
  if (!dataSet_ || index_ < 0) return {};
  const int row = dataSet_->recNo();
  if (row < 0 || row >= dataSet_->recordCount()) return {};
  // Comes from the stored row and not from the values being edited, so it stays the same while the
  // user types. An old list too short for this index reads as null.
  const auto& old = dataSet_->rows_[row].old;
  return index_ < old.size() ? old[index_] : QVariant();
}

bool Field::modified() const {
  if (!dataSet_ || index_ < 0) return false;
  // While editing, the marks of the edit buffer count; otherwise those stored with the row. A bit
  // array too short for this index means not modified.
  if (dataSet_->isEditing()) return dataSet_->bufferBlobModified_.size() > index_ && dataSet_->bufferBlobModified_.testBit(index_);
  const int row = dataSet_->recNo();
  if (row < 0) return false;
  const QBitArray& bits = dataSet_->rows_[row].blobModified;
  return bits.size() > index_ && bits.testBit(index_);
}

QString Field::textOf(const QVariant& v) const {
  if (isNullValue(v)) return QString();
  // The locale only where a number's text needs it: a list converts many cells.
  switch (type_) {
    case FieldType::Integer:
      return QString::number(v.toLongLong());
    case FieldType::Float: {
      QLocale loc = displayLocale();
      // Group separators are left out because this text goes into an editor: 1234.5 appears as
      // "1234,5" where the locale uses a comma.
      loc.setNumberOptions(QLocale::OmitGroupSeparator);
      return loc.toString(v.toDouble(), 'g', 15);
    }
    case FieldType::Decimal: {
      // Goes from thousandths straight to text, with no double in between, so the digits stay
      // exact; only the separator is swapped.
      QString t = v.value<Decimal3>().toString();
      t.replace(QLatin1Char('.'), displayLocale().decimalPoint());
      return t;
    }
    case FieldType::Date:
      return formatDate(QString(), v.toDate());
    case FieldType::DateTime:
      return formatDateTime(QString(), v.toDateTime());
    case FieldType::Boolean:
      return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case FieldType::Blob:
      return QString::fromLatin1(v.toByteArray());
    case FieldType::String:
    case FieldType::Clob:
      return v.toString();
  }
  return v.toString();
}

QString Field::displayTextOf(const QVariant& v) const {
  if (isNullValue(v)) return QString();
  // Without a format the display text equals the edit text; types with no formatter of their own
  // use it too, through the default case.
  if (displayFormat_.isEmpty()) return textOf(v);
  switch (type_) {
    case FieldType::Integer:
    case FieldType::Float:
      return formatNumber(displayFormat_, v.toDouble());
    case FieldType::Decimal:
      return formatNumber(displayFormat_, v.value<Decimal3>());
    case FieldType::Date:
      return formatDate(displayFormat_, v.toDate());
    case FieldType::DateTime:
      return formatDateTime(displayFormat_, v.toDateTime());
    default:
      return textOf(v);
  }
}

QVariant Field::parseText(const QString& input) const {
  const QString text = upperCase_ ? input.toUpper() : input;
  // Blank input means null, even for text fields; a blob keeps its blanks as bytes.
  if (text.trimmed().isEmpty() && type_ != FieldType::Blob) return {};
  const QLocale loc = displayLocale();
  bool ok = false;
  switch (type_) {
    case FieldType::String:
    case FieldType::Clob:
      return text;
    case FieldType::Blob:
      return text.toLatin1();
    case FieldType::Integer: {
      // The cases below leave by break when nothing could be read and meet at the throws after the
      // switch.
      const qlonglong n = loc.toLongLong(text.trimmed(), &ok);
      if (ok) return QVariant::fromValue(n);
      break;
    }
    case FieldType::Float: {
      const double d = loc.toDouble(text.trimmed(), &ok);
      if (ok) return d;
      // Second try with a point as separator, for input the locale refuses.
      const double c = text.trimmed().toDouble(&ok);
      if (ok) return c;
      break;
    }
    case FieldType::Decimal: {
      QString t = text.trimmed();
      // With a comma as decimal point, "1.234,5" loses its group point and gives 1234.5. "1.234"
      // has no comma, so its point stays; the first parse fails on it and the second reads 1.234.
      if (t.contains(loc.decimalPoint())) t.remove(loc.groupSeparator());
      auto d = Decimal3::parse(t, loc.decimalPoint().at(0));
      if (!d) d = Decimal3::parse(t, QLatin1Char('.'));
      if (d) return QVariant::fromValue(*d);
      break;
    }
    case FieldType::Date: {
      const QDate d = parseDate(text);
      if (d.isValid()) return d;
      break;
    }
    case FieldType::DateTime: {
      const QDateTime d = parseDateTime(text);
      if (d.isValid()) return d;
      break;
    }
    case FieldType::Boolean:
      // Throws from within the conversion on an unknown word, so that message does not carry the
      // field's label.
      return convertToFieldType(text, type_);
  }
  // Users read the field's label, never the column name behind it.
  if (label_.isEmpty()) throw AppError(QStringLiteral("'%1' não é um valor válido.").arg(text));
  throw AppError(QStringLiteral("'%1' não é um valor válido para o campo %2.").arg(text, label_));
}

QString Field::asString() const { return textOf(value()); }
double Field::asFloat() const {
  const QVariant v = value();
  // The getters turn null into a neutral value (0, false or empty), so a caller that must tell
  // null from zero has to ask isNull().
  if (isNullValue(v)) return 0.0;
  return type_ == FieldType::Decimal ? v.value<Decimal3>().toDouble() : v.toDouble();
}
qint64 Field::asInteger() const {
  const QVariant v = value();
  if (isNullValue(v)) return 0;
  // Conversion follows the rules of convertToFieldType, so a text field with unreadable content
  // throws here.
  return convertToFieldType(v, FieldType::Integer).toLongLong();
}
Decimal3 Field::asDecimal() const {
  // Unlike asInteger, unreadable text gives zero here and does not throw.
  const auto d = Decimal3::fromVariant(value());
  return d ? *d : Decimal3();
}
QDate Field::asDate() const {
  const QVariant v = value();
  if (isNullValue(v)) return {};
  return convertToFieldType(v, FieldType::Date).toDate();
}
QDateTime Field::asDateTime() const {
  const QVariant v = value();
  if (isNullValue(v)) return {};
  return convertToFieldType(v, FieldType::DateTime).toDateTime();
}
bool Field::asBoolean() const {
  const QVariant v = value();
  if (isNullValue(v)) return false;
  return convertToFieldType(v, FieldType::Boolean).toBool();
}
QByteArray Field::asBytes() const {
  const QVariant v = value();
  if (isNullValue(v)) return {};
  return convertToFieldType(v, FieldType::Blob).toByteArray();
}
// Parsing comes first, so a text that is refused throws before anything reaches the data set.
void Field::setAsString(const QString& text) { setValue(parseText(text)); }
QString Field::displayText() const { return displayTextOf(value()); }

bool isWholeNumberType(int typeId) {
  // Long and short types are listed because a driver or caller may use any width; Bool and the
  // character types count as not whole numbers.
  switch (typeId) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort: return true;
    default: return false;
  }
}

}  // namespace pi
