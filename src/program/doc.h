#pragma once

// A program's documentation as its help texts hold it, written out as a manual page and as
// a bash completion script, so both are built from the one source the help is.

#include <QList>
#include <QString>
#include <QStringList>

namespace pi::program {

// What a shell offers for an option's value or a command's arguments.
enum class Completion { None, Choices, Files, Folders };

struct DocOption {
  QString name;       // long name, without the dashes
  QString shortName;  // one letter, or empty
  QString valueName;  // empty for a flag
  QString help;
  Completion completion = Completion::None;
  QStringList choices;
  bool required = false;
};

struct DocCommand {
  QStringList words;      // {"batch", "new"}
  QStringList arguments;  // positional arguments
  QString summary;
  QString description;    // paragraphs split by a blank line; lines starting with a blank are kept as laid out
  QList<DocOption> options;
  Completion argumentCompletion = Completion::None;
  QStringList argumentChoices;
};

struct DocSection {
  QString title;  // as the help heads it ("Exit codes"); the manual page in capitals
  QString text;  // as DocCommand::description
};

// The headings of a manual page, in the page's language.
struct ManHeadings {
  QString name = QStringLiteral("NAME");
  QString synopsis = QStringLiteral("SYNOPSIS");
  QString description = QStringLiteral("DESCRIPTION");
  QString options = QStringLiteral("OPTIONS");
  QString commands = QStringLiteral("COMMANDS");
  QString manual = QStringLiteral("User Commands");
  // The --help of a program without commands.
  QString usage = QStringLiteral("Usage: ");
  QString optionsTitle = QStringLiteral("Options");
};

// The headings in `language` (1 Portuguese, 2 Spanish, 3 English), as both programs' pages use.
ManHeadings manHeadings(int language);

struct ProgramDoc {
  QString name;
  QString summary;        // the NAME line after the dash
  QStringList synopsis;   // one usage per line, each without the program's name
  QString description;
  QList<DocOption> options;
  QList<DocCommand> commands;
  QList<DocSection> sections;  // after the commands: exit status, environment, files, see also
  ManHeadings headings;
};

// Rows of two columns, as --help lists options and commands: the left one padded to the
// widest entry, the right one wrapped beside it within `width` characters.
QString twoColumns(const QList<std::pair<QString, QString>>& rows, qsizetype width = 100);

// The --help of a program without commands: usage, description, options, sections.
QString helpText(const ProgramDoc& doc);

// The page in man(7) format, section 1, UTF-8, dated `date` and titled with `source`
// ("prodimport 0.1.0").
QString manPage(const ProgramDoc& doc, const QString& date, const QString& source);

// A bash script that completes the program's commands, options and the values they take.
QString bashCompletion(const ProgramDoc& doc);

}  // namespace pi::program
