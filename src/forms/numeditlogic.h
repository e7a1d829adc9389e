#pragma once

// The numeric edit's rules without a widget: what a typed character does to the text, the
// parsing of the text into a number and the two text forms of a number.

#include <QChar>
#include <QLocale>
#include <QString>

namespace pi::numedit {

// Characters of the clipboard keys as the edit receives them.
inline constexpr char16_t kCtrlC = 3, kCtrlV = 22, kCtrlX = 24, kBackspace = 8;

struct EditState {
  QString text;
  int caret = 0;  // cursor position; with a selection, the selection's start
  int selLength = 0;
};

struct KeyOutcome {
  EditState state;        // the edit after the key
  bool consumed = false;  // the rules ate the key (nothing typed, or handled by them)
  bool beep = false;
  // A clipboard key the edit itself carries out on `state` (copy, cut or paste).
  bool clipboard = false;
};

// One typed character (after the ordinary key handling) in an edit of `decimals` decimals
// whose locale writes `separator` as decimal separator; without `signAllowed` a "-" is refused.
KeyOutcome typeKey(const EditState& before, QChar key, int decimals, QChar separator, bool signAllowed = true);

// The text as a number: every digit and the first decimal separator are kept, the rest
// dropped; a leading "-" negates. Text without digits reads 0.
double parse(const QString& text, QChar separator);

// Exactly `decimals` decimals in the locale, without (fixed) or with (number) thousands
// separators.
QString fixedText(double value, int decimals, const QLocale& locale);
QString numberText(double value, int decimals, const QLocale& locale);

// The range is checked when either bound is not 0.
bool inRange(double value, double minValue, double maxValue);

}  // namespace pi::numedit
