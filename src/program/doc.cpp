/*
 * Renders one ProgramDoc as plain help text, as a roff manual page and as a bash completion
 * script; no state is kept between calls. For the page, body text goes through paragraphs,
 * textLine and roff, so it is escaped once at the lowest level, and font markup is added around
 * text already escaped. For the script, the option and command lists are gathered first and then
 * written out in the order the shell will test them. Lists reach the shell inside single quotes
 * through shellQuoted.
 */
#include "program/doc.h"

#include "program/language.h"

#include <algorithm>

namespace pi::program {

// A number other than 2 or 3 gives the Portuguese headings, because inLanguage falls back to them.
ManHeadings manHeadings(int language) {
  const auto L = [language](const char* pt, const char* es, const char* en) { return inLanguage(language, pt, es, en); };
  ManHeadings h;
  h.name = L("NOME", "NOMBRE", "NAME");
  h.synopsis = L("SINOPSE", "SINOPSIS", "SYNOPSIS");
  h.description = L("DESCRIÇÃO", "DESCRIPCIÓN", "DESCRIPTION");
  h.options = L("OPÇÕES", "OPCIONES", "OPTIONS");
  h.commands = L("COMANDOS", "COMANDOS", "COMMANDS");
  h.manual = L("Comandos do usuário", "Comandos de usuario", "User Commands");
  // The trailing blank belongs to the text: helpText puts the program name right behind it and
  // indents further usages by its full length, 7 for "Usage: ".
  h.usage = L("Uso: ", "Uso: ", "Usage: ");
  h.optionsTitle = L("Opções", "Opciones", "Options");
  return h;
}

namespace {

// ---------------------------------------------------------------- man(7)

// Text for a roff line: backslashes escaped, the dashes of options as minus signs (so they
// can be searched and copied), hyphens inside words kept.
QString roff(const QString& text) {
  // "--dry-run" becomes "\-\-dry-run": the first two dashes follow no letter or digit and precede
  // a dash or a letter, while the third follows the "y" and stays a hyphen. A dash before a digit
  // or a blank is also left as it is.
  QString out;
  out.reserve(text.size() + 8);
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    if (c == QLatin1Char('\\')) {
      // A doubled backslash would be read again as an escape; \e prints one.
      out += QStringLiteral("\\e");
    } else if (c == QLatin1Char('-') && (i == 0 || !text.at(i - 1).isLetterOrNumber()) && i + 1 < text.size() &&
               (text.at(i + 1) == QLatin1Char('-') || text.at(i + 1).isLetter())) {
      out += QStringLiteral("\\-");
    } else {
      out += c;
    }
  }
  return out;
}

// A line of text that roff must not take for a request.
QString textLine(const QString& text) {
  // A leading dot or apostrophe marks a roff request; the zero-width \& in front makes it ordinary
  // text.
  const QString line = roff(text);
  if (line.startsWith(QLatin1Char('.')) || line.startsWith(QLatin1Char('\''))) return QStringLiteral("\\&") + line;
  return line;
}

// Paragraphs split by a blank line; a paragraph with an indented line keeps its layout
// (tables of codes, examples), any other is filled.
QStringList paragraphs(const QString& text) {
  QStringList out;
  bool first = true;
  for (const QString& para : text.split(QStringLiteral("\n\n"), Qt::SkipEmptyParts)) {
    QStringList lines = para.split(QLatin1Char('\n'));
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty()) lines.removeLast();
    // Skipped before the separator is written, so a blank paragraph leaves no extra gap.
    if (lines.isEmpty()) continue;
    // The space goes between paragraphs only; the first one follows its heading or tag directly.
    // Unlike .PP, .sp keeps the indent of an option's help.
    if (!first) out << QStringLiteral(".sp");
    first = false;
    // One indented line is enough to keep the line breaks of the whole paragraph.
    const bool laidOut =
        std::any_of(lines.begin(), lines.end(), [](const QString& l) { return l.startsWith(QLatin1Char(' ')); });
    if (laidOut) {
      out << QStringLiteral(".nf");
      for (const QString& l : lines) out << textLine(l);
      out << QStringLiteral(".fi");
    } else {
      // simplified() also drops the empty first line that three newlines in a row leave behind
      // after the split.
      out << textLine(lines.join(QLatin1Char(' ')).simplified());
    }
  }
  return out;
}

// Capitals, digits, "_" and "." with at least one capital: "FILE" and "N" pass, "1.0" and
// "--format" do not.
bool isPlaceholder(QStringView s) {
  return !s.isEmpty() && std::all_of(s.begin(), s.end(), [](QChar c) {
           return c.isUpper() || c.isDigit() || c == QLatin1Char('_') || c == QLatin1Char('.');
         }) && std::any_of(s.begin(), s.end(), [](QChar c) { return c.isUpper(); });
}

// A usage line: options and literal words bold, placeholders italic, brackets plain.
QString usageLine(const QString& usage) {
  // Words are collected up to a separator and styled by flush. "[--format FMT] FILE..." comes out
  // as "[\fB\-\-format\fR \fIFMT\fR] \fIFILE\fR...".
  QString out;
  QString word;
  const auto flush = [&] {
    if (word.isEmpty()) return;
    // The repetition dots are cut off first so that they stay in the plain font; a word made of
    // the dots alone is written unstyled.
    const QString bare = word.endsWith(QLatin1String("...")) ? word.chopped(3) : word;
    const QString rest = word.mid(bare.size());
    if (bare.isEmpty())
      out += rest;
    else if (isPlaceholder(bare) || bare.startsWith(QLatin1String("FILE")))
      out += QStringLiteral("\\fI") + roff(bare) + QStringLiteral("\\fR") + rest;
    else
      out += QStringLiteral("\\fB") + roff(bare) + QStringLiteral("\\fR") + rest;
    word.clear();
  };
  for (const QChar c : usage) {
    if (c == QLatin1Char(' ') || c == QLatin1Char('[') || c == QLatin1Char(']') || c == QLatin1Char('|')) {
      flush();
      out += c;
    } else {
      word += c;
    }
  }
  // The last word has no separator behind it to flush it.
  flush();
  return out;
}

// The leading dashes are written escaped here because the names come without them, so roff() would
// never see them.
QString optionTag(const DocOption& o) {
  QString tag;
  if (!o.shortName.isEmpty()) tag += QStringLiteral("\\fB\\-%1\\fR, ").arg(o.shortName);
  tag += QStringLiteral("\\fB\\-\\-%1\\fR").arg(roff(o.name));
  if (!o.valueName.isEmpty()) tag += QStringLiteral(" \\fI%1\\fR").arg(roff(o.valueName));
  return tag;
}

// .TP takes the very next line as its tag, so the tag must stay on one line directly behind it;
// the help that follows is indented.
QStringList optionList(const QList<DocOption>& options) {
  QStringList out;
  for (const DocOption& o : options) out << QStringLiteral(".TP") << optionTag(o) << paragraphs(o.help);
  return out;
}

// Macro arguments are split at blanks unless quoted, and a quote inside is doubled: a "b" becomes
// "a ""b""".
QString quoted(const QString& s) {
  QString q = s;
  q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  return QLatin1Char('"') + q + QLatin1Char('"');
}

// Gives plain text such as "batch new FILE [--format FMT]", brackets marking an option that is not
// required; usageLine adds the fonts afterwards.
QString commandUsage(const DocCommand& c) {
  QStringList parts{c.words.join(QLatin1Char(' '))};
  parts << c.arguments;
  for (const DocOption& o : c.options) {
    const QString option = QStringLiteral("--") + o.name + (o.valueName.isEmpty() ? QString() : QLatin1Char(' ') + o.valueName);
    parts << (o.required ? option : QLatin1Char('[') + option + QLatin1Char(']'));
  }
  return parts.join(QLatin1Char(' '));
}

// ---------------------------------------------------------------- bash

QString words(const QStringList& list) { return list.join(QLatin1Char(' ')); }

// Nothing is expanded between single quotes, so an inner quote has to close the string, appear
// escaped and reopen it: it's becomes 'it'\''s'.
QString shellQuoted(const QString& s) {
  QString q = s;
  q.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
  return QLatin1Char('\'') + q + QLatin1Char('\'');
}

// Returns a shell statement, not a result: "$cur" is expanded when the script runs.
QString completeWith(Completion completion, const QStringList& choices) {
  switch (completion) {
    case Completion::Choices:
      // compgen -W splits its list at blanks, so each choice has to be a single word.
      return QStringLiteral("COMPREPLY=($(compgen -W %1 -- \"$cur\"))").arg(shellQuoted(words(choices)));
    case Completion::Files:
      // The filenames option lets the shell treat matches as paths, with a slash after folders;
      // its error output is dropped so that a failing compopt prints nothing at the prompt.
      return QStringLiteral("compopt -o filenames 2>/dev/null; COMPREPLY=($(compgen -f -- \"$cur\"))");
    case Completion::Folders:
      return QStringLiteral("compopt -o filenames 2>/dev/null; COMPREPLY=($(compgen -d -- \"$cur\"))");
    case Completion::None:
      break;
  }
  return QStringLiteral("COMPREPLY=()");
}

// "my-tool" gives "_my_tool".
QString functionName(const QString& program) {
  QString name = QStringLiteral("_") + program;
  name.replace(QLatin1Char('-'), QLatin1Char('_'));
  return name;
}

// Words of `text` in lines of at most `width` characters (a longer word stands alone).
QStringList wrap(const QString& text, qsizetype width) {
  QStringList lines;
  QString line;
  for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    // The 1 is the blank before the word. At width 10, "alpha beta" (5 + 1 + 4) still fits and
    // "gamma" starts a new line.
    if (!line.isEmpty() && line.size() + 1 + word.size() > width) {
      lines << line;
      line.clear();
    }
    line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
  }
  if (!line.isEmpty()) lines << line;
  return lines;
}

// The unstyled counterpart of optionTag, as in "-f, --format FMT".
QString optionLeft(const DocOption& o) {
  QString left = o.shortName.isEmpty() ? QString() : QStringLiteral("-%1, ").arg(o.shortName);
  left += QStringLiteral("--") + o.name;
  if (!o.valueName.isEmpty()) left += QLatin1Char(' ') + o.valueName;
  return left;
}

}  // namespace

QString twoColumns(const QList<std::pair<QString, QString>>& rows, qsizetype lineWidth) {
  qsizetype width = 0;
  for (const auto& r : rows) width = std::max(width, r.first.size());
  // Two blanks before the left column and two after it: with a widest entry of 18 the right column
  // starts after 22 characters and, at 100 per line, wraps at 78.
  const qsizetype indent = width + 4;
  QString out;
  for (const auto& r : rows) {
    // The right column keeps at least 30 characters, so a very wide left column makes lines longer
    // than lineWidth.
    const QStringList lines = wrap(r.second, std::max<qsizetype>(30, lineWidth - indent));
    // value(0) is empty when there is no text, so the row still appears with its left side.
    out += QStringLiteral("  ") + r.first.leftJustified(width + 2) + lines.value(0) + QLatin1Char('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) out += QString(indent, QLatin1Char(' ')) + lines.at(i) + QLatin1Char('\n');
  }
  return out;
}

// Only the first usage carries the heading; the others are indented to line up under it. Commands
// are not written here.
QString helpText(const ProgramDoc& doc) {
  QString out;
  for (const QString& s : doc.synopsis)
    out += (out.isEmpty() ? doc.headings.usage : QString(doc.headings.usage.size(), QLatin1Char(' '))) + doc.name +
           QLatin1Char(' ') + s + QLatin1Char('\n');
  out += QLatin1Char('\n') + doc.description + QStringLiteral("\n\n") + doc.headings.optionsTitle + QStringLiteral(":\n");
  QList<std::pair<QString, QString>> rows;
  for (const DocOption& o : doc.options) rows.append({optionLeft(o), o.help});
  out += twoColumns(rows);
  for (const DocSection& s : doc.sections) out += QLatin1Char('\n') + s.title + QStringLiteral(":\n") + s.text + QLatin1Char('\n');
  return out;
}

QString manPage(const ProgramDoc& doc, const QString& date, const QString& source) {
  QStringList out;
  out << QStringLiteral(".\\\" -*- coding: UTF-8 -*-")
      << QStringLiteral(".\\\" Built from the help texts of %1; change those, not this page.").arg(doc.name)
      << QStringLiteral(".TH %1 1 %2 %3 %4")
             .arg(doc.name.toUpper(), quoted(date), quoted(source), quoted(doc.headings.manual))
      << QStringLiteral(".SH ") + quoted(doc.headings.name) << roff(doc.name) + QStringLiteral(" \\- ") + roff(doc.summary)
      << QStringLiteral(".SH ") + quoted(doc.headings.synopsis) << QStringLiteral(".nf");
  // The .nf opened just before keeps one usage per line until the .fi below.
  for (const QString& s : doc.synopsis)
    out << QStringLiteral("\\fB%1\\fR ").arg(roff(doc.name)) + usageLine(s);
  out << QStringLiteral(".fi") << QStringLiteral(".SH ") + quoted(doc.headings.description) << paragraphs(doc.description);
  if (!doc.options.isEmpty()) out << QStringLiteral(".SH ") + quoted(doc.headings.options) << optionList(doc.options);
  if (!doc.commands.isEmpty()) {
    out << QStringLiteral(".SH ") + quoted(doc.headings.commands);
    for (const DocCommand& c : doc.commands) {
      out << QStringLiteral(".SS ") + quoted(c.words.join(QLatin1Char(' '))) << QStringLiteral(".nf")
          << QStringLiteral("\\fB%1\\fR ").arg(roff(doc.name)) + usageLine(commandUsage(c)) << QStringLiteral(".fi")
          << QStringLiteral(".PP") << paragraphs(c.description);
      // Ends the description's paragraph so that the tags start from the normal margin.
      if (!c.options.isEmpty()) out << QStringLiteral(".PP") << optionList(c.options);
    }
  }
  for (const DocSection& s : doc.sections) out << QStringLiteral(".SH ") + quoted(s.title.toUpper()) << paragraphs(s.text);
  return out.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// The script walks the words before the cursor to find the command, then tries in turn the value
// of the preceding option, option names when the word starts with a dash, and finally command
// words or arguments.
QString bashCompletion(const ProgramDoc& doc) {
  const QString fn = functionName(doc.name);
  // Every option that takes a value, so that the value is not taken for a command word.
  QStringList valued, globals, firstWords, groups;
  // The program's own options come first, so they win over a command's option of the same name
  // where duplicates are dropped.
  QList<DocOption> all = doc.options;
  for (const DocCommand& c : doc.commands) all += c.options;
  for (const DocOption& o : all) {
    if (o.valueName.isEmpty()) continue;
    for (const QString& form : {QStringLiteral("--") + o.name, o.shortName.isEmpty() ? QString() : QStringLiteral("-") + o.shortName})
      if (!form.isEmpty() && !valued.contains(form)) valued << form;
  }
  for (const DocOption& o : doc.options) {
    globals << QStringLiteral("--") + o.name;
    if (!o.shortName.isEmpty()) globals << QStringLiteral("-") + o.shortName;
  }
  for (const DocCommand& c : doc.commands) {
    // Each command must have at least one word, as first() needs a non-empty list.
    if (!firstWords.contains(c.words.first())) firstWords << c.words.first();
    // A group is the first word of a longer command; the script joins the next word to it, so
    // "batch" and "new" become the command "batch new".
    if (c.words.size() > 1 && !groups.contains(c.words.first())) groups << c.words.first();
  }

  QStringList s;
  // Both lists are padded with blanks so that a pattern with blanks around it matches whole words
  // only. For "--format js batch new", the option is found in valued and "js" is skipped with it,
  // "batch" becomes cmd and, being a group, takes "new". In the form with "=", the option, the
  // sign and the value are passed over together.
  s << QStringLiteral("# bash completion for %1 (built from its help texts).").arg(doc.name)
    << fn + QStringLiteral("() {")
    << QStringLiteral("  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]} i=1 w cmd=")
    // "--format=js": bash splits at "=" by itself.
    << QStringLiteral("  if [[ $cur == = ]]; then cur=; prev=${COMP_WORDS[COMP_CWORD-1]}; fi")
    << QStringLiteral("  if [[ $prev == = ]]; then prev=${COMP_WORDS[COMP_CWORD-2]}; fi")
    << QStringLiteral("  local valued=%1").arg(shellQuoted(QLatin1Char(' ') + words(valued) + QLatin1Char(' ')))
    << QStringLiteral("  local groups=%1").arg(shellQuoted(QLatin1Char(' ') + words(groups) + QLatin1Char(' ')))
    << QStringLiteral("  while (( i < COMP_CWORD )); do")
    << QStringLiteral("    w=${COMP_WORDS[i]}")
    << QStringLiteral("    if [[ ${COMP_WORDS[i+1]} == = ]]; then (( i += 2 ))")
    << QStringLiteral("    elif [[ $w == -* ]]; then [[ $valued == *\" $w \"* ]] && (( i++ ))")
    << QStringLiteral("    elif [[ -z $cmd ]]; then cmd=$w")
    << QStringLiteral("    elif [[ $cmd != *\" \"* && $groups == *\" $cmd \"* ]]; then cmd=\"$cmd $w\"")
    << QStringLiteral("    else break; fi")
    << QStringLiteral("    (( i++ ))")
    << QStringLiteral("  done")
    << QStringLiteral("  case $prev in");
  QStringList seen;
  for (const DocOption& o : all) {
    // One branch per long name: when several commands share an option, the first one listed
    // decides what is offered.
    if (o.valueName.isEmpty() || seen.contains(o.name)) continue;
    seen << o.name;
    QString pattern = QStringLiteral("--") + o.name;
    if (!o.shortName.isEmpty()) pattern += QStringLiteral("|-") + o.shortName;
    // The return keeps a value from also being completed as a command word; an option with
    // Completion::None offers nothing.
    s << QStringLiteral("    %1) %2; return ;;").arg(pattern, completeWith(o.completion, o.choices));
  }
  s << QStringLiteral("  esac") << QStringLiteral("  local opts=%1").arg(shellQuoted(words(globals)))
    << QStringLiteral("  case $cmd in");
  // Adds a command's own long options to the global ones, leaving out names already there.
  for (const DocCommand& c : doc.commands) {
    QStringList own;
    for (const DocOption& o : c.options)
      if (!globals.contains(QStringLiteral("--") + o.name)) own << QStringLiteral("--") + o.name;
    if (!own.isEmpty())
      s << QStringLiteral("    %1) opts=\"$opts %2\" ;;").arg(shellQuoted(c.words.join(QLatin1Char(' '))), words(own));
  }
  s << QStringLiteral("  esac")
    << QStringLiteral("  if [[ $cur == -* ]]; then COMPREPLY=($(compgen -W \"$opts\" -- \"$cur\")); return; fi")
    << QStringLiteral("  case $cmd in")
    << QStringLiteral("    '') COMPREPLY=($(compgen -W %1 -- \"$cur\")) ;;").arg(shellQuoted(words(firstWords)));
  // Until a second word is complete, cmd holds only the group, so this branch offers the second
  // words. Being written before the argument branches, it wins over one for the same word.
  for (const QString& g : groups) {
    QStringList subs;
    for (const DocCommand& c : doc.commands)
      if (c.words.size() > 1 && c.words.first() == g) subs << c.words.at(1);
    s << QStringLiteral("    %1) COMPREPLY=($(compgen -W %2 -- \"$cur\")) ;;").arg(shellQuoted(g), shellQuoted(words(subs)));
  }
  for (const DocCommand& c : doc.commands)
    if (c.argumentCompletion != Completion::None)
      s << QStringLiteral("    %1) %2 ;;").arg(shellQuoted(c.words.join(QLatin1Char(' '))),
                                              completeWith(c.argumentCompletion, c.argumentChoices));
  s << QStringLiteral("  esac") << QStringLiteral("}")
    << QStringLiteral("complete -F %1 %2").arg(fn, doc.name);
  return s.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

}  // namespace pi::program
