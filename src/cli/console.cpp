#include "cli/console.h"

#include <unistd.h>

#include <cstdio>

#include "cli/output.h"

namespace pi::cli {

namespace {
bool progressLineShown = false;

void put(std::FILE* stream, const QString& text) {
  const QByteArray bytes = text.toUtf8();
  std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
  std::fflush(stream);
}

void clearProgressLine() {
  if (!progressLineShown) return;
  put(stderr, QStringLiteral("\r\x1b[K"));
  progressLineShown = false;
}
}  // namespace

void writeOut(const QString& text) { Out::standard().write(text); }

void writeErr(const QString& text) {
  // What stdout holds goes first, so that a terminal shows both in the order they came.
  Out::standard().flush();
  clearProgressLine();
  put(stderr, text);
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
  if (kind != Kind::Confirmation || buttons == Buttons::YesNoDefaultNo) {
    QString line = terminalText(text);
    if (!line.endsWith(QLatin1Char('\n'))) line += QLatin1Char('\n');
    writeErr(line);
  }
  if (buttons == Buttons::YesNoDefaultNo) return Answer::No;
  return buttons == Buttons::Ok ? Answer::Ok : Answer::Yes;
}

std::unique_ptr<TerminalProgress> TerminalProgress::forStderr() {
  if (!stderrIsTerminal()) return nullptr;
  return std::unique_ptr<TerminalProgress>(new TerminalProgress());
}

TerminalProgress::~TerminalProgress() { clearProgressLine(); }

void TerminalProgress::setCaption(const QString& caption) {
  caption_ = caption;
  draw(true);
}

void TerminalProgress::setMaximum(int maximum) {
  maximum_ = maximum;
  draw(true);
}

void TerminalProgress::setValue(int value) {
  value_ = value;
  draw(false);
}

void TerminalProgress::draw(bool force) {
  const int percent = maximum_ > 0 ? static_cast<int>(100LL * value_ / maximum_) : 0;
  // A reading moves by one line at a time: redraw only when the figure a person reads
  // changes, and not more than ten times a second.
  if (!force && (percent == shownPercent_ || (sinceDraw_.isValid() && sinceDraw_.elapsed() < 100))) return;
  shownPercent_ = percent;
  sinceDraw_.start();
  QString line = QStringLiteral("\r\x1b[K") + caption_;
  if (maximum_ > 0) line += QStringLiteral(" %1% (%2/%3)").arg(percent).arg(value_).arg(maximum_);
  put(stderr, line);
  progressLineShown = true;
}

}  // namespace pi::cli
