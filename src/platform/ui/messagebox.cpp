/*
 * Shows a message as a modal Qt message box and turns the button pressed into an Answer. Caption,
 * icon and buttons are set from the arguments first, then exec() blocks until the box closes, and
 * the clicked button is matched against the pointers kept when the buttons were added.
 */
#include "platform/ui/messagebox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include "platform/language/language.h"

namespace pi {

Dialogs::Answer MessageBoxDialogs::show(Kind kind, const QString& title, const QString& text, Buttons buttons) {
  QMessageBox box(QApplication::activeWindow());
  box.setWindowTitle(title.isEmpty() ? defaultTitle(kind) : title);
  box.setText(text);
  switch (kind) {
    case Kind::Information:
      box.setIcon(QMessageBox::Information);
      break;
    case Kind::Warning:
      box.setIcon(QMessageBox::Warning);
      break;
    case Kind::Error:
      box.setIcon(QMessageBox::Critical);
      break;
    case Kind::Confirmation:
      box.setIcon(QMessageBox::Question);
      break;
  }
  // Buttons not offered stay null, which is why the checks after exec() test clicked first: a null
  // clicked would otherwise equal a null yes and answer Yes in an OK box.
  QAbstractButton* yes = nullptr;
  QAbstractButton* no = nullptr;
  QAbstractButton* cancel = nullptr;
  QAbstractButton* ok = nullptr;
  if (buttons == Buttons::Ok) {
    ok = box.addButton(messageButton(MessageButton::Ok), QMessageBox::AcceptRole);
    box.setDefaultButton(static_cast<QPushButton*>(ok));
    box.setEscapeButton(ok);
  } else {
    yes = box.addButton(messageButton(MessageButton::Yes), QMessageBox::YesRole);
    no = box.addButton(messageButton(MessageButton::No), QMessageBox::NoRole);
    if (buttons == Buttons::YesNoCancel) {
      cancel = box.addButton(messageButton(MessageButton::Cancel), QMessageBox::RejectRole);
      box.setEscapeButton(cancel);
    } else {
      // Escape or closing the window counts as No here, so dismissing a question without Cancel
      // does not confirm it.
      box.setEscapeButton(no);
    }
    box.setDefaultButton(static_cast<QPushButton*>(buttons == Buttons::YesNoDefaultNo ? no : yes));
  }
  box.exec();
  QAbstractButton* clicked = box.clickedButton();
  if (clicked && clicked == yes) return Answer::Yes;
  if (clicked && clicked == no) return Answer::No;
  if (clicked && clicked == cancel) return Answer::Cancel;
  if (buttons == Buttons::Ok) return Answer::Ok;
  return buttons == Buttons::YesNoCancel ? Answer::Cancel : Answer::No;
}

}  // namespace pi
