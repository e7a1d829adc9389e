#pragma once

// prodimport's two streams: stdout carries data only (rows, a new id); stderr carries the
// messages the screens would show, word for word, and the progress of a long reading when
// stderr is a terminal.

#include <QElapsedTimer>
#include <QString>
#include <memory>

#include "base/engineerror.h"
#include "import/store/batch.h"
#include "platform/ui/dialogs.h"

namespace pi::cli {

// Written to stdout in blocks (Out::standard()); run() flushes it at the end.
void writeOut(const QString& text);
// Clears a progress line first, so a message never lands in the middle of one. With JSON
// messages on, the text is kept for finishMessages() instead. An engine's failure the text
// carries in the operator's words (read-only, disk full, busy, connection lost, permission)
// is said in the active language, with the engine's own text after the message.
void writeErr(const QString& text);
// A failure with the text it was made from (an engine's message the server translated).
void writeErr(const QString& text, const QString& technical);
// An engine's failure in the active language; in Portuguese the error dialog's sentence.
QString engineSentence(EngineFailure failure);
// --format json: stderr carries one JSON object at the end of the run,
// {"erro": ..., "codigo_saida": N} for a failure, {"mensagem": ..., "codigo_saida": 0} for
// a success that had something to say, so a job can parse what went wrong.
void setJsonMessages(bool on);
bool jsonMessages();
// Writes what was kept as that object (nothing when a success said nothing); the engine's
// own texts, when there were any, as "mensagem_tecnica".
void finishMessages(int exitCode);
// --quiet (-1): only failures and refusals on stderr, no progress; --verbose (1): also what
// the run works on and how long it took; 0 otherwise.
void setVerbosity(int level);
int verbosity();
// A message that only informs (a PDF written, a schema ready): left out with --quiet.
void writeInfo(const QString& text);
// A line for --verbose only.
void writeVerbose(const QString& text);

// The screens' line breaks (CR LF, lone CR) as terminal line breaks.
QString terminalText(const QString& text);
bool stderrIsTerminal();

// The Dialogs of the command line: the command itself is the confirmation, so every
// question is answered Yes without being printed, but for one whose default is No: that one
// goes to stderr and is answered No. Every other box goes to stderr as its text alone.
class ConsoleDialogs : public Dialogs {
 public:
  Answer show(Kind kind, const QString& title, const QString& text, Buttons buttons) override;
};

// Caption, percentage and count of a long operation on one rewritten stderr line.
class TerminalProgress : public import::Progress {
 public:
  // A progress for stderr when it is a terminal; null (silence) otherwise.
  static std::unique_ptr<TerminalProgress> forStderr();
  ~TerminalProgress() override;

  void setCaption(const QString& caption) override;
  void setMaximum(int maximum) override;
  void setValue(int value) override;

 private:
  TerminalProgress() = default;
  void draw(bool force);

  QString caption_;
  int maximum_ = 0;
  int value_ = 0;
  int shownPercent_ = -1;
  QElapsedTimer sinceDraw_;
};

}  // namespace pi::cli
