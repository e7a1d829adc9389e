/*
 * Tests the numeric edit on two levels. The key rules are run first as plain functions on an edit
 * state, each outcome becoming the start of the next key, together with the parsing and formatting
 * of numbers. Then a real edit in a shown window receives key clicks and focus changes, with a
 * plain line edit beside it as the place for the focus to go. The locale is set explicitly, so the
 * separators expected do not depend on the machine.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include "forms/numedit.h"
#include "forms/numeditlogic.h"

namespace pi {
namespace {

using numedit::EditState;
using numedit::typeKey;

const QChar kComma(QLatin1Char(','));
// Backspace reaches the rules as a character, so a case can put it in its key string like a digit.
const QChar kBack(numedit::kBackspace);
const QChar kPaste(numedit::kCtrlV);

// The start state is the text, the caret and the number of selected characters: {"0,00", 0, 4} is
// the whole text selected, {"12,50", 2, 0} a caret after the 12 with nothing selected. The
// expected text, caret and beeps are those after the last key, not after each one.
struct KeyCase {
  const char* name;
  EditState start;
  QString keys;  // typed one after the other
  int decimals;
  QString text;  // afterwards
  int caret;
  int beeps;
};

TEST(NumEditKeys, TypedKeysFollowTheRules) {
  const QString all = QStringLiteral("0,00");
  const KeyCase cases[] = {
      {"digits replace a selected text, full stop is the separator", {all, 0, 4}, QStringLiteral("12.5"), 2, QStringLiteral("12,5"), 4, 0},
      {"a third decimal at the end beeps", {all, 0, 4}, QStringLiteral("12.500"), 2, QStringLiteral("12,50"), 5, 1},
      {"minus on a positive value", {QStringLiteral("12,50"), 2, 0}, QStringLiteral("-"), 2, QStringLiteral("-12,50"), 3, 0},
      {"minus twice gives the value back", {QStringLiteral("12,50"), 2, 0}, QStringLiteral("--"), 2, QStringLiteral("12,50"), 2, 0},
      {"minus on zero changes nothing", {all, 1, 0}, QStringLiteral("-"), 2, all, 1, 0},
      {"minus over the whole text replaces it", {QStringLiteral("12,50"), 0, 5}, QStringLiteral("-"), 2, QStringLiteral("-"), 1, 0},
      {"separator in the middle cuts to the decimals", {QStringLiteral("12345"), 2, 0}, QStringLiteral(","), 2, QStringLiteral("12,34"), 3, 0},
      {"separator when there is one moves behind it", {QStringLiteral("12,34"), 0, 0}, QStringLiteral(","), 2, QStringLiteral("12,34"), 3, 0},
      {"full stop also moves behind the separator", {QStringLiteral("12,34"), 1, 0}, QStringLiteral("."), 2, QStringLiteral("12,34"), 3, 0},
      {"separator without decimals beeps", {QStringLiteral("12"), 2, 0}, QStringLiteral(","), 0, QStringLiteral("12"), 2, 1},
      {"letters and blanks beep", {QStringLiteral("12"), 2, 0}, QStringLiteral("a +"), 2, QStringLiteral("12"), 2, 3},
      {"a negative value takes nothing in front of its sign", {QStringLiteral("-12"), 0, 0}, QStringLiteral("5"), 2, QStringLiteral("-12"), 0, 1},
      {"but minus there toggles it", {QStringLiteral("-12"), 0, 0}, QStringLiteral("-"), 2, QStringLiteral("12"), 0, 0},
      {"a digit inside full decimals pushes the last one out", {QStringLiteral("12,34"), 4, 0}, QStringLiteral("9"), 2, QStringLiteral("12,39"), 5, 0},
      {"Backspace at the end of full decimals", {QStringLiteral("12,34"), 5, 0}, QString(kBack), 2, QStringLiteral("12,3"), 4, 0},
      {"Backspace inside full decimals deletes one character", {QStringLiteral("12,34"), 4, 0}, QString(kBack), 2, QStringLiteral("12,4"), 3, 0},
      {"digits before the separator are free", {QStringLiteral("12,34"), 0, 0}, QStringLiteral("7"), 2, QStringLiteral("712,34"), 1, 0},
  };
  for (const KeyCase& c : cases) {
    EditState s = c.start;
    int beeps = 0;
    for (QChar k : c.keys) {
      // The outcome's state is carried to the next key. For "12.500" over a selected "0,00" the
      // text grows to "12,", then "12,5" and "12,50"; the last 0 has no room, so it beeps and the
      // state stays as it was.
      const numedit::KeyOutcome out = typeKey(s, k, c.decimals, kComma);
      // A beep counts as 1, so the three refused characters of "a +" add up to 3.
      beeps += out.beep;
      s = out.state;
    }
    EXPECT_EQ(s.text, c.text) << c.name;
    EXPECT_EQ(s.caret, c.caret) << c.name;
    EXPECT_EQ(beeps, c.beeps) << c.name;
  }
  // Where the number has no sign, "-" beeps and changes nothing.
  const numedit::KeyOutcome minus = typeKey({QStringLiteral("2"), 0, 0}, QLatin1Char('-'), 0, kComma, /*signAllowed=*/false);
  // The same key toggles the sign in the cases above; here the last argument turns that off, so a
  // field for page numbers or counts can refuse it.
  EXPECT_TRUE(minus.beep);
  EXPECT_EQ(minus.state.text, QStringLiteral("2"));
  // Clipboard keys are the edit's own: the rules hand them back untouched.
  const numedit::KeyOutcome paste = typeKey({QStringLiteral("12,34"), 5, 0}, kPaste, 2, kComma);
  EXPECT_TRUE(paste.clipboard);
  EXPECT_FALSE(paste.beep);
  EXPECT_EQ(paste.state.text, QStringLiteral("12,34"));
}

TEST(NumEditKeys, ParsingAndTextForms) {
  // Dots are skipped as thousands separators and the comma is the decimal one. Text with no digits
  // in it, such as "-" or "abc", reads as 0 and raises no error.
  EXPECT_DOUBLE_EQ(numedit::parse(QStringLiteral("1.234,56"), kComma), 1234.56);
  EXPECT_DOUBLE_EQ(numedit::parse(QStringLiteral("-"), kComma), 0);
  EXPECT_DOUBLE_EQ(numedit::parse(QStringLiteral("abc"), kComma), 0);
  EXPECT_DOUBLE_EQ(numedit::parse(QStringLiteral("-12,5"), kComma), -12.5);
  EXPECT_DOUBLE_EQ(numedit::parse(QStringLiteral("1,2,3"), kComma), 1.23);  // later separators dropped
  const QLocale br(QLocale::Portuguese, QLocale::Brazil);
  // fixedText leaves out the thousands separators and suits typing; numberText puts them in and
  // suits display. Both pad to the number of decimals asked for.
  EXPECT_EQ(numedit::fixedText(1234567.5, 2, br), QStringLiteral("1234567,50"));
  EXPECT_EQ(numedit::numberText(1234567.5, 2, br), QStringLiteral("1.234.567,50"));
  EXPECT_EQ(numedit::numberText(-1234, 0, br), QStringLiteral("-1.234"));
  // Two zero bounds mean no limit, which is why -5 passes. With 1 and 0 the upper bound applies as
  // well, so 5 fails; with 0 and 100 the bound itself is still in range.
  EXPECT_TRUE(numedit::inRange(-5, 0, 0));
  EXPECT_FALSE(numedit::inRange(5, 1, 0));  // either bound set: both apply
  EXPECT_TRUE(numedit::inRange(100, 0, 100));
}

// The two edits are children of the host, which deletes them, so the bare pointers need no
// cleanup. They are valid from SetUp until the fixture is destroyed.
class NumEditWidget : public ::testing::Test {
 protected:
  void SetUp() override {
    auto* l = new QVBoxLayout(&host);
    edit = new TNumEdit(&host);
    edit->setNumberLocale(QLocale(QLocale::Portuguese, QLocale::Brazil));
    other = new QLineEdit(&host);
    l->addWidget(edit);
    l->addWidget(other);
    host.show();
    // Without an active window setFocus() would not give the edit the focus, and the focus checks
    // below would fail.
    QApplication::setActiveWindow(&host);
  }
  QWidget host;
  TNumEdit* edit = nullptr;
  QLineEdit* other = nullptr;
};

TEST_F(NumEditWidget, TypingShowsFixedFormFocusedAndSeparatorsWithout) {
  edit->setFocus();
  ASSERT_TRUE(edit->hasFocus());
  EXPECT_EQ(edit->selectedText(), QStringLiteral("0,00"));  // entering selects all
  QTest::keyClicks(edit, QStringLiteral("12.5"));
  EXPECT_EQ(edit->text(), QStringLiteral("12,5"));
  // The first 0 fills the second decimal; the next one no longer fits, so the text stays "12,50"
  // and one beep is counted.
  QTest::keyClicks(edit, QStringLiteral("00"));
  EXPECT_EQ(edit->text(), QStringLiteral("12,50"));
  EXPECT_EQ(edit->beeps(), 1);
  QTest::keyClick(edit, Qt::Key_Minus);
  EXPECT_EQ(edit->text(), QStringLiteral("-12,50"));
  EXPECT_DOUBLE_EQ(edit->Value(), -12.5);

  // A value set from code while the edit has the focus appears in the typing form, without
  // thousands separators; they come with the loss of focus.
  edit->setValue(1234567.5);
  EXPECT_EQ(edit->text(), QStringLiteral("1234567,50"));
  other->setFocus();
  EXPECT_EQ(edit->shownText(), QStringLiteral("1.234.567,50"));
  edit->setShowSeparator(false);
  EXPECT_EQ(edit->shownText(), QStringLiteral("1234567,50"));
  // Pasted text is not filtered; its value is what parsing reads.
  edit->setText(QStringLiteral("R$ 7,5x"));
  // Parsing skips the letters, the currency sign and the blank, and is left with "7,5".
  EXPECT_DOUBLE_EQ(edit->Value(), 7.5);
}

TEST_F(NumEditWidget, LeavingOutOfRangeKeepsTheFocus) {
  int exits = 0;
  edit->OnExit = [&] { ++exits; };
  edit->setMaxValue(100);
  edit->setFocus();
  QTest::keyClicks(edit, QStringLiteral("150"));
  // 150 is above the maximum, so the move is undone: the focus returns, the text is selected for
  // retyping, and OnExit does not run because the edit was never really left.
  other->setFocus();
  EXPECT_TRUE(edit->hasFocus());
  EXPECT_EQ(edit->beeps(), 1);
  EXPECT_EQ(edit->selectedText(), QStringLiteral("150"));
  EXPECT_EQ(exits, 0);

  int outOfRange = 0;
  // With this event set, the form decides how to tell the user. The beep counter runs on from the
  // first attempt, so it must still read 1.
  edit->OnOutOfRange = [&](TNumEdit&) { ++outOfRange; };
  other->setFocus();
  EXPECT_EQ(outOfRange, 1);
  EXPECT_EQ(edit->beeps(), 1);  // the event instead of the beep
  EXPECT_TRUE(edit->hasFocus());

  // A value within the range lets the focus go, and this is the first time OnExit runs.
  edit->setValue(99);
  other->setFocus();
  EXPECT_TRUE(other->hasFocus());
  EXPECT_EQ(exits, 1);
}

}  // namespace
}  // namespace pi
