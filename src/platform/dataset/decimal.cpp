/*
 * Converts numbers between text, doubles, variants and a 64-bit count of thousandths. The text
 * parsers share parseNumber, which sees its input only through small callbacks, and fromDouble and
 * fromVariant end in those parsers unless the value is an integer or already a Decimal3.
 */
#include "platform/dataset/decimal.h"

#include <algorithm>
#include <cstdio>

namespace pi {

namespace {
// Sign, digits, `sep`, digits over characters 0..size-1, with digit(i) the value of a digit or
// -1 and at(i) the character: at most three decimals kept exactly, the fourth rounds.
template <class Digit, class At, class Sep>
std::optional<Decimal3> parseNumber(qsizetype size, Digit digit, At at, Sep sep) {
  if (size == 0) return std::nullopt;
  qsizetype i = 0;
  bool negative = false;
  if (at(0) == '-' || at(0) == '+') {
    negative = at(0) == '-';
    ++i;
  }
  std::int64_t whole = 0;
  int wholeDigits = 0;
  for (; i < size && digit(i) >= 0; ++i, ++wholeDigits) {
    if (whole > (INT64_MAX / 10000)) return std::nullopt;  // would not fit in thousandths
    whole = whole * 10 + digit(i);
  }
  std::int64_t frac = 0;
  int fracDigits = 0;
  // Only the fourth decimal is kept for rounding; later ones must be digits but do not count.
  int roundDigit = -1;
  if (i < size && sep(i)) {
    ++i;
    for (; i < size && digit(i) >= 0; ++i, ++fracDigits) {
      if (fracDigits < 3)
        frac = frac * 10 + digit(i);
      else if (fracDigits == 3)
        roundDigit = digit(i);
    }
  }
  // Anything left over rejects the text, as does a lone sign or separator; "5." and ".5" pass.
  if (i != size || (wholeDigits == 0 && fracDigits == 0)) return std::nullopt;
  // Pads to thousandths: the 5 of "0.5" becomes 500.
  for (int d = std::min(fracDigits, 3); d < 3; ++d) frac *= 10;
  // "1.2345" gives 1000 + 234 + 1 = 1235. The sign is applied afterwards, so "-1.2345" gives -1235
  // and halves round away from zero.
  std::int64_t milli = whole * 1000 + frac + (roundDigit >= 5 ? 1 : 0);
  return Decimal3::fromMilli(negative ? -milli : milli);
}
}  // namespace

std::optional<Decimal3> Decimal3::parse(const QString& input, QChar sep) { return parse(QStringView(input), sep); }

std::optional<Decimal3> Decimal3::parse(QStringView input, QChar sep) {
  const QStringView text = input.trimmed();
  return parseNumber(
      text.size(), [&](qsizetype i) { return text[i].isDigit() ? text[i].digitValue() : -1; },
      [&](qsizetype i) { return text[i].unicode() < 128 ? static_cast<char>(text[i].unicode()) : '\0'; },
      [&](qsizetype i) { return text[i] == sep; });
}

std::optional<Decimal3> Decimal3::parseAscii(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return parseNumber(
      static_cast<qsizetype>(text.size()),
      [&](qsizetype i) { return text[size_t(i)] >= '0' && text[size_t(i)] <= '9' ? text[size_t(i)] - '0' : -1; },
      [&](qsizetype i) { return text[size_t(i)]; }, [&](qsizetype i) { return text[size_t(i)] == '.'; });
}

std::optional<Decimal3> Decimal3::fromDouble(double d) {
  // The shortest text that round-trips is exact enough to recover thousandths.
  char buf[64];
  // Six decimals hide the binary error: 0.1 + 0.2 prints as "0.300000" and gives 300 thousandths.
  // A NaN or infinity prints as letters, which parseAscii rejects.
  const int n = std::snprintf(buf, sizeof buf, "%.6f", d);
  if (n <= 0 || n >= static_cast<int>(sizeof buf)) return std::nullopt;
  return parseAscii(std::string_view(buf, size_t(n)));
}

std::optional<Decimal3> Decimal3::fromVariant(const QVariant& v) {
  if (!v.isValid() || v.isNull()) return std::nullopt;
  if (v.canConvert<Decimal3>() && v.userType() == qMetaTypeId<Decimal3>()) return v.value<Decimal3>();
  switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
      // An integer counts whole units, not thousandths: 5 becomes 5000.
      return fromUnits(v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
      return fromDouble(v.toDouble());
    default:
      return parse(v.toString());
  }
}

QString Decimal3::toFixed(QChar sep) const {
  // The sign is set aside because -500 / 1000 is 0 and would lose it; this way -500 gives
  // "-0.500".
  const std::int64_t a = m_ < 0 ? -m_ : m_;
  QString s = QString::number(a / 1000) + sep + QStringLiteral("%1").arg(a % 1000, 3, 10, QLatin1Char('0'));
  return m_ < 0 ? QLatin1Char('-') + s : s;
}

QString Decimal3::toString() const {
  QString s = toFixed();
  while (s.endsWith(QLatin1Char('0'))) s.chop(1);
  // The zeros stop at the point, so 100000 goes from "100.000" to "100." and then "100", keeping
  // its own zeros.
  if (s.endsWith(QLatin1Char('.'))) s.chop(1);
  return s;
}

}  // namespace pi
