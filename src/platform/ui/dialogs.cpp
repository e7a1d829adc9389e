/*
 * Keeps the one installed message service and implements the scripted one, which answers without a
 * user. installed() holds a bare pointer, so whoever installs a service must remove it before
 * destroying it; DialogsScope does so by putting back the previous pointer that installDialogs()
 * returned.
 */
#include "platform/ui/dialogs.h"

#include "platform/language/language.h"
#include "base/apperror.h"

namespace pi {

namespace {
Dialogs*& installed() {
  static Dialogs* d = nullptr;
  return d;
}
}  // namespace

QString Dialogs::defaultTitle(Kind kind) {
  switch (kind) {
    case Kind::Information:
      return messageCaption(MessageCaption::Information);
    case Kind::Warning:
      return messageCaption(MessageCaption::Warning);
    case Kind::Error:
      return messageCaption(MessageCaption::Error);
    case Kind::Confirmation:
      return messageCaption(MessageCaption::Confirm);
  }
  return QString();
}

Dialogs& dialogs() {
  Dialogs* d = installed();
  // A message nobody sees would hide a failure: the module, the CLI and each test install one.
  if (!d) throw AppError(QStringLiteral("Nenhum serviço de mensagens instalado."));
  return *d;
}

Dialogs* installDialogs(Dialogs* d) { return std::exchange(installed(), d); }

QStringList ScriptedDialogs::texts() const {
  QStringList out;
  for (const Message& m : messages_) out << m.text;
  return out;
}

Dialogs::Answer ScriptedDialogs::show(Kind kind, const QString& title, const QString& text, Buttons buttons) {
  Answer answer = Answer::Ok;
  // OK boxes leave the queue untouched, so queued answers are matched to questions only.
  if (buttons != Buttons::Ok) {
    if (!answers_.empty()) {
      answer = answers_.front();
      answers_.pop_front();
    } else {
      answer = buttons == Buttons::YesNoDefaultNo ? Answer::No : default_;
    }
    // The answer is fitted to the buttons offered: Ok counts as Yes, since confirm() compares with
    // Yes, and Cancel becomes No where there is no Cancel button.
    if (answer == Answer::Ok) answer = Answer::Yes;
    if (answer == Answer::Cancel && buttons != Buttons::YesNoCancel) answer = Answer::No;
  }
  messages_.append(Message{kind, title.isEmpty() ? defaultTitle(kind) : title, text, buttons, answer});
  return answer;
}

}  // namespace pi
