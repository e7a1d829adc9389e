/*
 * Turns a table of options and commands into a parser and its help texts. The parser walks the
 * arguments once, left to right: options land in one of two hashes, the command's own or the
 * global one, while positional words first select a command and then fill its arguments. Checks
 * for missing or surplus input wait until the walk is over. The help texts are printed from the
 * same table. A parsed result points into the command list held here, so the CommandLine must
 * outlive it.
 */
#include "cli/args.h"

#include "cli/texts.h"

#include <algorithm>

#include "program/doc.h"

namespace pi::cli {

namespace {

using program::twoColumns;

// The pointer leads into the caller's list and holds only while that list lives unchanged. Names
// match whole and by case: "--lay" does not stand for "--layout".
const OptionSpec* findIn(const QList<OptionSpec>& options, const QString& name) {
  for (const OptionSpec& o : options)
    if (o.name == name) return &o;
  return nullptr;
}

// Options without a letter are passed over, so an empty shortName can never match.
const OptionSpec* findShort(const QList<OptionSpec>& options, const QString& letter) {
  for (const OptionSpec& o : options)
    if (!o.shortName.isEmpty() && o.shortName == letter) return &o;
  return nullptr;
}

// Brackets mark what may be left out: "--layout LAYOUT" when required, "[--pdf FILE]" or
// "[--items]" when not.
QString optionSynopsis(const OptionSpec& o) {
  QString s = QStringLiteral("--") + o.name;
  if (!o.valueName.isEmpty()) s += QLatin1Char(' ') + o.valueName;
  return o.required ? s : QLatin1Char('[') + s + QLatin1Char(']');
}

// The four blanks take the place of "-q, ", so the long names line up whether or not an option has
// a letter. Rows in "more" come last.
QString optionRows(const QList<OptionSpec>& options, QList<std::pair<QString, QString>> more = {}) {
  QList<std::pair<QString, QString>> rows;
  for (const OptionSpec& o : options) {
    QString left = o.shortName.isEmpty() ? QStringLiteral("    --") : QStringLiteral("-%1, --").arg(o.shortName);
    left += o.name;
    if (!o.valueName.isEmpty()) left += QLatin1Char(' ') + o.valueName;
    rows.append({left, o.help});
  }
  return twoColumns(rows + more);
}

}  // namespace

// Only the help texts use this list; parse() recognises these options by itself, ahead of every
// lookup. A change here needs the matching change there.
const QList<OptionSpec>& standardOptions() {
  static const QList<OptionSpec> options{
      {QStringLiteral("help"), {}, L("mostra esta ajuda (ou a de um comando: COMMAND --help) e sai", "muestra esta ayuda (o la de un comando: COMMAND --help) y sale", "show this help (or a command's: COMMAND --help) and exit"), false,
       QStringLiteral("h")},
      {QStringLiteral("version"), {}, L("mostra a versão e sai", "muestra la versión y sale", "show the version and exit"), false, QStringLiteral("V")}};
  return options;
}

CommandLine::CommandLine(QString program, QString description, QList<OptionSpec> globals, QList<CommandSpec> commands,
                         QString epilogue)
    : program_(std::move(program)),
      description_(std::move(description)),
      globals_(std::move(globals)),
      commands_(std::move(commands)),
      epilogue_(std::move(epilogue)) {}

// The whole word list must be equal: {"batch"} does not match {"batch", "new"}, which lets parse()
// go on collecting words.
const CommandSpec* CommandLine::find(const QStringList& words) const {
  for (const CommandSpec& c : commands_)
    if (c.words == words) return &c;
  return nullptr;
}

bool CommandLine::isGroup(const QString& word) const {
  return std::any_of(commands_.begin(), commands_.end(),
                     [&](const CommandSpec& c) { return c.words.size() > 1 && c.words.first() == word; });
}

QStringList CommandLine::subcommands(const QString& group) const {
  QStringList names;
  for (const CommandSpec& c : commands_)
    if (c.words.size() > 1 && c.words.first() == group) names << c.words.at(1);
  return names;
}

const OptionSpec* CommandLine::findGlobal(const QString& name) const { return findIn(globals_, name); }

// Own options are known only once the command word has been read, so the order of arguments
// decides which hash a name goes to. A repeated option replaces its earlier value.
Invocation CommandLine::parse(const QStringList& arguments) const {
  Invocation inv;
  QStringList words;
  bool optionsEnded = false;
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString arg = arguments.at(i);
    if (!optionsEnded && arg == QLatin1String("--")) {
      optionsEnded = true;
      continue;
    }
    if (!optionsEnded && (arg == QLatin1String("-h") || arg == QLatin1String("--help"))) {
      inv.help = true;
      continue;
    }
    if (!optionsEnded && (arg == QLatin1String("-V") || arg == QLatin1String("--version"))) {
      inv.version = true;
      continue;
    }
    if (!optionsEnded && arg.startsWith(QLatin1String("--"))) {
      QString name = arg.mid(2);
      QString value;
      bool inlineValue = false;
      // The cut is at the first "=", so "--value=a=b" gives "a=b". "--value=" is an empty value
      // that was given, which inlineValue tells apart from a missing one.
      if (const qsizetype eq = name.indexOf(QLatin1Char('=')); eq >= 0) {
        value = name.mid(eq + 1);
        name = name.left(eq);
        inlineValue = true;
      }
      // In "--company 1 batch new --company 2" the first goes to globals, as no command is known
      // yet, and the second to the command's own options.
      const OptionSpec* option = inv.command ? findIn(inv.command->options, name) : nullptr;
      const bool own = option != nullptr;
      if (!option) option = findGlobal(name);
      if (!option) {
        if (inv.help || inv.version) continue;  // help and version win over a wrong option
        throw UsageError(L("opção desconhecida --%1", "opción desconocida --%1", "unknown option --%1").arg(name), words);
      }
      if (option->valueName.isEmpty()) {
        if (inlineValue) throw UsageError(L("a opção --%1 não leva valor", "la opción --%1 no lleva valor", "option --%1 takes no value").arg(name), words);
      } else if (!inlineValue) {
        if (i + 1 >= arguments.size()) {
          if (inv.help || inv.version) continue;
          throw UsageError(L("a opção --%1 precisa de um valor (%2)", "la opción --%1 necesita un valor (%2)", "option --%1 needs a value (%2)").arg(name, option->valueName), words);
        }
        // The next argument is taken whatever it looks like, so "--pdf -" works and "--value
        // --help" searches for "--help". Advancing i keeps it from being read again.
        value = arguments.at(++i);
      }
      (own ? inv.options : inv.globals).insert(name, value);
      continue;
    }
    // Short options as getopt takes them: "-f json", "-fjson", flags together ("-qv"). A lone
    // "-" is an argument (standard input or output).
    if (!optionsEnded && arg.size() > 1 && arg.startsWith(QLatin1Char('-'))) {
      for (qsizetype k = 1; k < arg.size(); ++k) {
        const QString letter = arg.mid(k, 1);
        const OptionSpec* option = inv.command ? findShort(inv.command->options, letter) : nullptr;
        const bool own = option != nullptr;
        if (!option) option = findShort(globals_, letter);
        if (!option) {
          if (inv.help || inv.version) break;
          throw UsageError(L("opção desconhecida -%1", "opción desconocida -%1", "unknown option -%1").arg(letter), words);
        }
        QString value;
        if (!option->valueName.isEmpty()) {
          // What follows the letter is its value: "-qfjson" sets q, then f with "json". Setting k
          // to the end below stops "json" from being read as four more flags.
          value = arg.mid(k + 1);
          if (value.isEmpty()) {
            if (i + 1 >= arguments.size()) {
              if (inv.help || inv.version) break;
              throw UsageError(L("a opção -%1 precisa de um valor (%2)", "la opción -%1 necesita un valor (%2)", "option -%1 needs a value (%2)").arg(letter, option->valueName), words);
            }
            value = arguments.at(++i);
          }
          k = arg.size();
        }
        (own ? inv.options : inv.globals).insert(option->name, value);
      }
      continue;
    }
    if (!inv.command) {
      // Command words come first among the positional words.
      words << arg;
      // For "batch new", "batch" matches no command but is a group, so it stays in words; "new"
      // then completes the match. A word that fits neither is taken out again, so that the error
      // and the help refer to the part that was recognised.
      if (const CommandSpec* c = find(words)) {
        inv.command = c;
      } else if (!(words.size() == 1 && isGroup(arg))) {
        words.removeLast();
        if (inv.help || inv.version) continue;
        if (words.isEmpty()) throw UsageError(L("comando desconhecido '%1'", "comando desconocido '%1'", "unknown command '%1'").arg(arg));
        throw UsageError(L("comando desconhecido '%1 %2' (um de: %3)", "comando desconocido '%1 %2' (uno de: %3)", "unknown command '%1 %2' (one of: %3)")
                             .arg(words.join(QLatin1Char(' ')), arg, subcommands(words.first()).join(QStringLiteral(", "))),
                         words);
      }
      continue;
    }
    inv.arguments << arg;
  }
  // Set before the early return, because help() needs the words to choose between program, group
  // and command.
  inv.words = words;
  if (inv.help || inv.version) return inv;
  // Reached with no words at all, or with a group name alone, such as "batch".
  if (!inv.command) {
    if (words.isEmpty()) throw UsageError(L("nenhum comando dado", "no se dio ningún comando", "no command given"));
    throw UsageError(L("'%1' precisa de um comando: %2", "'%1' necesita un comando: %2", "'%1' needs a command: %2")
                         .arg(words.first(), subcommands(words.first()).join(QStringLiteral(", "))),
                     words);
  }
  const CommandSpec& c = *inv.command;
  // With ID and PATH expected and only ID given, mid(1) leaves "PATH" to be named. A trailing
  // "NAME..." counts as one here, which makes at least one value necessary.
  if (inv.arguments.size() < c.arguments.size())
    throw UsageError(L("falta %1", "falta %1", "missing %1").arg(c.arguments.mid(inv.arguments.size()).join(QLatin1Char(' '))), words);
  // A last argument named "NAME..." takes one value or more.
  const bool variadic = !c.arguments.isEmpty() && c.arguments.last().endsWith(QLatin1String("..."));
  if (!variadic && inv.arguments.size() > c.arguments.size())
    throw UsageError(L("argumento inesperado '%1'", "argumento inesperado '%1'", "unexpected argument '%1'").arg(inv.arguments.at(c.arguments.size())), words);
  // Only the command's own options are checked, so a global option marked required would not be
  // enforced.
  for (const OptionSpec& o : c.options)
    if (o.required && !inv.options.contains(o.name))
      throw UsageError(L("a opção --%1 é obrigatória", "la opción --%1 es obligatoria", "option --%1 is required").arg(o.name), words);
  return inv;
}

QString CommandLine::usage(const CommandSpec& c) const {
  QStringList parts{program_, c.words.join(QLatin1Char(' '))};
  for (const QString& a : c.arguments) parts << a;
  for (const OptionSpec& o : c.options) parts << optionSynopsis(o);
  return parts.join(QLatin1Char(' '));
}

// An empty word list matches no command and gives the help of the whole program; a group's word
// keeps just the commands that start with it.
QString CommandLine::help(const QStringList& words) const {
  if (const CommandSpec* c = find(words)) {
    QString out = L("Uso: ", "Uso: ", "Usage: ") + usage(*c) + QStringLiteral("\n\n") + c->description + QLatin1Char('\n');
    if (!c->options.isEmpty()) out += L("\nOpções:\n", "\nOpciones:\n", "\nOptions:\n") + optionRows(c->options);
    out += L("\nOpções globais (veja '%1 --help'):\n", "\nOpciones globales (vea '%1 --help'):\n", "\nGlobal options (see '%1 --help'):\n").arg(program_) + optionRows(globals_);
    return out;
  }
  QList<std::pair<QString, QString>> rows;
  // Every command needs at least one word, since first() is called on it.
  for (const CommandSpec& c : commands_) {
    if (!words.isEmpty() && c.words.first() != words.first()) continue;
    QStringList left{c.words.join(QLatin1Char(' '))};
    for (const QString& a : c.arguments) left << a;
    rows.append({left.join(QLatin1Char(' ')), c.summary});
  }
  QStringList globalSynopsis;
  for (const OptionSpec& o : globals_) globalSynopsis << optionSynopsis(o);
  QString out = L("Uso: %1 %2 %3 ...\n\n", "Uso: %1 %2 %3 ...\n\n", "Usage: %1 %2 %3 ...\n\n")
                    .arg(program_, globalSynopsis.join(QLatin1Char(' ')),
                         words.isEmpty() ? QStringLiteral("COMMAND") : words.first() + QStringLiteral(" COMMAND"));
  if (words.isEmpty()) out += description_ + QStringLiteral("\n\n");
  out += L("Comandos:\n", "Comandos:\n", "Commands:\n") + twoColumns(rows);
  // The standard options, the description and the epilogue appear only in the whole program's
  // help.
  QList<std::pair<QString, QString>> standard;
  if (words.isEmpty())
    for (const OptionSpec& o : standardOptions()) standard.append({QStringLiteral("-%1, --%2").arg(o.shortName, o.name), o.help});
  out += L("\nOpções globais:\n", "\nOpciones globales:\n", "\nGlobal options:\n") + optionRows(globals_, standard);
  if (words.isEmpty()) out += QLatin1Char('\n') + epilogue_;
  out += L("\nExecute '%1 COMMAND --help' para ver as opções de um comando.\n", "\nEjecute '%1 COMMAND --help' para ver las opciones de un comando.\n", "\nRun '%1 COMMAND --help' for the options of a command.\n").arg(program_);
  return out;
}

}  // namespace pi::cli
