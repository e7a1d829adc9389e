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
}  // namespace

void writeOut(const QString& text) { Out::standard().write(text); }

void writeErr(const QString& text) {
  if (jsonMode) {
    QString t = plainLines(text);
    while (t.endsWith(QLatin1Char('\n'))) t.chop(1);
    if (!t.isEmpty()) kept << t;
    return;
  }
  // What stdout holds goes first, so that a terminal shows both in the order they came.
  Out::standard().flush();
  clearProgressLine();
  put(stderr, text);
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
  out += ", \"codigo_saida\": ";
  out += QByteArray::number(exitCode);
  out += "}\n";
  kept.clear();
  writeErr(QString::fromUtf8(out));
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
