#pragma once

// The command line of prodimport: global options, commands of one or two words, each with
// its own options and positional arguments, and the help texts built from the same table.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <stdexcept>

namespace pi::cli {

struct OptionSpec {
  QString name;       // without the dashes
  QString valueName;  // empty for a flag
  QString help;
  bool required = false;
  QString shortName;  // one letter, or empty
};

// --help (-h) and --version (-V), which every command takes and which end the run.
const QList<OptionSpec>& standardOptions();

struct CommandSpec {
  QStringList words;      // {"batch", "new"}
  QStringList arguments;  // positional arguments, all required; a last "NAME..." takes one or more
  QString summary;        // one line in the command list
  QString description;    // the command's own help
  QList<OptionSpec> options;
};

// A command line that cannot be run; the message says why.
class UsageError : public std::runtime_error {
 public:
  UsageError(const QString& message, const QStringList& words = {})
      : std::runtime_error(message.toStdString()), words_(words) {}
  QString message() const { return QString::fromStdString(what()); }
  // The command (or group) the error belongs to, for the "--help" hint.
  QStringList words() const { return words_; }

 private:
  QStringList words_;
};

struct Invocation {
  const CommandSpec* command = nullptr;
  QStringList words;  // what was recognised: a command, a group or nothing
  bool help = false;
  bool version = false;  // --version or -V
  QHash<QString, QString> options;  // the command's own; flags map to ""
  QHash<QString, QString> globals;
  QStringList arguments;

  bool has(const QString& option) const { return options.contains(option); }
  QString value(const QString& option) const { return options.value(option); }
  bool hasGlobal(const QString& option) const { return globals.contains(option); }
  QString global(const QString& option) const { return globals.value(option); }
};

class CommandLine {
 public:
  CommandLine(QString program, QString description, QList<OptionSpec> globals, QList<CommandSpec> commands,
              QString epilogue);

  // Global options are taken anywhere; after the command, an option of the command wins
  // over a global one of the same name. "--name=value" and "--name value" both work;
  // "--" ends the options. Throws UsageError.
  Invocation parse(const QStringList& arguments) const;

  // Help of the whole program, of a group ("batch") or of one command.
  QString help(const QStringList& words = {}) const;
  QString usage(const CommandSpec& command) const;

  const QString& program() const { return program_; }
  const QString& description() const { return description_; }
  const QList<OptionSpec>& globals() const { return globals_; }
  const QList<CommandSpec>& commands() const { return commands_; }
  const QString& epilogue() const { return epilogue_; }

 private:
  const CommandSpec* find(const QStringList& words) const;
  bool isGroup(const QString& word) const;
  QStringList subcommands(const QString& group) const;
  const OptionSpec* findGlobal(const QString& name) const;

  QString program_;
  QString description_;
  QList<OptionSpec> globals_;
  QList<CommandSpec> commands_;
  QString epilogue_;
};

}  // namespace pi::cli
