/*
 * Turns numbers and dates into the text users see, following desktop-style format strings and the
 * display locale. A number format is parsed into a NumberPattern, the last one kept per thread by
 * cachedPattern. Both formatNumber overloads then reduce the absolute value to integer and decimal
 * digits, rounded to the pattern's maximum, and assemble adds grouping, sign and surrounding text.
 * A format with no digit places skips that path and gives the plain number after any literal text.
 * Dates go through Qt with a translated format, except the default form for four-digit years,
 * which is written directly.
 */
#include "platform/dataset/format.h"

#include <algorithm>
#include <cmath>

namespace pi {

namespace {

QLocale& localeRef() {
  static QLocale locale(QLocale::Portuguese, QLocale::Brazil);
  return locale;
}

// A parsed number format: "#,##0.0##" gives minInt 1, minDec 1, maxDec 3 and grouping. plain stays
// true when the format has no pattern character, and then only prefix is used.
struct NumberPattern {
  QString prefix, suffix;
  int minInt = 0;
  int minDec = 0;
  int maxDec = 0;
  bool grouping = false;
  bool plain = true;
};

bool isPatternChar(QChar c) {
  return c == QLatin1Char('0') || c == QLatin1Char('#') || c == QLatin1Char(',') || c == QLatin1Char('.');
}

// Literal text with the desktop's quoting ('text' or "text") removed.
QString literal(const QString& s) {
  QString out;
  for (QChar c : s)
    if (c != QLatin1Char('\'') && c != QLatin1Char('"')) out += c;
  return out;
}

// The pattern runs from the first to the last unquoted pattern character; the text around it
// becomes prefix and suffix. "R$ ,#0.00" gives the prefix "R$ " and the body ",#0.00".
NumberPattern parsePattern(const QString& format) {
  NumberPattern p;
  int first = -1, last = -1;
  bool quoted = false;
  for (int i = 0; i < format.size(); ++i) {
    const QChar c = format[i];
    if (c == QLatin1Char('\'') || c == QLatin1Char('"')) quoted = !quoted;
    if (!quoted && isPatternChar(c)) {
      if (first < 0) first = i;
      last = i;
    }
  }
  if (first < 0) {
    p.prefix = literal(format);
    return p;
  }
  p.plain = false;
  p.prefix = literal(format.left(first));
  p.suffix = literal(format.mid(last + 1));
  const QString body = format.mid(first, last - first + 1);
  const int dot = body.indexOf(QLatin1Char('.'));
  const QString intPart = dot < 0 ? body : body.left(dot);
  const QString decPart = dot < 0 ? QString() : body.mid(dot + 1);
  p.grouping = intPart.contains(QLatin1Char(','));
  p.minInt = static_cast<int>(intPart.count(QLatin1Char('0')));
  p.minDec = static_cast<int>(decPart.count(QLatin1Char('0')));
  p.maxDec = p.minDec + static_cast<int>(decPart.count(QLatin1Char('#')));
  return p;
}

// Grids format every cell of a column with the same text: keep the last one parsed.
const NumberPattern& cachedPattern(const QString& format) {
  // The returned reference holds its pattern only until the next call with another format on the
  // same thread. An empty format equals the initial lastFormat, so last has to start as the
  // pattern of an empty string.
  thread_local QString lastFormat;
  thread_local NumberPattern last = parsePattern(QString());
  if (format != lastFormat) {
    last = parsePattern(format);
    lastFormat = format;
  }
  return last;
}

QString group(const QString& digits, QChar sep) {
  QString out;
  const int n = static_cast<int>(digits.size());
  for (int i = 0; i < n; ++i) {
    // Counted from the right: 1234567 gets a separator before indexes 1 and 4, giving 1.234.567 in
    // the default locale.
    if (i > 0 && (n - i) % 3 == 0) out += sep;
    out += digits[i];
  }
  return out;
}

// Builds the text from the absolute value's digits, already rounded to maxDec decimals.
QString assemble(const NumberPattern& p, bool negative, QString intDigits, QString decDigits) {
  while (decDigits.size() > p.minDec && decDigits.endsWith(QLatin1Char('0'))) decDigits.chop(1);
  while (intDigits.size() > 1 && intDigits.startsWith(QLatin1Char('0'))) intDigits.remove(0, 1);
  // With no '0' in the integer part a lone zero disappears: "#.##" shows 0.5 as ",5" and zero
  // itself as empty text.
  if (intDigits == QLatin1String("0") && p.minInt == 0) intDigits.clear();
  while (intDigits.size() < p.minInt) intDigits.prepend(QLatin1Char('0'));
  const QLocale loc = displayLocale();
  QString text = p.grouping ? group(intDigits, loc.groupSeparator().at(0)) : intDigits;
  if (!decDigits.isEmpty()) text += loc.decimalPoint() + decDigits;
  const auto nonZero = [](QChar c) { return c >= QLatin1Char('1') && c <= QLatin1Char('9'); };
  const bool zero = std::none_of(intDigits.cbegin(), intDigits.cend(), nonZero) &&
                    std::none_of(decDigits.cbegin(), decDigits.cend(), nonZero);
  // The sign depends on the digits left after rounding, so -0.001 under "0.00" shows "0,00"
  // without a minus.
  if (negative && !zero) text.prepend(QLatin1Char('-'));
  return p.prefix + text + p.suffix;
}

QString plainNumber(double value) {
  QLocale loc = displayLocale();
  loc.setNumberOptions(QLocale::OmitGroupSeparator);
  // Fifteen significant digits hide binary noise: 0.1 + 0.2 shows as 0,3.
  return loc.toString(value, 'g', 15);
}

// Takes runs of one letter, ignoring case, and rewrites each for Qt: "dd/mm/yyyy hh:nn:ss" becomes
// "dd/MM/yyyy HH:mm:ss". Letters that are no date part are quoted, or Qt could read them as format
// codes.
QString toQtDateFormat(const QString& format) {
  QString out;
  bool afterHour = false;
  for (int i = 0; i < format.size();) {
    const QChar c = format[i].toLower();
    int run = 1;
    while (i + run < format.size() && format[i + run].toLower() == c) ++run;
    QString piece;
    if (c == QLatin1Char('d')) {
      piece = QString(run, QLatin1Char('d'));
    } else if (c == QLatin1Char('y')) {
      piece = run <= 2 ? QStringLiteral("yy") : QStringLiteral("yyyy");
    } else if (c == QLatin1Char('m')) {
      piece = afterHour ? QString(std::min(run, 2), QLatin1Char('m')) : QString(run, QLatin1Char('M'));
    } else if (c == QLatin1Char('n')) {
      piece = QString(std::min(run, 2), QLatin1Char('m'));
    } else if (c == QLatin1Char('h')) {
      piece = QString(std::min(run, 2), QLatin1Char('H'));
    } else if (c == QLatin1Char('s')) {
      piece = QString(std::min(run, 2), QLatin1Char('s'));
    } else if (c == QLatin1Char('z')) {
      piece = QStringLiteral("zzz");
    } else if (c.isLetter()) {
      piece = QLatin1Char('\'') + QString(format.mid(i, run)) + QLatin1Char('\'');
    } else {
      piece = format.mid(i, run);
    }
    // An m means minutes only when the letter run before it was h. Separators leave the flag
    // alone, so "hh:mm" gives minutes, while the m in "hh:nn dd/mm" is a month.
    if (c.isLetter()) afterHour = c == QLatin1Char('h');
    out += piece;
    i += run;
  }
  return out;
}

// The default display forms, "dd/MM/yyyy" and "dd/MM/yyyy HH:mm:ss", written digit by digit:
// a list shows thousands of them, and QDateTime::toString() parses its format for each.
void putDigits(char16_t*& o, int value, int count) {
  for (int i = count - 1; i >= 0; --i) {
    o[i] = static_cast<char16_t>(u'0' + value % 10);
    value /= 10;
  }
  o += count;
}

// The buffer starts uninitialized, so the writes must fill exactly its 10 or 19 characters;
// putDigits moves o forward by count each time. A null time leaves the date alone.
QString defaultText(const QDate& date, const QTime* time) {
  QString text(time ? 19 : 10, Qt::Uninitialized);
  auto* o = reinterpret_cast<char16_t*>(text.data());
  putDigits(o, date.day(), 2);
  *o++ = u'/';
  putDigits(o, date.month(), 2);
  *o++ = u'/';
  putDigits(o, date.year(), 4);
  if (time) {
    *o++ = u' ';
    putDigits(o, time->hour(), 2);
    *o++ = u':';
    putDigits(o, time->minute(), 2);
    *o++ = u':';
    putDigits(o, time->second(), 2);
  }
  return text;
}

// putDigits writes a fixed count of digits and drops higher ones, so defaultText is used only for
// years of exactly four digits.
bool fourDigitYear(const QDate& date) { return date.year() >= 1000 && date.year() <= 9999; }

}  // namespace

QLocale displayLocale() { return localeRef(); }

QString formatNumber(const QString& format, double value) {
  if (std::isnan(value) || std::isinf(value)) return QString();
  const NumberPattern& p = cachedPattern(format);
  if (p.plain) return p.prefix + plainNumber(value);
  // Round the decimal text, not the binary value, half away from zero: 2.675 shows 2.68.
  const QString fixed = QString::number(std::fabs(value), 'f', 15);
  const int dot = fixed.indexOf(QLatin1Char('.'));
  QString digits = fixed.left(dot) + fixed.mid(dot + 1, p.maxDec);
  // The first dropped digit decides. 2.675 prints as "2.675000000000000": two decimals keep "267",
  // the next digit is 5, and the carry makes "268".
  const bool up = fixed.size() > dot + 1 + p.maxDec && fixed[dot + 1 + p.maxDec] >= QLatin1Char('5');
  if (up) {
    int i = static_cast<int>(digits.size()) - 1;
    for (; i >= 0; --i) {
      if (digits[i] == QLatin1Char('9')) {
        digits[i] = QLatin1Char('0');
      } else {
        digits[i] = QChar(digits[i].unicode() + 1);
        break;
      }
    }
    // A carry out of the top digit lengthens the number: 99.5 under "0" goes from "99" to "00" to
    // "100".
    if (i < 0) digits.prepend(QLatin1Char('1'));
  }
  const int intLen = static_cast<int>(digits.size()) - p.maxDec;
  return assemble(p, value < 0, digits.left(intLen), digits.mid(intLen));
}

QString formatNumber(const QString& format, Decimal3 value) {
  const NumberPattern& p = cachedPattern(format);
  if (p.plain) {
    QString text = value.toString();
    text.replace(QLatin1Char('.'), displayLocale().decimalPoint());
    return p.prefix + text;
  }
  std::int64_t a = value.milli() < 0 ? -value.milli() : value.milli();
  QString intDigits, decDigits;
  // The value has only three decimals, so a longer pattern needs no rounding, just zeros on the
  // right.
  if (p.maxDec >= 3) {
    intDigits = QString::number(a / 1000);
    decDigits = QStringLiteral("%1").arg(a % 1000, 3, 10, QLatin1Char('0')) + QString(p.maxDec - 3, QLatin1Char('0'));
  } else {
    std::int64_t divisor = 1;
    for (int i = p.maxDec; i < 3; ++i) divisor *= 10;
    // For 2.675 at two decimals, a is 2675 and divisor 10: (2675 + 5) / 10 = 268, which a scale of
    // 100 splits into 2 and 68.
    const std::int64_t rounded = (a + divisor / 2) / divisor;  // half away from zero
    std::int64_t scale = 1;
    for (int i = 0; i < p.maxDec; ++i) scale *= 10;
    intDigits = QString::number(rounded / scale);
    if (p.maxDec > 0) decDigits = QStringLiteral("%1").arg(rounded % scale, p.maxDec, 10, QLatin1Char('0'));
  }
  return assemble(p, value.milli() < 0, intDigits, decDigits);
}

QString formatDate(const QString& format, const QDate& value) {
  if (!value.isValid()) return QString();
  if (format.isEmpty() && fourDigitYear(value)) return defaultText(value, nullptr);
  return value.toString(format.isEmpty() ? QStringLiteral("dd/MM/yyyy") : toQtDateFormat(format));
}

QString formatDateTime(const QString& format, const QDateTime& value) {
  if (!value.isValid()) return QString();
  if (!format.isEmpty()) return value.toString(toQtDateFormat(format));
  const QDate date = value.date();
  const QTime time = value.time();
  if (fourDigitYear(date)) return defaultText(date, time == QTime(0, 0) ? nullptr : &time);
  if (time == QTime(0, 0)) return value.toString(QStringLiteral("dd/MM/yyyy"));
  return value.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}

}  // namespace pi
