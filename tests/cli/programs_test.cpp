// The two programs as things installed on a machine: their version, the manual pages and
// bash completions the build writes from their help texts.
#include "support/paths.h"
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <tuple>

#include "cli/cli_support.h"

namespace pi::test {

namespace {

// PI_BINARY_DIR and PI_SOURCE_DIR must be string literal macros, since the paths are joined to
// them by the compiler. The tests therefore read the program, pages and completions in the build
// tree, not copies installed on the machine.
const QString kHost = QStringLiteral(PI_BINARY_DIR "/erp-host");
const QString kDoc = QStringLiteral(PI_BINARY_DIR "/doc");

struct Shell {
  int code = -1;
  QString out, err;
};

// Runs a helper tool such as git, groff or bash with the test's own inherited environment, unlike
// Programs::run, which passes a prepared one. The arguments go to the program as a list, so no
// shell splits or expands them.
Shell shell(const QString& program, const QStringList& args, const QString& input = {}) {
  QProcess p;
  p.start(program, args);
  p.write(input.toUtf8());
  // Closing the channel gives the child end of file once the input is written; a tool that reads
  // its standard input would otherwise wait for more until the time limit.
  p.closeWriteChannel();
  p.waitForFinished(60000);
  return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

// The commit of the source tree, whatever directory the tests run in. An empty string, from a git
// that fails or prints nothing, means the commit is unknown, and the version test then leaves out
// that one check.
QString gitCommit() {
  const Shell git = shell(QStringLiteral("git"), {QStringLiteral("-C"), QStringLiteral(PI_SOURCE_DIR),
                                                  QStringLiteral("rev-parse"), QStringLiteral("--short=12"),
                                                  QStringLiteral("HEAD")});
  return git.code == 0 ? git.out.trimmed() : QString();
}

// Each test gets its own temporary directory, removed with the fixture, so settings or files left
// by one test can't reach another.
class Programs : public ::testing::Test {
 protected:
  Result run(const QString& program, const QStringList& args) {
    return runProgram(program, args, cleanEnvironment(dir_.filePath(QStringLiteral("settings.ini"))));
  }
  QTemporaryDir dir_;
};

TEST_F(Programs, VersionIsTheBuildsWithItsCommit) {
  const QString commit = gitCommit();
  for (const QString& program : {kBinary, kHost}) {
    const QString name = QFileInfo(program).fileName();
    // Only the start of the line is compared with this, because the commit follows the version on
    // the same line.
    const QString expected = name + QStringLiteral(" " PI_VERSION);
    for (const char* option : {"--version", "-V"}) {
      const Result r = run(program, {QLatin1String(option)});
      SCOPED_TRACE(program.toStdString() + " " + option);
      ASSERT_EQ(r.code, 0) << describe(r);
      EXPECT_TRUE(r.err.isEmpty()) << describe(r);
      EXPECT_TRUE(r.out.startsWith(expected)) << describe(r);
      if (!commit.isEmpty()) {
        // The closing parenthesis is left out of the expected text, so the build may print
        // something more after the commit.
        EXPECT_TRUE(r.out.contains(QStringLiteral("(git ") + commit)) << describe(r);
      }
      EXPECT_EQ(r.out.count(QLatin1Char('\n')), 1) << describe(r);
    }
  }
  // The version wins over the rest of the line, as --help does.
  const Result withCommand = run(kBinary, {QStringLiteral("batch"), QStringLiteral("list"), QStringLiteral("-V")});
  EXPECT_EQ(withCommand.code, 0) << describe(withCommand);
  EXPECT_TRUE(withCommand.out.startsWith(QStringLiteral("prodimport " PI_VERSION))) << describe(withCommand);
}

// Each manual page is what --help says, laid out by man: every command with its whole
// description, every option, the exit codes; groff finds nothing to warn about.
TEST_F(Programs, ManualPagesAreTheHelpTexts) {
  for (const QString& program : {kBinary, kHost}) {
    const QString name = QFileInfo(program).fileName();
    // The tests read the programs' English texts: their English pages (the default ones are Portuguese).
    const QString page = kDoc + QStringLiteral("/man/en/man1/") + name + QStringLiteral(".1");
    SCOPED_TRACE(page.toStdString());
    ASSERT_TRUE(QFile::exists(page));
    ASSERT_TRUE(QFile::exists(page + QStringLiteral(".gz")));
    // With -z groff formats the page without printing it, and -ww turns on every warning. Warnings
    // go to the error stream and need not change the exit code, so both are checked below.
    const Shell lint = shell(QStringLiteral("groff"), {QStringLiteral("-k"), QStringLiteral("-man"), QStringLiteral("-Tutf8"), QStringLiteral("-ww"),
                                                        QStringLiteral("-z"), page});
    EXPECT_EQ(lint.code, 0);
    EXPECT_TRUE(lint.err.isEmpty()) << lint.err.toStdString();
    // As a reader sees it, without the typesetting (hyphenation and adjustment off).
    const Shell shown = shell(QStringLiteral("sh"), {QStringLiteral("-c"),
                                                     QStringLiteral("groff -k -man -Tutf8 -rHY=0 -rLL=20000n -P-cbou \"$1\""),
                                                     QStringLiteral("sh"), page});
    ASSERT_EQ(shown.code, 0) << shown.err.toStdString();
    // Collapsing all white space makes the page comparable with the help texts, whose lines break
    // and indent elsewhere. The very long line and the disabled hyphenation in the groff call keep
    // words from being split, which this step could not undo.
    const QString text = shown.out.simplified();
    EXPECT_TRUE(text.contains(name + QStringLiteral(" " PI_VERSION))) << "the version in the page's footer";

    const Result help = run(program, {QStringLiteral("--help")});
    ASSERT_EQ(help.code, 0);
    // Every option of the help, and every line of the closing sections, is in the page.
    static const QRegularExpression option(QStringLiteral("--[a-z][a-z-]*"));
    // The options come from the help itself, so a new one is checked without touching this test.
    // The match stops at the first character that is neither a lowercase letter nor a hyphen:
    // "--language=2" would give "--language".
    for (auto m = option.globalMatch(help.out); m.hasNext();) {
      const QString o = m.next().captured();
      EXPECT_TRUE(text.contains(o)) << o.toStdString();
    }
    for (const char* line : {"PRODIMPORT_SETTINGS", "PGPASSWORD"}) EXPECT_TRUE(text.contains(QLatin1String(line))) << line;
    EXPECT_TRUE(text.contains(QStringLiteral("EXIT CODES"))) << text.toStdString();
  }
  // prodimport: every command's own help, word for word.
  const QString page = kDoc + QStringLiteral("/man/en/man1/prodimport.1");
  const Shell shown = shell(QStringLiteral("sh"), {QStringLiteral("-c"),
                                                   QStringLiteral("groff -k -man -Tutf8 -rHY=0 -rLL=20000n -P-cbou \"$1\""),
                                                   QStringLiteral("sh"), page});
  const QString text = shown.out.simplified();
  const Result top = run(kBinary, {QStringLiteral("--help")});
  // A command row is two spaces, one or two lowercase words and a space. The second word is taken
  // only after a single space, so the help must keep at least two spaces between a one-word
  // command and its description.
  static const QRegularExpression commandRow(QStringLiteral("^  ([a-z]+(?: [a-z]+)?) "), QRegularExpression::MultilineOption);
  int commands = 0;
  // The rows are read from after "Commands:" up to the first blank line, so indented lines in
  // other sections are not taken for commands.
  for (auto m = commandRow.globalMatch(top.out.section(QStringLiteral("Commands:"), 1).section(QStringLiteral("\n\n"), 0, 0));
       m.hasNext(); ++commands) {
    // A two-word command becomes two arguments: "batch new" is run as batch, new, --help.
    const QStringList words = m.next().captured(1).split(QLatin1Char(' '));
    const Result help = run(kBinary, words + QStringList{QStringLiteral("--help")});
    // The description: between the usage line and the options.
    const QString description = help.out.section(QStringLiteral("\n\n"), 1, 1).simplified();
    SCOPED_TRACE(words.join(QLatin1Char(' ')).toStdString());
    // Every text contains the empty string, so without this check a help with no second paragraph
    // would pass the comparison below.
    EXPECT_FALSE(description.isEmpty());
    EXPECT_TRUE(text.contains(description)) << description.toStdString();
  }
  // Guards the loop itself: if the pattern or the heading stopped matching, no row would be
  // compared and nothing else would fail. Adding or removing a command means changing this number.
  EXPECT_EQ(commands, 13);
  // The Portuguese (default) and Spanish pages of both programs, as clean for groff.
  for (const auto& [folder, heading, name] :
       {std::tuple{"/man/man1/", "SINOPSE", "prodimport"}, std::tuple{"/man/es/man1/", "SINOPSIS", "prodimport"},
        std::tuple{"/man/man1/", "SINOPSE", "erp-host"}, std::tuple{"/man/es/man1/", "SINOPSIS", "erp-host"}}) {
    const QString translated = kDoc + QLatin1String(folder) + QLatin1String(name) + QStringLiteral(".1");
    SCOPED_TRACE(translated.toStdString());
    ASSERT_TRUE(QFile::exists(translated + QStringLiteral(".gz")));
    const Shell lint = shell(QStringLiteral("groff"), {QStringLiteral("-k"), QStringLiteral("-man"), QStringLiteral("-Tutf8"),
                                                        QStringLiteral("-ww"), QStringLiteral("-z"), translated});
    EXPECT_EQ(lint.code, 0);
    EXPECT_TRUE(lint.err.isEmpty()) << lint.err.toStdString();
    // The heading is looked for in the page's source, not in groff's output; it shows that the
    // folder holds the page in its own language.
    QFile f(translated);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(f.readAll()).contains(QLatin1String(heading)));
  }
}

// erp-host's help speaks --language's language, else the environment's, as prodimport's does.
TEST_F(Programs, HostHelpSpeaksTheActiveLanguage) {
  // The first case gives no language, so the prepared environment decides, and English is
  // expected. In the third, --language comes after --help: the whole line has to be read before
  // the help is printed.
  const struct {
    QStringList args;
    const char* says;
  } cases[] = {
      {{"--help"}, "Usage: erp-host"},
      {{"--language", "1", "--help"}, "Uso: erp-host"},
      {{"--help", "--language=2"}, "Opciones:"},
      {{"--language", "3", "--help"}, "Options:"},
  };
  for (const auto& c : cases) {
    const Result r = run(kHost, c.args);
    SCOPED_TRACE(c.args.join(' ').toStdString());
    EXPECT_EQ(r.code, 0) << describe(r);
    EXPECT_TRUE(r.out.contains(QString::fromUtf8(c.says))) << describe(r);
  }
}

// What bash offers after each line typed so far (the last word is the one completed).
TEST_F(Programs, BashCompletesCommandsOptionsAndValues) {
  const QString script = kDoc + QStringLiteral("/completions/prodimport");
  ASSERT_TRUE(QFile::exists(script));
  // A directory and an empty file for the path cases below: "pa" after --db must complete to
  // pasta, and "ent" to entrega.csv.
  QDir(dir_.path()).mkpath(QStringLiteral("pasta"));
  QFile(dir_.filePath(QStringLiteral("entrega.csv"))).open(QIODevice::WriteOnly);
  // An empty last word stands for a cursor after a space. Bash splits words at "=", so --format=j
  // arrives as three words. The offers are compared as one joined string, so their order counts,
  // and an empty string means nothing may be offered.
  const struct {
    QStringList words;
    const char* offered;
  } cases[] = {
      {{""}, "init batch file import undo layout check"},
      {{"ba"}, "batch"},
      {{"batch", ""}, "new list show cancel delete"},
      {{"file", "r"}, "remove"},
      {{"--format", ""}, "text csv json"},
      {{"-f", "c"}, "csv"},
      {{"--format", "=", "j"}, "json"},
      {{"-d", "x", "batch", "new", "--layout", ""}, "206 CSV 218 251"},
      {{"layout", ""}, "206 CSV 218 251"},
      {{"batch", "new", "--s"}, "--supplier"},
      {{"--format", "json", "batch", "show", "1", "--i"}, "--items"},
      {{"check", "--offline", "--layout", "CSV", "ent"}, "entrega.csv"},
      {{"--db", "pa"}, "pasta"},
      {{"batch", "new", "--supplier", ""}, ""},
      {{"import", "1", ""}, ""},
  };
  for (const auto& c : cases) {
    QStringList line{QStringLiteral("prodimport")};
    line += c.words;
    // Does by hand what bash does on Tab. The word after the script text becomes $0, then come the
    // directory and the completion file; shift 2 leaves the typed line. For "file r" COMP_WORDS is
    // (prodimport file r) and COMP_CWORD is 2, the index of "r". The cd comes first so that file
    // names complete from the test's directory.
    const QStringList args{QStringLiteral("-c"),
                           QStringLiteral("cd \"$1\"; source \"$2\"; shift 2; COMP_WORDS=(\"$@\"); "
                                          "COMP_CWORD=$(( ${#COMP_WORDS[@]} - 1 )); _prodimport; echo \"${COMPREPLY[*]}\""),
                           QStringLiteral("bash"), dir_.path(), script};
    const Shell r = shell(QStringLiteral("bash"), args + line);
    SCOPED_TRACE(line.join(QLatin1Char(' ')).toStdString());
    // The exit code is that of the final echo, so an error in the completion function shows only
    // here.
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    EXPECT_EQ(r.out.trimmed(), QLatin1String(c.offered));
  }
  // erp-host's: its options and the values of --language.
  const Shell host = shell(QStringLiteral("bash"), {QStringLiteral("-c"),
                                                   QStringLiteral("source \"$1\"; COMP_WORDS=(erp-host --language ''); "
                                                                  "COMP_CWORD=2; _erp_host; echo \"${COMPREPLY[*]}\""),
                                                   QStringLiteral("bash"), kDoc + QStringLiteral("/completions/erp-host")});
  EXPECT_EQ(host.out.trimmed(), QStringLiteral("1 2 3")) << host.err.toStdString();
}

}  // namespace

}  // namespace pi::test
