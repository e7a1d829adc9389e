/*
 * Decides what a key does to a number being typed, as pure functions on text, caret and selection
 * with no widget involved. typeKey() copies the state, refuses keys that cannot belong to the
 * number, treats sign and separator specially, and leaves plain insertion and deletion to
 * typeOrdinary(). It relies on parse() for the current sign, while fixedText() and numberText()
 * share one formatter for the way back from number to text.
 */
#include "forms/numeditlogic.h"

#include <algorithm>
#include <cmath>

namespace pi::numedit {

namespace {

bool isClipboardKey(QChar k) { return k == QChar(kCtrlC) || k == QChar(kCtrlV) || k == QChar(kCtrlX); }

// What the edit itself does with a character the rules let through.
void typeOrdinary(EditState& s, QChar key) {
  if (key == QChar(kBackspace)) {
    if (s.selLength > 0) {
      s.text.remove(s.caret, s.selLength);
    } else if (s.caret > 0) {
      s.text.remove(s.caret - 1, 1);
      --s.caret;
    }
  } else {
    s.text.remove(s.caret, s.selLength);
    s.text.insert(s.caret, key);
    ++s.caret;
  }
  s.selLength = 0;
}

}  // namespace

KeyOutcome typeKey(const EditState& before, QChar key, int decimals, QChar separator, bool signAllowed) {
  KeyOutcome out;
  out.state = before;
  EditState& s = out.state;
  s.caret = std::clamp(s.caret, 0, static_cast<int>(s.text.size()));
  s.selLength = std::clamp(s.selLength, 0, static_cast<int>(s.text.size()) - s.caret);
  // Each refusal happens before the text is altered, so the caller gets back what it passed, with
  // caret and selection clamped into the text.
  const auto drop = [&out] {
    out.consumed = true;
    out.beep = true;
    return out;
  };

  if (key == QLatin1Char(',') || key == QLatin1Char('.')) key = separator;
  const bool accepted = key.isDigit() || key == separator || key == QLatin1Char('-') || key == QChar(kBackspace) ||
                        isClipboardKey(key);
  // isDigit() also accepts digits of other scripts, which parse() would skip, so only 0 to 9 pass.
  if (!accepted || (key.isDigit() && !(key >= QLatin1Char('0') && key <= QLatin1Char('9')))) return drop();

  const double value = parse(s.text, separator);
  // A character inserted here would land in front of the minus sign.
  if (value < 0 && s.caret == 0 && s.selLength == 0 && key != QLatin1Char('-')) return drop();
  if (key == separator && decimals == 0) return drop();
  if (key == QLatin1Char('-') && !signAllowed) return drop();

  // Also true for an empty text, where a minus or separator is simply inserted.
  const bool wholeSelected = s.selLength == s.text.size();
  if (key == QLatin1Char('-') && !wholeSelected) {
    out.consumed = true;
    // The minus key toggles the sign wherever the caret is: "5" becomes "-5" and back. At zero it
    // changes nothing and does not beep.
    if (value > 0) {
      s.text.prepend(QLatin1Char('-'));
      ++s.caret;
    } else if (value < 0) {
      s.text.remove(0, 1);
      s.caret = std::max(0, s.caret - 1);
    }
    return out;
  }

  if (key == separator && !wholeSelected) {
    const auto at = s.text.indexOf(separator);
    if (at >= 0) {
      s.caret = static_cast<int>(at) + 1;
      s.selLength = 0;
      out.consumed = true;
      return out;
    }
    // What follows the caret becomes the decimal part, cut to `decimals` digits: "1234" with the
    // caret after the 1 and two decimals becomes "123", then "1,23" once the separator is
    // inserted.
    s.text = s.text.left(s.caret) + s.text.mid(s.caret, decimals);
    s.selLength = 0;
  }

  // A full decimal part: typing inside it pushes its last digit out; at its end nothing more
  // goes in. Keys that add no character (Backspace, the clipboard's) are left to the edit.
  const bool addsCharacter = key != QChar(kBackspace) && !isClipboardKey(key);
  const auto sep = s.text.indexOf(separator);
  if (addsCharacter && sep >= 0 && s.caret > sep && s.selLength == 0 && s.text.size() - sep - 1 >= decimals) {
    // With two decimals, typing 9 right after the comma of "1,23" drops the 3 and gives "1,92".
    if (s.caret < s.text.size())
      s.text.chop(1);
    else
      return drop();
  }

  if (isClipboardKey(key)) {
    out.clipboard = true;
    return out;
  }
  typeOrdinary(s, key);
  return out;
}

double parse(const QString& text, QChar separator) {
  // The leading zero makes an empty text or a lone "-" read as 0. Characters other than digits and
  // the first separator are skipped, so "1.234,5" with a comma separator gives 1234.5.
  QString digits = QStringLiteral("0");
  bool haveSeparator = false;
  for (QChar c : text) {
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
      digits += c;
    } else if (c == separator && !haveSeparator) {
      digits += QLatin1Char('.');
      haveSeparator = true;
    }
  }
  double v = digits.toDouble();
  if (digits != QLatin1String("0") && text.startsWith(QLatin1Char('-'))) v = -v;
  return v;
}

namespace {
QString format(double value, int decimals, QLocale locale, bool grouping) {
  locale.setNumberOptions(grouping ? QLocale::DefaultNumberOptions : QLocale::OmitGroupSeparator);
  // 20 significant digits at most: beyond them a double holds noise.
  const double magnitude = value == 0 ? 0 : std::floor(std::log10(std::fabs(value))) + 1;
  // 1234.5 has four integer digits, which leaves 16 decimals at most; further ones are filled with
  // zeros below.
  const int digits = std::clamp(20 - static_cast<int>(std::max(0.0, magnitude)), 0, decimals);
  QString t = locale.toString(value, 'f', digits);
  if (digits < decimals) {
    // With no decimals toString() writes no separator, so it is added before the zeros.
    if (digits == 0) t += locale.decimalPoint();
    t += QString(decimals - digits, QLatin1Char('0'));
  }
  return t;
}
}  // namespace

QString fixedText(double value, int decimals, const QLocale& locale) { return format(value, decimals, locale, false); }
QString numberText(double value, int decimals, const QLocale& locale) { return format(value, decimals, locale, true); }

bool inRange(double value, double minValue, double maxValue) {
  // Both limits at zero mean no limit; otherwise both ends are included.
  if (minValue == 0 && maxValue == 0) return true;
  return minValue <= value && value <= maxValue;
}

}  // namespace pi::numedit
