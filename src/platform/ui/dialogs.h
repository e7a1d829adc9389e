#pragma once

#include <QList>
#include <QString>
#include <deque>

namespace pi {

// The one way the module talks to the user. Empty titles take the standard caption of the
// kind in the current language ("Informação", "Advertência", "Erro", "Confirmação").
class Dialogs {
 public:
  enum class Kind { Information, Warning, Error, Confirmation };
  // YesNoDefaultNo: a question whose safe answer is No (Enter answers No).
  enum class Buttons { Ok, YesNo, YesNoCancel, YesNoDefaultNo };
  enum class Answer { Ok, Yes, No, Cancel };

  virtual ~Dialogs() = default;

  // The primitive every helper below goes through.
  virtual Answer show(Kind kind, const QString& title, const QString& text, Buttons buttons) = 0;

  void information(const QString& text, const QString& title = {}) { show(Kind::Information, title, text, Buttons::Ok); }
  void warning(const QString& text, const QString& title = {}) { show(Kind::Warning, title, text, Buttons::Ok); }
  void error(const QString& text, const QString& title = {}) { show(Kind::Error, title, text, Buttons::Ok); }
  // Yes/No question with the confirmation icon; true for Yes.
  bool confirm(const QString& text, const QString& title = {}) {
    return show(Kind::Confirmation, title, text, Buttons::YesNo) == Answer::Yes;
  }
  // The same question with No as the default answer: true only for an explicit Yes.
  bool confirmDefaultNo(const QString& text, const QString& title = {}) {
    return show(Kind::Confirmation, title, text, Buttons::YesNoDefaultNo) == Answer::Yes;
  }
  // Yes/No/Cancel question with the confirmation icon.
  Answer confirmCancel(const QString& text, const QString& title = {}) {
    return show(Kind::Confirmation, title, text, Buttons::YesNoCancel);
  }

  static QString defaultTitle(Kind kind);
};

// The installed service; throws AppError when none is installed.
Dialogs& dialogs();
// Installs `d` (not owned); nullptr removes it. Returns the previous one.
Dialogs* installDialogs(Dialogs* d);

// Scripted implementation for tests and the command line: answers come from a queue
// (or the default answer when it is empty) and every message is recorded.
class ScriptedDialogs : public Dialogs {
 public:
  struct Message {
    Kind kind;
    QString title;
    QString text;
    Buttons buttons;
    Answer answer;
  };

  // Answer used when the queue is empty: Yes for questions unless changed (a question whose
  // default is No takes No); OK boxes answer Ok.
  void setDefaultAnswer(Answer answer) { default_ = answer; }
  void queue(Answer answer) { answers_.push_back(answer); }
  int pendingAnswers() const { return static_cast<int>(answers_.size()); }

  const QList<Message>& messages() const { return messages_; }
  QStringList texts() const;
  const Message& last() const { return messages_.back(); }
  void clear() { messages_.clear(); answers_.clear(); }

  Answer show(Kind kind, const QString& title, const QString& text, Buttons buttons) override;

 private:
  std::deque<Answer> answers_;
  Answer default_ = Answer::Yes;
  QList<Message> messages_;
};

// Installs a Dialogs for the lifetime of this object and puts the previous one back.
class DialogsScope {
 public:
  explicit DialogsScope(Dialogs& d) : previous_(installDialogs(&d)) {}
  ~DialogsScope() { installDialogs(previous_); }
  DialogsScope(const DialogsScope&) = delete;
  DialogsScope& operator=(const DialogsScope&) = delete;

 private:
  Dialogs* previous_;
};

}  // namespace pi
