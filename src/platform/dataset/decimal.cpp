#include "platform/dataset/decimal.h"

namespace pi {

std::optional<Decimal3> Decimal3::parse(const QString& input, QChar sep) {
  const QString text = input.trimmed();
  if (text.isEmpty()) return std::nullopt;
  int i = 0;
  bool negative = false;
  if (text[0] == QLatin1Char('-') || text[0] == QLatin1Char('+')) {
    negative = text[0] == QLatin1Char('-');
    ++i;
  }
  std::int64_t whole = 0;
  int wholeDigits = 0;
  for (; i < text.size() && text[i].isDigit(); ++i, ++wholeDigits) {
    if (whole > (INT64_MAX / 10000)) return std::nullopt;  // would not fit in thousandths
    whole = whole * 10 + text[i].digitValue();
  }
  std::int64_t frac = 0;
  int fracDigits = 0;
  int roundDigit = -1;
  if (i < text.size() && text[i] == sep) {
    ++i;
    for (; i < text.size() && text[i].isDigit(); ++i, ++fracDigits) {
      if (fracDigits < 3)
        frac = frac * 10 + text[i].digitValue();
      else if (fracDigits == 3)
        roundDigit = text[i].digitValue();
    }
  }
  if (i != text.size() || (wholeDigits == 0 && fracDigits == 0)) return std::nullopt;
  for (int d = std::min(fracDigits, 3); d < 3; ++d) frac *= 10;
  std::int64_t milli = whole * 1000 + frac + (roundDigit >= 5 ? 1 : 0);
  return fromMilli(negative ? -milli : milli);
}

std::optional<Decimal3> Decimal3::fromVariant(const QVariant& v) {
  if (!v.isValid() || v.isNull()) return std::nullopt;
  if (v.canConvert<Decimal3>() && v.userType() == qMetaTypeId<Decimal3>()) return v.value<Decimal3>();
  switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
      return fromUnits(v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
      // A double read back from the database: the shortest text that round-trips is exact
      // enough to recover thousandths.
      return parse(QString::number(v.toDouble(), 'f', 6));
    default:
      return parse(v.toString());
  }
}

QString Decimal3::toFixed(QChar sep) const {
  const std::int64_t a = m_ < 0 ? -m_ : m_;
  QString s = QString::number(a / 1000) + sep + QStringLiteral("%1").arg(a % 1000, 3, 10, QLatin1Char('0'));
  return m_ < 0 ? QLatin1Char('-') + s : s;
}

QString Decimal3::toString() const {
  QString s = toFixed();
  while (s.endsWith(QLatin1Char('0'))) s.chop(1);
  if (s.endsWith(QLatin1Char('.'))) s.chop(1);
  return s;
}

}  // namespace pi
