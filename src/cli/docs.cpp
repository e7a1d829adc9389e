/*
 * Builds one program::ProgramDoc from the command line's own tables, so the documentation follows
 * the options and commands the parser declares. programDoc() copies the global options, the
 * standard ones and the commands, in that order, and passes option and argument names through
 * completionOf() to choose what a shell offers. splitEpilogue() then sorts the help's closing
 * paragraphs into description or titled sections.
 */
#include "cli/docs.h"

#include "cli/args.h"
#include "cli/cli.h"
#include "cli/texts.h"

namespace pi::cli {

namespace {

using program::Completion;
using program::DocOption;

// What a shell offers for a value, by the name the help gives it.
void completionOf(const QString& valueName, Completion& completion, QStringList& choices) {
  // A name that matches no branch leaves both outputs as the caller set them. FILE is matched as a
  // prefix, so FILE2 completes files too; the other names must match exactly.
  if (valueName == QLatin1String("LAYOUT")) {
    completion = Completion::Choices;
    choices = {QStringLiteral("206"), QStringLiteral("CSV"), QStringLiteral("218"), QStringLiteral("251")};
  } else if (valueName == QLatin1String("FORMAT")) {
    completion = Completion::Choices;
    choices = {QStringLiteral("text"), QStringLiteral("csv"), QStringLiteral("json")};
  } else if (valueName.startsWith(QLatin1String("FILE")) || valueName == QLatin1String("PATH")) {
    completion = Completion::Files;
  } else if (valueName == QLatin1String("DIR") || valueName == QLatin1String("LOCATION")) {
    completion = Completion::Folders;
  }
}

DocOption docOption(const OptionSpec& o) {
  DocOption d{o.name, o.shortName, o.valueName, o.help, Completion::None, {}, o.required};
  completionOf(o.valueName, d.completion, d.choices);
  return d;
}

// The help's closing paragraphs: one that opens with a line ending in ":" is a section of
// its own ("Exit codes:"), the others belong to the description.
void splitEpilogue(const QString& epilogue, QString& description, QList<program::DocSection>& sections) {
  for (const QString& para : epilogue.split(QStringLiteral("\n\n"), Qt::SkipEmptyParts)) {
    const QString first = para.section(QLatin1Char('\n'), 0, 0);
    // An indented line ending in a colon is taken as running text and stays in the description.
    if (first.endsWith(QLatin1Char(':')) && !first.startsWith(QLatin1Char(' '))) {
      // "Exit codes:" gives the title "Exit codes", and the lines below it become the body.
      sections.append({first.chopped(1), para.section(QLatin1Char('\n'), 1)});
    } else {
      description += QStringLiteral("\n\n") + para;
    }
  }
}

}  // namespace

program::ProgramDoc programDoc() {
  const CommandLine& line = commandLine();
  program::ProgramDoc doc;
  doc.name = line.program();
  // The summary is cut from a copy, so the description keeps its line breaks.
  const QString description = line.description();
  // The first sentence of the description, up to its colon.
  doc.summary = QString(description).replace(QLatin1Char('\n'), QLatin1Char(' ')).section(QLatin1Char(':'), 0, 0);
  QStringList globals;
  for (const OptionSpec& o : line.globals()) {
    globals << (o.valueName.isEmpty() ? QStringLiteral("[--%1]").arg(o.name)
                                      : QStringLiteral("[--%1 %2]").arg(o.name, o.valueName));
    doc.options << docOption(o);
  }
  for (const OptionSpec& o : standardOptions()) doc.options << docOption(o);
  doc.synopsis << globals.join(QLatin1Char(' ')) + QStringLiteral(" COMMAND [ARGUMENT...]")
               << QStringLiteral("[COMMAND] --help") << QStringLiteral("--version");
  // Must be set before splitEpilogue(), which appends to it.
  doc.description = description;
  splitEpilogue(line.epilogue(), doc.description, doc.sections);
  for (const CommandSpec& c : line.commands()) {
    program::DocCommand d{c.words, c.arguments, c.summary, c.description, {}, Completion::None, {}};
    for (const OptionSpec& o : c.options) d.options << docOption(o);
    // One completion serves the whole command: a later argument with a known name replaces the
    // choice of an earlier one.
    for (const QString& a : c.arguments) completionOf(a, d.argumentCompletion, d.argumentChoices);
    doc.commands << d;
  }
  // Added after the epilogue's sections so that it closes the page.
  doc.sections << program::DocSection{L("Veja também", "Vea también", "See also"),
                                      QStringLiteral("  erp-host(1), sqlite3(1), psql(1)")};
  doc.headings = program::manHeadings(language());
  return doc;
}

}  // namespace pi::cli
