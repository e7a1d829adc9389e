/*
 * Edits a number as text: the line's text is the only store of the value, which Value() parses
 * afresh and the setters write back in fixed form. Typed characters, Backspace and the clipboard
 * keys go through numedit::typeKey(), whose text and selection are copied back into the widget.
 * Entering the edit rewrites and selects the text, leaving it checks the range and may take the
 * focus back, and without the focus shownText() is painted instead.
 */
#include "forms/numedit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <cmath>
#include <utility>

#include "forms/numeditlogic.h"
#include "platform/dataset/format.h"

namespace pi {

TNumEdit::TNumEdit(QWidget* parent) : QLineEdit(parent), locale_(displayLocale()) {
  QLineEdit::setAlignment(alignment_ | Qt::AlignVCenter);
  setText(numedit::fixedText(0, decimals_, locale_));
}

void TNumEdit::setTextAlignment(Qt::Alignment alignment) {
  alignment_ = alignment & Qt::AlignHorizontal_Mask;
  QLineEdit::setAlignment(alignment_ | Qt::AlignVCenter);
  if (hasFocus()) selectAll();
  update();
}

void TNumEdit::setDecimals(int decimals) {
  // Taken before decimals_ changes and written back after, so a lower count rounds the stored
  // number itself: 1.27 at one decimal is 1.3 from then on.
  const double v = Value();
  decimals_ = std::clamp(decimals, 0, 255);
  setText(numedit::fixedText(v, decimals_, locale_));
  if (hasFocus()) selectAll();
  update();
}

void TNumEdit::setShowSeparator(bool show) {
  if (show == showSeparator_) return;
  showSeparator_ = show;
  update();
}

void TNumEdit::setNumberLocale(const QLocale& locale) {
  // Parsed while the old separator still applies: "1,5" read with a point as separator would skip
  // the comma and give 15.
  const double v = Value();
  locale_ = locale;
  setText(numedit::fixedText(v, decimals_, locale_));
  update();
}

void TNumEdit::setSigned(bool allowed) {
  signed_ = allowed;
  if (!signed_ && text().contains(QLatin1Char('-'))) setText(QString(text()).remove(QLatin1Char('-')));
}

double TNumEdit::Value() const {
  const double v = numedit::parse(text(), locale_.decimalPoint().at(0));
  // The sign is dropped here too, because setValue() writes a negative number's minus into the
  // text even when signed_ is false.
  return signed_ ? v : std::fabs(v);
}

void TNumEdit::setValue(double value) {
  setText(numedit::fixedText(value, decimals_, locale_));
  if (hasFocus()) selectAll();
  update();
}

QString TNumEdit::shownText() const {
  return showSeparator_ ? numedit::numberText(Value(), decimals_, locale_) : numedit::fixedText(Value(), decimals_, locale_);
}

void TNumEdit::beep() {
  ++beeps_;
  QApplication::beep();
}

void TNumEdit::keyPressEvent(QKeyEvent* event) {
  if (OnKeyDown) {
    bool handled = false;
    OnKeyDown(event->key(), event->modifiers(), handled);
    if (handled) return;
  }
  QChar key;
  const bool ctrl = event->modifiers() & Qt::ControlModifier;
  if (event->key() == Qt::Key_Backspace)
    key = QChar(numedit::kBackspace);
  else if (ctrl && event->key() == Qt::Key_C)
    key = QChar(numedit::kCtrlC);
  else if (ctrl && event->key() == Qt::Key_V)
    key = QChar(numedit::kCtrlV);
  else if (ctrl && event->key() == Qt::Key_X)
    key = QChar(numedit::kCtrlX);
  else if (!ctrl && event->text().size() == 1 && event->text().at(0).isPrint())
    key = event->text().at(0);
  // Movement, Delete, Enter and the rest: the edit's own handling.
  if (key.isNull()) return QLineEdit::keyPressEvent(event);

  // typeKey() describes a selection by its left end and length, so the caret passed is
  // selectionStart() while something is selected.
  numedit::EditState before{text(), hasSelectedText() ? selectionStart() : cursorPosition(),
                            hasSelectedText() ? static_cast<int>(selectedText().size()) : 0};
  const numedit::KeyOutcome out = numedit::typeKey(before, key, decimals_, locale_.decimalPoint().at(0), signed_);
  if (out.beep) beep();
  // setText() moves the cursor, so caret and selection are restored after it; a refused key leaves
  // the text equal and skips the call.
  if (out.state.text != text()) setText(out.state.text);
  if (out.state.selLength > 0)
    setSelection(out.state.caret, out.state.selLength);
  else
    setCursorPosition(out.state.caret);
  if (out.clipboard) {
    // typeKey() only lets the clipboard key through; QLineEdit does the copy, cut or paste on the
    // selection restored above.
    QLineEdit::keyPressEvent(event);
    // A pasted sign goes where the number has none.
    if (!signed_ && text().contains(QLatin1Char('-'))) {
      const int caret = cursorPosition();
      setText(QString(text()).remove(QLatin1Char('-')));
      setCursorPosition(std::max(0, caret - 1));
    }
  }
}

void TNumEdit::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  if (std::exchange(refocusing_, false)) {
    // The focus never left as far as the user is concerned: the typed text stays.
    selectAll();
    return;
  }
  setText(numedit::fixedText(Value(), decimals_, locale_));
  selectAll();
  if (OnEnter) OnEnter();
}

void TNumEdit::focusOutEvent(QFocusEvent* event) {
  if (!numedit::inRange(Value(), minValue_, maxValue_)) {
    if (OnOutOfRange)
      OnOutOfRange(*this);
    else
      beep();
    // The focus stays: the exit is cancelled.
    selectAll();
    // After a window switch or a popup the focus is not pulled back and the flag stays down, so
    // the next focus-in reformats the text and calls OnEnter. OnExit is not called in either case.
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason) {
      // Raised before setFocus(), since the focus-in that follows must find it set to keep the
      // typed text.
      refocusing_ = true;
      setFocus();
    }
    return;
  }
  QLineEdit::focusOutEvent(event);
  update();
  if (OnExit) OnExit();
}

void TNumEdit::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && !hasFocus()) {
    setFocus(Qt::MouseFocusReason);
    selectAll();
    // Returning here keeps QLineEdit from placing the caret at the click, which would undo the
    // selection.
    return;
  }
  QLineEdit::mousePressEvent(event);
}

bool TNumEdit::event(QEvent* event) {
  if (event->type() == QEvent::ShortcutOverride) {
    auto* k = static_cast<QKeyEvent*>(event);
    // The window's shortcuts (the preview's Ctrl+Z zoom) go before the edit's undo and redo.
    if (k->matches(QKeySequence::Undo) || k->matches(QKeySequence::Redo)) {
      // An ignored override lets Qt try the shortcut; an accepted one would reach the edit as a
      // plain key press.
      event->ignore();
      return true;
    }
  }
  return QLineEdit::event(event);
}

void TNumEdit::paintEvent(QPaintEvent* event) {
  // Group separators exist only in the painted form: the text stays "1234,50" while "1.234,50" is
  // drawn, in a locale with those separators.
  if (hasFocus()) return QLineEdit::paintEvent(event);
  QPainter p(this);
  QStyleOptionFrame frame;
  initStyleOption(&frame);
  style()->drawPrimitive(QStyle::PE_PanelLineEdit, &frame, &p, this);
  const QRect r = style()->subElementRect(QStyle::SE_LineEditContents, &frame, this).adjusted(2, 0, -2, 0);
  p.setFont(font());
  p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
  p.drawText(r, static_cast<int>(alignment_ | Qt::AlignVCenter), shownText());
}

}  // namespace pi
