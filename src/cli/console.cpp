#include "cli/console.h"
#include "cli/texts.h"

#include <unistd.h>

#include <QStringList>
#include <cstdio>

#include "cli/output.h"

namespace pi::cli {

namespace {
bool progressLineShown = false;
bool jsonMode = false;
QStringList kept;
int level = 0;

// A terminal that knows no escape sequences (TERM=dumb, or none named) gets plain text:
// the progress line is rewritten with a carriage return and blanks.
bool dumbTerminal() {
  const QByteArray term = qgetenv("TERM");
  return term.isEmpty() || term == "dumb";
}
qsizetype progressLength = 0;

void put(std::FILE* stream, const QString& text) {
  const QByteArray bytes = text.toUtf8();
  std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
  std::fflush(stream);
}

void clearProgressLine() {
  if (!progressLineShown) return;
  if (dumbTerminal())
    put(stderr, QLatin1Char('\r') + QString(progressLength, QLatin1Char(' ')) + QLatin1Char('\r'));
  else
    put(stderr, QStringLiteral("\r\x1b[K"));
  progressLineShown = false;
  progressLength = 0;
}

// The engines' texts put after a message, each once in a run.
QStringList technicalTexts;
QStringList technicalShown;

// The engine failures' sentences of `text` in the active language; the engine's text of
// each, not said before, added to `technical`.
QString withEngineSentences(QString text, QStringList& technical) {
  for (const EngineFailure f : {EngineFailure::ConnectionLost, EngineFailure::ReadOnly, EngineFailure::DiskFull,
                                EngineFailure::Busy, EngineFailure::PermissionDenied}) {
    const QString portuguese = engineFailureMessage(f);
    if (!text.contains(portuguese)) continue;
    text.replace(portuguese, engineSentence(f));
    const QString engine = lastEngineText(f);
    if (!engine.isEmpty() && !technical.contains(engine)) technical << engine;
  }
  return text;
}

void say(const QString& message, const QStringList& technical) {
  QStringList fresh;
  for (const QString& t : technical)
    if (!technicalShown.contains(t)) fresh << t;
  technicalShown << fresh;
  if (jsonMode) {
    QString t = plainLines(message);
    while (t.endsWith(QLatin1Char('\n'))) t.chop(1);
    if (!t.isEmpty()) kept << t;
    for (const QString& t : fresh) technicalTexts << t.simplified();
    return;
  }
  QString text = message;
  if (!fresh.isEmpty()) {
    // After the whole message, as the error dialog's technical information follows the text
    // shown; on one line each, whatever the engine wrote.
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1) == QLatin1Char('\n')) --end;
    QString lines;
    for (const QString& t : fresh)
      lines += QLatin1Char('\n') + L("Mensagem técnica: ", "Mensaje técnico: ", "Technical message: ") +
               escapeControls(t.simplified(), QString());
    text.insert(end, lines);
    if (!text.endsWith(QLatin1Char('\n'))) text += QLatin1Char('\n');
  }
  // What stdout holds goes first, so that a terminal shows both in the order they came.
  Out::standard().flush();
  clearProgressLine();
  put(stderr, text);
}
}  // namespace

QString engineSentence(EngineFailure failure) {
  switch (failure) {
    case EngineFailure::ConnectionLost:
      return L("A conexão com o servidor de banco de dados foi perdida. O que não foi concluído foi desfeito pelo "
               "servidor; verifique a rede e o servidor e tente novamente.",
               "Se perdió la conexión con el servidor de base de datos. Lo que no se concluyó fue deshecho por el "
               "servidor; verifique la red y el servidor e intente nuevamente.",
               "The connection to the database server was lost. What was not finished was undone by the server; "
               "check the network and the server and try again.");
    case EngineFailure::ReadOnly:
      return L("O banco de dados está disponível somente para leitura: nada foi alterado. Verifique as permissões do "
               "banco de dados com o administrador.",
               "La base de datos está disponible solo para lectura: no se cambió nada. Verifique los permisos de la "
               "base de datos con el administrador.",
               "The database is available for reading only: nothing was changed. Check the database's permissions "
               "with the administrator.");
    case EngineFailure::DiskFull:
      return L("Não há espaço livre no disco do banco de dados: nada foi alterado. Libere espaço e tente novamente.",
               "No hay espacio libre en el disco de la base de datos: no se cambió nada. Libere espacio e intente "
               "nuevamente.",
               "There is no free space on the database's disk: nothing was changed. Free some space and try again.");
    case EngineFailure::Busy:
      return L("O banco de dados está ocupado: outra estação de trabalho está gravando estes dados e não terminou a "
               "tempo. Tente novamente em instantes.",
               "La base de datos está ocupada: otra estación de trabajo está grabando estos datos y no terminó a "
               "tiempo. Intente nuevamente en unos instantes.",
               "The database is busy: another workstation is writing these data and did not finish in time. Try "
               "again in a moment.");
    case EngineFailure::PermissionDenied:
      return L("O usuário do banco de dados não tem permissão para esta operação: nada foi alterado. Peça ao "
               "administrador as permissões necessárias.",
               "El usuario de la base de datos no tiene permiso para esta operación: no se cambió nada. Pida al "
               "administrador los permisos necesarios.",
               "The database user has no permission for this operation: nothing was changed. Ask the administrator "
               "for the permissions needed.");
    case EngineFailure::Other: break;
  }
  return {};
}

void writeOut(const QString& text) { Out::standard().write(text); }

void writeErr(const QString& text) {
  QStringList technical;
  const QString shown = withEngineSentences(text, technical);
  say(shown, technical);
}

void writeErr(const QString& text, const QString& technical) {
  QStringList all;
  const QString shown = withEngineSentences(text, all);
  if (!technical.isEmpty() && !all.contains(technical)) all.prepend(technical);
  say(shown, all);
}

void setVerbosity(int l) { level = l; }

int verbosity() { return level; }

void writeInfo(const QString& text) {
  if (level >= 0) writeErr(text);
}

void writeVerbose(const QString& text) {
  if (level > 0) writeErr(text);
}

void setJsonMessages(bool on) { jsonMode = on; }

bool jsonMessages() { return jsonMode; }

void finishMessages(int exitCode) {
  if (!jsonMode) return;
  jsonMode = false;
  if (exitCode == 0 && kept.isEmpty()) return;
  // A failure always says something, if only what its exit code means.
  if (kept.isEmpty()) {
    switch (exitCode) {
      case 2: kept << L("erro de uso", "error de uso", "usage error"); break;
      case 3: kept << L("inconsistências encontradas", "inconsistencias encontradas", "inconsistencies found"); break;
      case 4: kept << L("recusado", "rechazado", "refused"); break;
      default: kept << L("falhou", "falló", "failed"); break;
    }
  }
  QByteArray out("{");
  appendJsonString(out, QStringView(exitCode == 0 ? QStringLiteral("mensagem") : QStringLiteral("erro")));
  out += ": ";
  appendJsonString(out, QStringView(kept.join(QLatin1Char('\n'))));
  if (!technicalTexts.isEmpty()) {
    out += ", \"mensagem_tecnica\": ";
    appendJsonString(out, QStringView(technicalTexts.join(QLatin1Char('\n'))));
  }
  out += ", \"codigo_saida\": ";
  out += QByteArray::number(exitCode);
  out += "}\n";
  kept.clear();
  technicalTexts.clear();
  say(QString::fromUtf8(out), {});
}

QString terminalText(const QString& text) {
  QString t = text;
  t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  // A message may quote a file's name or content: only its line breaks reach the terminal.
  return escapeControls(t, QStringLiteral("\n"));
}

bool stderrIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

Dialogs::Answer ConsoleDialogs::show(Kind kind, const QString& /*title*/, const QString& text, Buttons buttons) {
  // A question whose safe answer is No is not the command's to answer Yes: it is shown and
  // answered No (an option of the command says Yes beforehand).
  const bool shown = kind == Kind::Information ? level >= 0 : kind != Kind::Confirmation;
  if (shown || buttons == Buttons::YesNoDefaultNo) {
    QString line = terminalText(text);
    if (!line.endsWith(QLatin1Char('\n'))) line += QLatin1Char('\n');
    writeErr(line);
  }
  if (buttons == Buttons::YesNoDefaultNo) return Answer::No;
  return buttons == Buttons::Ok ? Answer::Ok : Answer::Yes;
}

std::unique_ptr<TerminalProgress> TerminalProgress::forStderr() {
  if (!stderrIsTerminal() || level < 0) return nullptr;
  return std::unique_ptr<TerminalProgress>(new TerminalProgress());
}

TerminalProgress::~TerminalProgress() { clearProgressLine(); }

void TerminalProgress::setCaption(const QString& caption) {
  // A new caption is a new pass: the last pass's 100% is not shown under it.
  caption_ = caption;
  value_ = 0;
  draw(true);
}

void TerminalProgress::setMaximum(int maximum) {
  maximum_ = maximum;
  draw(true);
}

void TerminalProgress::setValue(int value) {
  value_ = value;
  // The pass's end is always drawn, however soon after the last figure.
  draw(maximum_ > 0 && value == maximum_);
}

void TerminalProgress::draw(bool force) {
  const int percent = maximum_ > 0 ? static_cast<int>(100LL * value_ / maximum_) : 0;
  // A reading moves by one line at a time: redraw only when the figure a person reads
  // changes, and not more than ten times a second.
  if (!force && (percent == shownPercent_ || (sinceDraw_.isValid() && sinceDraw_.elapsed() < 100))) return;
  shownPercent_ = percent;
  sinceDraw_.start();
  QString text = caption_;
  if (maximum_ > 0) text += QStringLiteral(" %1% (%2/%3)").arg(percent).arg(value_).arg(maximum_);
  text = escapeControls(text);
  if (dumbTerminal()) {
    const qsizetype length = text.size();
    if (length < progressLength) text += QString(progressLength - length, QLatin1Char(' '));
    put(stderr, QLatin1Char('\r') + text);
    progressLength = length;
  } else {
    put(stderr, QStringLiteral("\r\x1b[K") + text);
  }
  progressLineShown = true;
}

}  // namespace pi::cli
